/*
 * Encrypts and authenticates small values under a key derived once in the constructor. seal lays
 * out nonce, ciphertext and tag in one array and open cuts the same layout apart, so sizes and
 * order must change in both together.
 */
#include "auth/SecretBox.h"

#include "auth/Crypto.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace kelu::backend
{

namespace
{
constexpr int NonceBytes = 12;
constexpr int TagBytes = 16;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}
} // namespace

// HMAC-SHA-256 yields the 32 bytes AES-256 needs, and a different purpose gives a different key
// from the same master secret.
SecretBox::SecretBox(QByteArrayView masterSecret, QByteArrayView purpose)
    : m_key(crypto::hmacSha256(masterSecret, purpose))
{
}

QByteArray SecretBox::seal(QByteArrayView plain, QByteArrayView context) const
{
    // Fresh for each call, since GCM loses its protection when a nonce repeats under one key.
    const QByteArray nonce = crypto::randomBytes(NonceBytes);
    QByteArray out = nonce;
    out.resize(NonceBytes + plain.size() + TagBytes);
    auto* cipherText = reinterpret_cast<unsigned char*>(out.data()) + NonceBytes;

    CipherContext ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    // The context goes in with a null output, so the tag covers it but it is not stored. GCM
    // ciphertext is as long as the plaintext: 20 bytes seal to 12 + 20 + 16 = 48, with the tag at
    // offset 32.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(m_key), bytes(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytes(context), int(context.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipherText, &length, bytes(plain), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipherText + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagBytes, cipherText + plain.size()) != 1)
        throw std::runtime_error("sealing failed");
    return out;
}

std::optional<QByteArray> SecretBox::open(QByteArrayView sealed, QByteArrayView context) const
{
    // Keeps plainSize from going negative; exactly 28 bytes is a sealed empty value.
    if (sealed.size() < NonceBytes + TagBytes)
        return std::nullopt;
    const qsizetype plainSize = sealed.size() - NonceBytes - TagBytes;
    const auto* nonce = bytes(sealed);
    const auto* cipherText = nonce + NonceBytes;
    QByteArray tag = sealed.sliced(NonceBytes + plainSize).toByteArray();
    QByteArray plain(plainSize, Qt::Uninitialized);

    CipherContext ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    // The tag is checked only in the final call, so the bytes decrypted before it must not leave
    // this method until that call succeeds.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(m_key), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytes(context), int(context.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, cipherText,
                          int(plainSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + length,
                            &finalLength) != 1)
        return std::nullopt;
    return plain;
}

} // namespace kelu::backend
