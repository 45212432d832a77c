#pragma once

#include "features/tasks/DueLabels.h"
#include "i18n/Translator.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace kelu::tasks
{

// Where the input view models take their texts: the page's translator, followed as its
// language changes. Until a page hands one over, the texts are German, the fallback of
// every table, so a model is usable (and testable) on its own.
class InputTexts
{
public:
    InputTexts() = default;
    InputTexts(const InputTexts&) = delete;
    InputTexts& operator=(const InputTexts&) = delete;
    ~InputTexts() { QObject::disconnect(m_connection); }

    i18n::Translator* translator() const { return m_translator; }
    // Calls `onChange` whenever the language may have changed (also at once when the
    // translator itself changes). Answers whether it changed.
    bool setTranslator(i18n::Translator* translator, QObject* context, std::function<void()> onChange);

    i18n::Language language() const;
    QString text(const QString& key, const QVariantMap& values = {}) const;

private:
    QPointer<i18n::Translator> m_translator;
    QMetaObject::Connection m_connection;
};

} // namespace kelu::tasks
