#pragma once

#include "support/QtPrinters.h"

#include <QByteArray>
#include <optional>
#include <ostream>

// Readable failures for the byte strings the gateway tests compare (SQL text, bodies,
// bound parameters).
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

namespace std
{
inline void PrintTo(const std::optional<QByteArray>& value, std::ostream* os)
{
    if (value)
        ::PrintTo(*value, os);
    else
        *os << "NULL";
}
} // namespace std
