#include "ui/theme/Fonts.h"

#include "ui/theme/Logging.h"

#include <QFont>

namespace kelu::ui
{

namespace
{

// TrueType rather than WOFF2: Qt's font database reads TrueType on every platform, while
// WOFF2 depends on the font engine (FreeType with Brotli reads it, Windows' engines in
// Qt 6.4 do not).
constexpr const char* kFontFiles[] = {
    ":/kelu/ui/fonts/Geist-Regular.ttf",     ":/kelu/ui/fonts/Geist-Medium.ttf",
    ":/kelu/ui/fonts/Geist-SemiBold.ttf",    ":/kelu/ui/fonts/Geist-Bold.ttf",
    ":/kelu/ui/fonts/GeistMono-Regular.ttf",
};

bool isGeneric(const QString& family)
{
    static const QStringList generic{QStringLiteral("system-ui"), QStringLiteral("sans-serif"),
                                     QStringLiteral("serif"), QStringLiteral("monospace")};
    return generic.contains(family);
}

} // namespace

bool registerThemeFonts()
{
    static const bool registered = [] {
        bool all = true;
        for (const char* file : kFontFiles) {
            if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0) {
                qCWarning(lcUi) << "font not registered:" << file;
                all = false;
            }
        }
        // Glyphs Geist lacks are looked up next in Segoe UI Variable (Windows), then in the
        // system's fonts; the monospaced face likewise through Cascadia Mono.
        QFont::insertSubstitution(QStringLiteral("Geist"), QStringLiteral("Segoe UI Variable"));
        QFont::insertSubstitution(QStringLiteral("Geist Mono"), QStringLiteral("Cascadia Mono"));
        return all;
    }();
    return registered;
}

QString resolveFontFamily(const QStringList& stack, QFontDatabase::SystemFont kind)
{
    for (const QString& family : stack) {
        if (isGeneric(family))
            break;
        if (QFontDatabase::hasFamily(family))
            return family;
    }
    return QFontDatabase::systemFont(kind).family();
}

} // namespace kelu::ui
