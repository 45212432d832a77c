/*
 * Gives GoogleTest readable text for enums and structs that it would otherwise print as numbers or
 * raw bytes. The enums go through their toString, and the structs are written field by field in
 * braces. The overloads are inline, so several test files can include them without a duplicate
 * definition at link time.
 */
#pragma once

// Readable gtest failures for the records the process side answers and sends. Found by
// argument-dependent lookup, so they live beside the records.

#include "services/ShellRecords.h"
#include "support/QtPrinters.h"

#include <ostream>

namespace kelu::services
{

inline void PrintTo(DockSide side, std::ostream* os)
{
    *os << toString(side).toStdString();
}

inline void PrintTo(HotkeyAction action, std::ostream* os)
{
    *os << toString(action).toStdString();
}

inline void PrintTo(HotkeyProblem problem, std::ostream* os)
{
    *os << toString(problem).toStdString();
}

inline void PrintTo(const DockMode& m, std::ostream* os)
{
    *os << "{collapsed " << m.collapsed << ", autoHide " << m.autoHide << ", side "
        << toString(m.side).toStdString() << ", tab " << m.tab << '}';
}

// An absent view prints as a bare none, while an empty one prints as a pair of quotes, so the two
// can be told apart.
inline void PrintTo(const PanelStatus& s, std::ostream* os)
{
    *os << "{visible " << s.visible << ", view " << (s.view ? '"' + s.view->toStdString() + '"' : "none")
        << ", focusMode " << s.focusMode << '}';
}

inline void PrintTo(const PanelShow& s, std::ostream* os)
{
    *os << "{view \"" << s.view.toStdString() << "\", requestedAt " << s.requestedAt << ", intent \""
        << toString(s.intent).toStdString() << "\", source " << toString(s.source).toStdString() << '}';
}

// The optional problem is dereferenced only when set; an empty suggestion list prints as [].
inline void PrintTo(const HotkeyStatus& s, std::ostream* os)
{
    *os << '{' << toString(s.action).toStdString() << " \"" << s.accelerator.toStdString() << "\", problem "
        << (s.problem ? toString(*s.problem).toStdString() : "none") << ", suggestions ["
        << s.suggestions.join(u", ").toStdString() << "]}";
}

} // namespace kelu::services
