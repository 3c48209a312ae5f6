#include "ChatKey.h"

#include "ChatCryptoFailure.h"
#include "StrictBase64.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/x509.h>

namespace {

std::shared_ptr<EVP_PKEY> owned(EVP_PKEY* key) {
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

bool isP256(EVP_PKEY* key) {
    char group[64] = {};
    size_t length = 0;
    return EVP_PKEY_get_base_id(key) == EVP_PKEY_EC &&
           EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length) ==
               1 &&
           std::string_view(group, length) == SN_X9_62_prime256v1;
}

// The uncompressed point 04 ‖ x ‖ y.
QByteArray publicPoint(EVP_PKEY* key) {
    QByteArray point(65, Qt::Uninitialized);
    size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                        reinterpret_cast<unsigned char*>(point.data()), point.size(),
                                        &length) != 1 ||
        length != 65 || point[0] != 0x04)
        ChatCryptoFailure::library("reading the public point");
    return point;
}

// y ≤ p − y: the point can be written by x alone, as the compact form needs.
bool compact(EVP_PKEY* key) {
    const QByteArray point = publicPoint(key);
    static const unsigned char prime[32] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff,
                                            0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    std::unique_ptr<BIGNUM, decltype(&BN_free)> p(BN_bin2bn(prime, 32, nullptr), BN_free);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> y(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(point.constData()) + 33, 32, nullptr), BN_free);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> other(BN_new(), BN_free);
    if (!p || !y || !other || BN_sub(other.get(), p.get(), y.get()) != 1)
        ChatCryptoFailure::library("comparing the point");
    return BN_cmp(y.get(), other.get()) <= 0;
}

// A stored private key is taken only whole: its scalar in [1, n − 1] and its public point that scalar's.
// The readers accept any scalar and keep an embedded point as it stands, and a point that is not the
// scalar's would be published as ours while messages to it could never open.
void requireConsistent(EVP_PKEY* key) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> check(EVP_PKEY_CTX_new(key, nullptr),
                                                                      EVP_PKEY_CTX_free);
    if (!check || EVP_PKEY_check(check.get()) != 1)
        ChatCryptoFailure::library("checking a private key");

    // The same again by hand, so the refusal does not rest on what one provider's check covers.
    BIGNUM* scalar = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &scalar) != 1)
        ChatCryptoFailure::library("reading a private scalar");
    std::unique_ptr<BIGNUM, decltype(&BN_clear_free)> secret(scalar, BN_clear_free);
    std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(
        EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1), EC_GROUP_free);
    std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> product(group ? EC_POINT_new(group.get()) : nullptr,
                                                                EC_POINT_free);
    QByteArray expected(65, Qt::Uninitialized);
    if (!product || BN_is_zero(secret.get()) || BN_cmp(secret.get(), EC_GROUP_get0_order(group.get())) >= 0 ||
        EC_POINT_mul(group.get(), product.get(), secret.get(), nullptr, nullptr, nullptr) != 1 ||
        EC_POINT_point2oct(group.get(), product.get(), POINT_CONVERSION_UNCOMPRESSED,
                           reinterpret_cast<unsigned char*>(expected.data()), size_t(expected.size()),
                           nullptr) != size_t(expected.size()))
        ChatCryptoFailure::library("checking a private key");
    if (publicPoint(key) != expected)
        ChatCryptoFailure::library("checking a private key");
}

} // namespace

ChatKey ChatKey::generate() {
    for (;;) {
        auto key = owned(EVP_EC_gen(SN_X9_62_prime256v1));
        if (!key)
            ChatCryptoFailure::library("generating a key");
        if (compact(key.get()))
            return ChatKey(std::move(key), true);
    }
}

ChatKey ChatKey::fromDer(const QByteArray& der) {
    const auto* start = reinterpret_cast<const unsigned char*>(der.constData());
    const unsigned char* read = start;
    std::shared_ptr<EVP_PKEY> key;
    if (PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &read, der.size())) {
        if (read == start + der.size())
            key = owned(EVP_PKCS82PKEY(info));
        PKCS8_PRIV_KEY_INFO_free(info);
    } else {
        // Not PKCS#8: its reason stays out of the queue, or a later failure would log it as its own.
        ERR_clear_error();
        read = start;
        key = owned(d2i_PrivateKey(EVP_PKEY_EC, nullptr, &read, der.size()));
        if (key && read != start + der.size())
            key.reset();
    }
    if (!key || !isP256(key.get()))
        ChatCryptoFailure::library("reading a private key");
    requireConsistent(key.get());
    return ChatKey(std::move(key), true);
}

ChatKey ChatKey::fromPublicText(const QString& text) {
    const std::optional<QByteArray> der = decodeStrictBase64(text);
    if (!der)
        ChatCryptoFailure::invalid();
    // The one form keys travel in: SubjectPublicKeyInfo of a P-256 key with the uncompressed point. The
    // point is read straight from its fixed place, which spares the library's general decoder (the
    // larger part of an agreement's cost otherwise).
    static const QByteArray header =
        QByteArray::fromHex("3059301306072a8648ce3d020106082a8648ce3d030107034200");
    if (der->size() != header.size() + 65 || !der->startsWith(header) || der->at(header.size()) != 0x04)
        ChatCryptoFailure::library("reading a public key");
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), EVP_PKEY_CTX_free);
    char group[] = SN_X9_62_prime256v1;
    QByteArray point = der->mid(header.size());
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), size_t(point.size())),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* raw = nullptr;
    if (!context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &raw, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) != 1)
        ChatCryptoFailure::library("reading a public key");
    auto key = owned(raw);
    // P-256 has cofactor 1: a point on the curve is a valid public key.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> check(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                      EVP_PKEY_CTX_free);
    if (!check || EVP_PKEY_public_check_quick(check.get()) != 1)
        ChatCryptoFailure::library("checking a public key");
    return ChatKey(std::move(key), false);
}

QByteArray ChatKey::der() const {
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key_.get());
    if (!info)
        ChatCryptoFailure::library("encoding a private key");
    unsigned char* out = nullptr;
    const int length = i2d_PKCS8_PRIV_KEY_INFO(info, &out);
    PKCS8_PRIV_KEY_INFO_free(info);
    if (length <= 0)
        ChatCryptoFailure::library("encoding a private key");
    QByteArray der(reinterpret_cast<const char*>(out), length);
    OPENSSL_clear_free(out, length);
    return der;
}

QString ChatKey::publicText() const {
    unsigned char* out = nullptr;
    const int length = i2d_PUBKEY(key_.get(), &out);
    if (length <= 0)
        ChatCryptoFailure::library("encoding a public key");
    const QByteArray der(reinterpret_cast<const char*>(out), length);
    OPENSSL_free(out);
    return QString::fromLatin1(der.toBase64());
}

QByteArray ChatKey::agree(const ChatKey& peer) const {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(key_.get(), nullptr),
                                                                        EVP_PKEY_CTX_free);
    QByteArray secret(32, Qt::Uninitialized);
    size_t length = secret.size();
    if (!hasPrivate_ || !context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer_ex(context.get(), peer.key_.get(), 0) != 1 ||
        EVP_PKEY_derive(context.get(), reinterpret_cast<unsigned char*>(secret.data()), &length) != 1 ||
        length != 32)
        ChatCryptoFailure::library("key agreement");
    return secret;
}
