#include "NativeChatCrypto.h"

#include "ChatLabels.h"
#include "StrictBase64.h"

#include <algorithm>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace {

using NativeChatCrypto::nonceBytes;
using NativeChatCrypto::tagBytes;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const EVP_CIPHER* gcmFor(const QByteArray& key) {
    switch (key.size()) {
    case 16:
        return EVP_aes_128_gcm();
    case 24:
        return EVP_aes_192_gcm();
    case 32:
        return EVP_aes_256_gcm();
    default:
        return nullptr;
    }
}

unsigned char* out(QByteArray& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}

const unsigned char* in(QByteArrayView data) {
    return reinterpret_cast<const unsigned char*>(data.data());
}

// AES-GCM opening of `box` (ciphertext ‖ tag) into `to`, which may be where the ciphertext stands.
void openInto(const QByteArray& key, QByteArrayView nonce, QByteArrayView box, char* to) {
    if (nonce.size() != nonceBytes || box.size() < tagBytes)
        ChatCryptoFailure::invalid();
    const EVP_CIPHER* cipher = gcmFor(key);
    if (!cipher)
        ChatCryptoFailure::invalid();
    const qsizetype length = box.size() - tagBytes;
    unsigned char tag[tagBytes];
    std::copy_n(in(box) + length, tagBytes, tag);
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    auto* const plaintext = reinterpret_cast<unsigned char*>(to);
    int written = 0;
    int last = 0;
    if (!context || EVP_DecryptInit_ex(context.get(), cipher, nullptr, in(key), in(nonce)) != 1 ||
        EVP_DecryptUpdate(context.get(), plaintext, &written, in(box), int(length)) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, tag) != 1 ||
        EVP_DecryptFinal_ex(context.get(), plaintext + written, &last) != 1)
        ChatCryptoFailure::library("opening");
}

QByteArray openFrom(const QByteArray& key, QByteArrayView nonce, QByteArrayView box) {
    QByteArray plaintext(std::max<qsizetype>(box.size() - tagBytes, 0), Qt::Uninitialized);
    openInto(key, nonce, box, plaintext.data());
    return plaintext;
}

} // namespace

namespace NativeChatCrypto {

QByteArray randomBytes(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    if (RAND_bytes(out(data), int(size)) != 1)
        ChatCryptoFailure::library("random bytes");
    return data;
}

QByteArray bytes(const QString& text) {
    std::optional<QByteArray> decoded = decodeStrictBase64(text);
    if (!decoded)
        ChatCryptoFailure::invalid();
    return *std::move(decoded);
}

QByteArray kdf(const QByteArray& ikm, const QString& info) {
    static const unsigned char salt[32] = {};
    QByteArray infoBytes = info.toUtf8();
    QByteArray material = ikm;
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> method(EVP_KDF_fetch(nullptr, "HKDF", nullptr),
                                                             EVP_KDF_free);
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(
        method ? EVP_KDF_CTX_new(method.get()) : nullptr, EVP_KDF_CTX_free);
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, material.data(), size_t(material.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<unsigned char*>(salt), sizeof salt),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, infoBytes.data(), size_t(infoBytes.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray key(32, Qt::Uninitialized);
    if (!context || EVP_KDF_derive(context.get(), out(key), size_t(key.size()), params) != 1)
        ChatCryptoFailure::library("key derivation");
    return key;
}

PieceSealer::PieceSealer(const QByteArray& key, const QByteArray& nonce)
    : context_(nullptr, EVP_CIPHER_CTX_free) {
    const EVP_CIPHER* cipher = gcmFor(key);
    if (!cipher || nonce.size() != nonceBytes)
        ChatCryptoFailure::invalid();
    context_.reset(EVP_CIPHER_CTX_new());
    if (!context_ || EVP_EncryptInit_ex(context_.get(), cipher, nullptr, in(key), in(nonce)) != 1)
        ChatCryptoFailure::library("sealing");
}

PieceSealer::~PieceSealer() = default;

void PieceSealer::update(const char* from, char* to, qsizetype size) {
    int written = 0;
    if (EVP_EncryptUpdate(context_.get(), reinterpret_cast<unsigned char*>(to), &written,
                          reinterpret_cast<const unsigned char*>(from), int(size)) != 1 ||
        written != size)
        ChatCryptoFailure::library("sealing");
}

void PieceSealer::finish(char* tag) {
    unsigned char rest[16];
    int last = 0;
    if (EVP_EncryptFinal_ex(context_.get(), rest, &last) != 1 || last != 0 ||
        EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, tag) != 1)
        ChatCryptoFailure::library("sealing");
}

namespace {

// AES-GCM of `plaintext` into `box` (its size plus the tag).
void sealInto(const QByteArray& key, const QByteArray& nonce, const QByteArray& plaintext, char* box) {
    PieceSealer sealer(key, nonce);
    sealer.update(plaintext.constData(), box, plaintext.size());
    sealer.finish(box + plaintext.size());
}

} // namespace

QByteArray encrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& plaintext) {
    QByteArray box(plaintext.size() + tagBytes, Qt::Uninitialized);
    sealInto(key, nonce, plaintext, box.data());
    return box;
}

QByteArray decrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& box) {
    return openFrom(key, nonce, box);
}

QByteArray sealIv(const QByteArray& key, const QByteArray& plaintext) {
    QByteArray sealed(nonceBytes + plaintext.size() + tagBytes, Qt::Uninitialized);
    sealIvInto(key, plaintext, sealed.data());
    return sealed;
}

void sealIvInto(const QByteArray& key, QByteArrayView plaintext, char* sealed) {
    const QByteArray nonce = randomBytes(nonceBytes);
    std::copy(nonce.cbegin(), nonce.cend(), sealed);
    PieceSealer sealer(key, nonce);
    sealer.update(plaintext.data(), sealed + nonceBytes, plaintext.size());
    sealer.finish(sealed + nonceBytes + plaintext.size());
}

QByteArray openIv(const QByteArray& key, const QByteArray& box) {
    if (box.size() < nonceBytes + tagBytes)
        ChatCryptoFailure::invalid();
    const QByteArrayView whole(box);
    return openFrom(key, whole.first(nonceBytes), whole.sliced(nonceBytes));
}

QByteArrayView openIvInPlace(const QByteArray& key, QByteArray& box) {
    if (box.size() < nonceBytes + tagBytes)
        ChatCryptoFailure::invalid();
    char* const data = box.data();
    const QByteArrayView whole(data, box.size());
    openInto(key, whole.first(nonceBytes), whole.sliced(nonceBytes), data + nonceBytes);
    return whole.sliced(nonceBytes, box.size() - nonceBytes - tagBytes);
}

QByteArray historyKey(const QString& code) {
    // Full case mapping: "ß" becomes "SS" before the filter, as on every other client.
    const QString upper = code.toUpper();
    QByteArray kept;
    for (const QChar c : upper) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            kept.append(char(c.unicode()));
    }
    return kdf(kept, QString::fromLatin1(ChatLabels::history.data(), ChatLabels::history.size()));
}

QByteArray openHistory(const QString& code, const QByteArray& box) {
    return openIv(historyKey(code), box);
}

QByteArray sealHistory(const QString& code, const QByteArray& plaintext) {
    return sealIv(historyKey(code), plaintext);
}

} // namespace NativeChatCrypto
