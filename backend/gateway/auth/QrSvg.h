#pragma once

#include <QByteArray>

namespace kelu::backend
{

// A QR code of `text` as a standalone SVG document: one dark path on a white square with the
// four-module quiet zone scanners need, scaled by the viewBox to whatever size it is shown.
// Empty when the text does not fit into a QR code.
QByteArray qrCodeSvg(const QByteArray& text);

} // namespace kelu::backend
