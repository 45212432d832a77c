#include "account/OneTimeCode.h"

namespace kelu::account
{

std::optional<QString> normaliseOneTimeCode(const QString& typed)
{
    QString code;
    for (const QChar c : typed) {
        if (c.isSpace())
            continue;
        // Only ASCII digits: other scripts' digits are not what the service compares with.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        code.append(c);
    }
    if (code.size() != 6)
        return std::nullopt;
    return code;
}

} // namespace kelu::account
