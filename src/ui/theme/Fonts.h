#pragma once

#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace kelu::ui
{

// Registers the Geist fonts that ship inside the program (Geist 400, 500, 600, 700 and
// Geist Mono 400) with the font database, once per process, and sets the fallback order
// for characters they lack. Needs a GUI application. Answers whether all were registered.
bool registerThemeFonts();

// The first family of `stack` the font database knows; a generic name ("system-ui",
// "monospace", …) or an empty stack stands for the system's own font of `kind`.
QString resolveFontFamily(const QStringList& stack, QFontDatabase::SystemFont kind);

} // namespace kelu::ui
