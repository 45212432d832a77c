#include "i18n/qml/PageTexts.h"

#include <QJSEngine>

namespace kelu::i18n
{

PageTexts::PageTexts(Language language, QObject* parent) : Translator(language, parent)
{
    connect(this, &Translator::languageChanged, this, [this] { ++m_revision; });
}

QJSValue PageTexts::t()
{
    if (m_function.isUndefined()) {
        // Only once QML has met this object is there an engine to make the function in.
        QJSEngine* engine = qjsEngine(this);
        if (!engine)
            return {};
        m_function = engine->newQObject(this).property(QStringLiteral("translate"));
    }
    return m_function;
}

} // namespace kelu::i18n
