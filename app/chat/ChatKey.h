#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

// A P-256 key of the messenger: this machine's identity key, a prekey, or a message's ephemeral key.
// Private keys are stored as PKCS#8 DER (with the public point inside); public keys travel as base64
// DER SubjectPublicKeyInfo with the uncompressed point. Copies share the key, which never changes.
class ChatKey {
public:
    // A fresh key whose public point is fixed by its x coordinate alone: y is the smaller of y and p − y.
    static ChatKey generate();
    // A private key from PKCS#8 or SEC1 DER: P-256 only, every byte consumed; throws ChatCryptoFailure.
    static ChatKey fromDer(const QByteArray& der);
    // A peer's public key from its base64 DER text: strict base64 (else Invalid), then a P-256 point on
    // the curve with every byte consumed (else Library).
    static ChatKey fromPublicText(const QString& text);

    bool hasPrivate() const { return hasPrivate_; }
    // PKCS#8 DER of the private key.
    QByteArray der() const;
    // Base64 DER SubjectPublicKeyInfo, uncompressed: 124 characters.
    QString publicText() const;
    // The 32-byte x coordinate of the shared point with `peer`, a key checked by fromPublicText or one
    // of our own; throws ChatCryptoFailure.
    QByteArray agree(const ChatKey& peer) const;

    EVP_PKEY* raw() const { return key_.get(); }

private:
    ChatKey(std::shared_ptr<EVP_PKEY> key, bool hasPrivate)
        : key_(std::move(key))
        , hasPrivate_(hasPrivate) {}

    std::shared_ptr<EVP_PKEY> key_;
    bool hasPrivate_ = false;
};
