#pragma once

#include <QString>
#include <utility>
#include <variant>

namespace kelu::services
{

// The value of an operation that answers nothing but success.
struct Done {
    friend bool operator==(Done, Done) = default;
};

// The answer of a process operation: its value, or a plain error text. User-facing texts
// are short German sentences ("leeres Token"), programming errors snake_case codes
// ("invalid_name"). Pages never show these texts; they treat the operation as unavailable
// and show their own message.
template <typename T = Done> class Result
{
public:
    // A result nobody has given a value yet counts as failed.
    Result() : m_state(Error{QStringLiteral("kein Ergebnis")}) {}
    Result(T value) : m_state(std::move(value)) {}
    static Result failure(QString error) { return Result(Error{std::move(error)}); }

    bool ok() const { return std::holds_alternative<T>(m_state); }
    const T& value() const { return std::get<T>(m_state); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }
    QString error() const { return ok() ? QString() : std::get<Error>(m_state).text; }

private:
    struct Error {
        QString text;
    };
    explicit Result(Error e) : m_state(std::move(e)) {}
    std::variant<T, Error> m_state;
};

// Success, or the error text of `error`.
inline Result<> doneOr(const std::optional<QString>& error)
{
    return error ? Result<>::failure(*error) : Result<>(Done{});
}

} // namespace kelu::services
