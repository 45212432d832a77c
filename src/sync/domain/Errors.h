#pragma once

#include <QString>
#include <stdexcept>

namespace kelu::sync
{

// Base of the errors the data layer raises for programmers: the message is a German text
// meant for the developer console, never shown to the user (views show their own texts).
class DataError : public std::runtime_error
{
public:
    explicit DataError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace kelu::sync
