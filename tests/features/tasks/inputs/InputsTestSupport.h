#pragma once

#include "features/tasks/InlineTokens.h"

#include <QDate>
#include <ostream>

// Readable failures for the values these tests compare, found by argument-dependent lookup.
inline void PrintTo(const QDate& date, std::ostream* os)
{
    *os << (date.isValid() ? date.toString(Qt::ISODate).toStdString() : std::string("(no date)"));
}

namespace kelu::tasks
{
inline void PrintTo(const InlineToken& t, std::ostream* os)
{
    *os << (t.kind == TokenKind::Date ? "date" : "project") << " [" << t.start << ", " << t.end << ") \""
        << t.query.toStdString() << '"';
}
inline void PrintTo(const TitleEdit& e, std::ostream* os)
{
    *os << '"' << e.text.toStdString() << "\" @" << e.caret;
}
} // namespace kelu::tasks
