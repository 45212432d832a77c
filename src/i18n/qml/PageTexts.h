#pragma once

#include "i18n/Translator.h"

#include <QJSValue>
#include <QtQml/qqmlregistration.h>

namespace kelu::i18n
{

// A page's translator as QML sees it. `t` is a function held in a property that changes
// with the language, so `text: I18n.panel.t("common.close")` is drawn again on every switch
// without the binding naming anything else.
class PageTexts : public Translator
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QJSValue t READ t NOTIFY languageChanged)
    // Counts the switches, for bindings that call translate() or format by hand.
    Q_PROPERTY(int revision READ revision NOTIFY languageChanged)

public:
    explicit PageTexts(Language language, QObject* parent = nullptr);

    QJSValue t();
    int revision() const { return m_revision; }

private:
    QJSValue m_function;
    int m_revision = 0;
};

} // namespace kelu::i18n
