#pragma once

#include "ChatCryptoFailure.h"
#include "ChatKey.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The messenger's end-to-end cryptography. A payload is sealed once under a fresh content key, which is
// then wrapped for every recipient device, so the chat server only relays ciphertext. P-256 agreement
// (the x coordinate), HKDF-SHA256 with 32 zero bytes of salt, AES-GCM with a 12-byte nonce and a 16-byte
// tag, no additional data. Base64 is strict and padded. Operations that throw throw ChatCryptoFailure.
struct evp_cipher_ctx_st;

namespace NativeChatCrypto {

// One recipient device, from the chat's device list.
struct Device {
    QString id;
    QString pub;         // identity public key, base64 DER
    qint64 prekeyId = 0; // 0 or less: no prekey
    std::optional<QString> prekeyPub;
};

// One encrypted message as posted: nonce, payload box and the wrapped content key per device.
struct Envelope {
    QString iv;
    QString ct;
    QMap<QString, QString> keys;

    QJsonObject toJson() const;
    // Exactly "iv", "ct" and "keys" (an object of strings) are required.
    static std::optional<Envelope> fromJson(const QJsonObject& object);
    bool operator==(const Envelope&) const = default;
};

// Where seal takes its secrets from; tests fix them by role.
class SealSource {
public:
    virtual ~SealSource() = default;
    virtual QByteArray contentKey();                       // 32 random bytes
    virtual QByteArray messageNonce();                     // 12 random bytes
    virtual QByteArray wrapNonce(const QString& deviceId); // 12 random bytes per recipient
    virtual ChatKey ephemeral();                           // a fresh compact key
};

// Bytes from the system's secure generator.
QByteArray randomBytes(qsizetype size);

// Strict padded base64; throws Invalid.
QByteArray bytes(const QString& text);

// HKDF-SHA256: the key material, 32 zero bytes of salt, the UTF-8 info text, 32 bytes out.
QByteArray kdf(const QByteArray& ikm, const QString& info);

// AES-GCM's nonce and tag, which every sealed box frames its ciphertext with.
constexpr qsizetype nonceBytes = 12;
constexpr qsizetype tagBytes = 16;

// AES-GCM with a 16-, 24- or 32-byte key and a 12-byte nonce: ciphertext ‖ tag.
QByteArray encrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& plaintext);
QByteArray decrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& box);
// Nonce ‖ ciphertext ‖ tag with a fresh nonce, and its inverse.
QByteArray sealIv(const QByteArray& key, const QByteArray& plaintext);
QByteArray openIv(const QByteArray& key, const QByteArray& box);
// The same for a plaintext of megabytes, without a second buffer beside it. `sealed` has room for the
// nonce, the plaintext and the tag; the plaintext may stand in it already, just after the nonce's room.
void sealIvInto(const QByteArray& key, QByteArrayView plaintext, char* sealed);
// Opens `box` where it stands: the plaintext, a view into `box`, whose other bytes are left unspecified.
QByteArrayView openIvInPlace(const QByteArray& key, QByteArray& box);

// encrypt() over a plaintext that comes in pieces: a large file is encrypted as it is read, never held
// beside its ciphertext. Throws as encrypt().
class PieceSealer {
public:
    static constexpr qsizetype tagBytes = NativeChatCrypto::tagBytes;

    PieceSealer(const QByteArray& key, const QByteArray& nonce);
    ~PieceSealer();
    PieceSealer(const PieceSealer&) = delete;
    PieceSealer& operator=(const PieceSealer&) = delete;

    // `size` bytes of ciphertext for the next piece; `to` may be `from`.
    void update(const char* from, char* to, qsizetype size);
    // The tag, after the last piece.
    void finish(char* tag);

private:
    std::unique_ptr<evp_cipher_ctx_st, void (*)(evp_cipher_ctx_st*)> context_;
};

// The key of a history backup: the code in full upper case, only A–Z and 0–9 kept.
QByteArray historyKey(const QString& code);
QByteArray openHistory(const QString& code, const QByteArray& box);
QByteArray sealHistory(const QString& code, const QByteArray& plaintext);

// Base64 DER of the key's public half.
inline QString publicKey(const ChatKey& key) {
    return key.publicText();
}

// Seals `payload` from this device for every recipient; fails whole when any recipient's key is bad.
Envelope seal(const QByteArray& payload, const ChatKey& identity, const QString& device,
              const QList<Device>& recipients);
Envelope seal(const QByteArray& payload, const ChatKey& identity, const QString& device,
              const QList<Device>& recipients, SealSource& source);

// A prekey of this device by its id text, or nothing.
using PrekeyLookup = std::function<std::optional<ChatKey>(const QString& id)>;

// The plaintext of a message for this device, or nothing for any failure.
std::optional<QByteArray> open(const QString& iv, const QString& ct, const std::optional<QString>& wrapped,
                               const QString& sender, const QString& senderPub, const ChatKey& identity,
                               const QString& device, const PrekeyLookup& prekey);

} // namespace NativeChatCrypto
