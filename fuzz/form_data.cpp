// The sign-in site's form bodies (backend/gateway/web/FormData), as browsers post them
// (application/x-www-form-urlencoded). Rule checked: the fields, encoded again the way a
// browser encodes a form, read back as the same fields.

#include "FuzzCheck.h"

#include "web/FormData.h"

#include <QUrl>

using namespace kelu::backend;

namespace
{

QByteArray formEncoded(const QString& text)
{
    // A browser sends a blank as '+'; '+' itself then has to be escaped, which
    // toPercentEncoding does as it leaves only unreserved characters bare.
    return QUrl::toPercentEncoding(text, " ").replace(' ', '+');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body = kelu::fuzz::bytes(data, size);
    const QHash<QString, QString> fields = parseFormData(body);

    QByteArray again;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (!again.isEmpty())
            again += '&';
        again += formEncoded(it.key()) + '=' + formEncoded(it.value());
    }
    const QHash<QString, QString> reread = parseFormData(again);
    KELU_FUZZ_CHECK(reread == fields, QString::fromUtf8(body) + QStringLiteral("\n") + QString::fromUtf8(again));
    return 0;
}
