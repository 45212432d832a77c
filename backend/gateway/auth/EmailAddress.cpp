/*
 * Turns typed text into the one spelling under which an address is compared, or nothing if it is
 * malformed.
 */
#include "auth/EmailAddress.h"

#include <QRegularExpression>

namespace kelu::backend
{

std::optional<QString> normalizedEmail(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^[a-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*)"
                       R"(@([a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$)"));
    const QString email = text.trimmed().toLower();
    // The index of '@' equals the local part's length; without '@' it is -1 and the pattern
    // refuses.
    if (email.size() > 254 || email.indexOf(QLatin1Char('@')) > 64 || !form.match(email).hasMatch())
        return std::nullopt;
    return email;
}

} // namespace kelu::backend
