#pragma once

#include <QString>
#include <utility>
#include <variant>

namespace kelu::bridge
{

struct Done {
    friend bool operator==(Done, Done) = default;
};

// The answer of a bridge operation: its value, or the process's error text. Pages never
// show that text; they treat the operation as unavailable and show their own message.
template <typename T = Done> class BridgeResult
{
public:
    // A result nobody has given a value yet counts as failed.
    BridgeResult() : m_state(Error{QStringLiteral("kein Ergebnis")}) {}
    BridgeResult(T value) : m_state(std::move(value)) {}
    static BridgeResult failure(QString error) { return BridgeResult(Error{std::move(error)}); }

    bool ok() const { return std::holds_alternative<T>(m_state); }
    const T& value() const { return std::get<T>(m_state); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }
    QString error() const { return ok() ? QString() : std::get<Error>(m_state).text; }

private:
    struct Error {
        QString text;
    };
    explicit BridgeResult(Error e) : m_state(std::move(e)) {}
    std::variant<T, Error> m_state;
};

} // namespace kelu::bridge
