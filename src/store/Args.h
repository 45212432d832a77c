#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace kelu::store
{

// Thrown by Args when an argument is missing or has the wrong type; the command table
// turns it into the command's error text.
class ArgumentError : public std::runtime_error
{
public:
    explicit ArgumentError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// The argument object of one command call, decoded by key. Unknown keys are ignored;
// a required key that is missing or mistyped raises ArgumentError naming the key and the
// command. "Nullable" accessors accept a missing key or null as "no value".
class Args
{
public:
    Args(QString command, QJsonObject values);

    const QString& command() const { return m_command; }
    const QJsonObject& values() const { return m_values; }

    QString string(const QString& key) const;
    bool boolean(const QString& key) const;
    double number(const QString& key) const;
    qint64 integer(const QString& key) const;
    QJsonArray array(const QString& key) const;
    QJsonArray objectArray(const QString& key) const;
    QStringList stringArray(const QString& key) const;

    std::optional<QString> nullableString(const QString& key) const;
    std::optional<qint64> nullableInteger(const QString& key) const;

private:
    QJsonValue required(const QString& key) const;
    [[noreturn]] void wrongType(const QString& key, const char* expected) const;
    static std::optional<qint64> asInteger(const QJsonValue& v);

    QString m_command;
    QJsonObject m_values;
};

} // namespace kelu::store
