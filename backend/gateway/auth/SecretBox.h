#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kelu::backend
{

// Seals small secrets (TOTP keys) for storage with AES-256-GCM, so that a copy of the database
// alone does not reveal them. The key is derived from the gateway's signing secret; `context`
// (e.g. the row's id) is bound into the tag so a sealed value cannot be moved to another row.
class SecretBox
{
public:
    SecretBox(QByteArrayView masterSecret, QByteArrayView purpose);

    // nonce ‖ ciphertext ‖ tag. Throws std::runtime_error when the cipher fails.
    QByteArray seal(QByteArrayView plain, QByteArrayView context) const;
    // Nothing when the value was altered, sealed under another key or for another context.
    std::optional<QByteArray> open(QByteArrayView sealed, QByteArrayView context) const;

private:
    QByteArray m_key;
};

} // namespace kelu::backend
