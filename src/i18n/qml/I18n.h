#pragma once

#include "i18n/qml/PageTexts.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace kelu::i18n
{

// The texts of both pages for QML. The two windows share one engine, so the singleton
// holds one translator per page: the dock's files use `I18n.dock`, the panel's
// `I18n.panel`, and a piece used in both is handed `I18n.forWindow(label)`. The language
// choice in C++ drives them (I18n::forEngine gives the same object).
class I18n : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(kelu::i18n::PageTexts* dock READ dock CONSTANT)
    Q_PROPERTY(kelu::i18n::PageTexts* panel READ panel CONSTANT)
    // The interface languages in their order: "de", "en".
    Q_PROPERTY(QStringList languages READ languages CONSTANT)

public:
    // The engine's instance, made on first use with both pages in the system language.
    static I18n* forEngine(QQmlEngine& engine);
    static I18n* create(QQmlEngine* engine, QJSEngine*);

    PageTexts* dock() { return &m_dock; }
    PageTexts* panel() { return &m_panel; }
    QStringList languages() const;

    // The page of a window label, as the root page decides it: "dock", else the panel.
    Q_INVOKABLE kelu::i18n::PageTexts* forWindow(const QString& windowLabel);

private:
    explicit I18n(QQmlEngine& engine);

    PageTexts m_dock;
    PageTexts m_panel;
};

} // namespace kelu::i18n
