#include "auth/QrSvg.h"

#include <qrencode.h>

#include <memory>

namespace kelu::backend
{

namespace
{
constexpr int QuietZone = 4;

struct QrCodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};
} // namespace

QByteArray qrCodeSvg(const QByteArray& text)
{
    // Level M survives a smudged screen photo and keeps an otpauth address at a size phones
    // read easily.
    std::unique_ptr<QRcode, QrCodeDeleter> code(
        QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
    if (!code)
        return {};

    const int width = code->width;
    const QByteArray size = QByteArray::number(width + 2 * QuietZone);
    QByteArray path;
    // One horizontal run per stretch of dark modules keeps the document small.
    for (int y = 0; y < width; ++y) {
        int x = 0;
        while (x < width) {
            if (!(code->data[y * width + x] & 1)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && (code->data[y * width + x] & 1))
                ++x;
            path += 'M' + QByteArray::number(start + QuietZone) + ' ' + QByteArray::number(y + QuietZone) +
                    'h' + QByteArray::number(x - start) + "v1h-" + QByteArray::number(x - start) + 'z';
        }
    }
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + size + ' ' + size +
           "\" shape-rendering=\"crispEdges\"><rect width=\"" + size + "\" height=\"" + size +
           "\" fill=\"#ffffff\"/><path fill=\"#000000\" d=\"" + path + "\"/></svg>";
}

} // namespace kelu::backend
