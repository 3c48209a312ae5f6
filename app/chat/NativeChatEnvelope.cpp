#include "ChatLabels.h"
#include "NativeChatCrypto.h"

#include <QJsonValue>

namespace NativeChatCrypto {

namespace {

QString label(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString base64(const QByteArray& data) {
    return QString::fromLatin1(data.toBase64());
}

// Nonce ‖ box of the content key under the wrap key.
QString wrapBox(const QByteArray& ikm, const QString& info, const QByteArray& nonce,
                const QByteArray& contentKey) {
    return base64(nonce + encrypt(kdf(ikm, info), nonce, contentKey));
}

} // namespace

QJsonObject Envelope::toJson() const {
    QJsonObject wrapped;
    for (auto it = keys.begin(); it != keys.end(); ++it)
        wrapped.insert(it.key(), it.value());
    return {{"iv", iv}, {"ct", ct}, {"keys", wrapped}};
}

std::optional<Envelope> Envelope::fromJson(const QJsonObject& object) {
    const QJsonValue iv = object.value(QLatin1String("iv"));
    const QJsonValue ct = object.value(QLatin1String("ct"));
    const QJsonValue keys = object.value(QLatin1String("keys"));
    if (!iv.isString() || !ct.isString() || !keys.isObject())
        return std::nullopt;
    Envelope envelope{iv.toString(), ct.toString(), {}};
    const QJsonObject wrapped = keys.toObject();
    for (auto it = wrapped.begin(); it != wrapped.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        envelope.keys.insert(it.key(), it.value().toString());
    }
    return envelope;
}

QByteArray SealSource::contentKey() {
    return randomBytes(32);
}

QByteArray SealSource::messageNonce() {
    return randomBytes(12);
}

QByteArray SealSource::wrapNonce(const QString&) {
    return randomBytes(12);
}

ChatKey SealSource::ephemeral() {
    return ChatKey::generate();
}

Envelope seal(const QByteArray& payload, const ChatKey& identity, const QString& device,
              const QList<Device>& recipients) {
    SealSource random;
    return seal(payload, identity, device, recipients, random);
}

Envelope seal(const QByteArray& payload, const ChatKey& identity, const QString& device,
              const QList<Device>& recipients, SealSource& source) {
    const QByteArray contentKey = source.contentKey();
    const QByteArray nonce = source.messageNonce();
    const ChatKey ephemeral = source.ephemeral();
    const QString ephemeralText = ephemeral.publicText();

    Envelope envelope;
    for (const Device& recipient : recipients) {
        const ChatKey pub = ChatKey::fromPublicText(recipient.pub);
        const QByteArray wrapNonce = source.wrapNonce(recipient.id);
        if (recipient.prekeyPub && recipient.prekeyId > 0) {
            const ChatKey prekey = ChatKey::fromPublicText(*recipient.prekeyPub);
            const QString id = QString::number(recipient.prekeyId);
            const QByteArray ikm = ephemeral.agree(prekey) + identity.agree(prekey) + ephemeral.agree(pub);
            const QString info = label(ChatLabels::wrapPrefix) + QStringLiteral("3 ") + device + u'>' +
                                 recipient.id + u'#' + id;
            envelope.keys.insert(recipient.id, QStringLiteral("3.") + id + u'.' + ephemeralText + u'.' +
                                                   wrapBox(ikm, info, wrapNonce, contentKey));
        } else {
            const QString info = label(ChatLabels::wrapV1) + device + u'>' + recipient.id;
            envelope.keys.insert(recipient.id, wrapBox(identity.agree(pub), info, wrapNonce, contentKey));
        }
    }
    envelope.iv = base64(nonce);
    envelope.ct = base64(encrypt(contentKey, nonce, payload));
    return envelope;
}

namespace {

QByteArray contentKeyFor(const QString& wrapped, const QString& sender, const QString& senderPub,
                         const ChatKey& identity, const QString& device, const PrekeyLookup& prekeyLookup) {
    if (wrapped.startsWith(u"2.") || wrapped.startsWith(u"3.")) {
        const QStringList pieces = wrapped.split(u'.');
        if (pieces.size() != 4)
            ChatCryptoFailure::invalid();
        const std::optional<ChatKey> prekey = prekeyLookup ? prekeyLookup(pieces[1]) : std::nullopt;
        if (!prekey)
            ChatCryptoFailure::invalid();
        const ChatKey ephemeral = ChatKey::fromPublicText(pieces[2]);
        const ChatKey senderKey = ChatKey::fromPublicText(senderPub);
        QByteArray ikm = prekey->agree(ephemeral) + prekey->agree(senderKey);
        if (pieces[0] == u"3")
            ikm += identity.agree(ephemeral);
        const QString info =
            label(ChatLabels::wrapPrefix) + pieces[0] + u' ' + sender + u'>' + device + u'#' + pieces[1];
        return openIv(kdf(ikm, info), bytes(pieces[3]));
    }
    const QString info = label(ChatLabels::wrapV1) + sender + u'>' + device;
    return openIv(kdf(identity.agree(ChatKey::fromPublicText(senderPub)), info), bytes(wrapped));
}

} // namespace

std::optional<QByteArray> open(const QString& iv, const QString& ct, const std::optional<QString>& wrapped,
                               const QString& sender, const QString& senderPub, const ChatKey& identity,
                               const QString& device, const PrekeyLookup& prekey) {
    try {
        if (iv == u"p")
            return bytes(ct);
        if (!wrapped)
            return std::nullopt;
        const QByteArray contentKey = contentKeyFor(*wrapped, sender, senderPub, identity, device, prekey);
        return decrypt(contentKey, bytes(iv), bytes(ct));
    } catch (const std::exception&) {
        // Whatever the reason, a message that does not open simply has no plaintext.
        return std::nullopt;
    }
}

} // namespace NativeChatCrypto
