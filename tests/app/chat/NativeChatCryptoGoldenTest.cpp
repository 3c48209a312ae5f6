/*
 * Checks the chat's encryption byte for byte against recorded values, so that a change in labels,
 * key encoding, key derivation or envelope layout fails here. The fixture holds the golden data,
 * and the tests take their inputs and expected results from its named sections. Sealing would
 * otherwise depend on fresh keys and nonces, so a source that replays recorded ones is passed to
 * it, which makes the whole envelope comparable. Opening needs no such source, as its inputs are
 * complete.
 */
#include "ChatGolden.h"
#include "ChatLabels.h"
#include "NativeChatCrypto.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace Crypto = NativeChatCrypto;

namespace {

// The secrets of one seal, fixed as the golden data names them.
class FixedSource : public Crypto::SealSource {
public:
    // Keeps a reference to the golden data, which must outlive this source, but its own copy of
    // the "seal" section.
    explicit FixedSource(const ChatGolden& golden)
        : golden_(golden)
        , seal_(golden["seal"]) {}
    QByteArray contentKey() override { return ChatGolden::hex(seal_.value("contentKey")); }
    QByteArray messageNonce() override { return ChatGolden::hex(seal_.value("messageNonce")); }
    // The nonce is looked up by recipient id, not by call order, so the sequence in which
    // recipients are wrapped does not change the result.
    QByteArray wrapNonce(const QString& id) override {
        return ChatGolden::hex(seal_.value("wrapNonces").toObject().value(id));
    }
    ChatKey ephemeral() override { return golden_.key(seal_.value("ephemeral").toString()); }

private:
    const ChatGolden& golden_;
    const QJsonObject seal_;
};

class NativeChatCryptoGolden : public ::testing::Test {
protected:
    // A fatal failure here skips the test body. Without it, empty data would let the tests that
    // loop over lists pass without checking anything.
    void SetUp() override { ASSERT_FALSE(golden.root.isEmpty()) << CHAT_GOLDEN; }
    ChatGolden golden;
};

} // namespace

TEST_F(NativeChatCryptoGolden, LabelsHaveTheirFixedLengthsAndValues) {
    // The 21 characters include the trailing one checked next. The string comparisons below cover
    // the full length, so a label that lost its last character would not match.
    EXPECT_EQ(ChatLabels::wrapV1.size(), 21u);
    EXPECT_EQ(ChatLabels::wrapV1.back(), ' ');
    EXPECT_EQ(ChatLabels::wrapPrefix.size(), 14u);
    EXPECT_EQ(ChatLabels::history.size(), 18u);
    const QJsonObject labels = golden["labels"];
    EXPECT_EQ(labels.value("wrapV1").toString().toStdString(), ChatLabels::wrapV1);
    EXPECT_EQ(labels.value("wrapPrefix").toString().toStdString(), ChatLabels::wrapPrefix);
    EXPECT_EQ(labels.value("history").toString().toStdString(), ChatLabels::history);
}

TEST_F(NativeChatCryptoGolden, KeysReadInBothFormsAndGiveThePublicKey) {
    const QJsonObject keys = golden["keys"];
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QJsonObject forms = it.value().toObject();
        const QString expected = forms.value("public").toString();
        // Checks the golden data itself: a missing entry reads as an empty string, which must not
        // serve as the expected key.
        EXPECT_EQ(expected.size(), 124);
        for (const char* form : {"pkcs8", "sec1"})
            EXPECT_EQ(ChatKey::fromDer(ChatGolden::base64(forms.value(form))).publicText(), expected) << form;
        const ChatKey key = golden.key(it.key());
        // Round trip: a private key written out as DER and a public key read from its text must
        // both lead back to the same public text.
        EXPECT_EQ(ChatKey::fromDer(key.der()).publicText(), expected);
        EXPECT_EQ(ChatKey::fromPublicText(expected).publicText(), expected);
    }
}

TEST_F(NativeChatCryptoGolden, AgreementsDerivationsAndBoxes) {
    for (const QJsonValue& value : golden.list("agreements")) {
        const QJsonObject a = value.toObject();
        const ChatKey peer = ChatKey::fromPublicText(golden.publicText(a.value("public").toString()));
        // toHex() writes lower-case digits, so the hex text in the golden data must be lower case
        // too.
        EXPECT_EQ(golden.key(a.value("private").toString()).agree(peer).toHex(),
                  a.value("secret").toString().toLatin1());
    }
    for (const QJsonValue& value : golden.list("kdf")) {
        const QJsonObject k = value.toObject();
        EXPECT_EQ(Crypto::kdf(ChatGolden::hex(k.value("ikm")), k.value("info").toString()).toHex(),
                  k.value("key").toString().toLatin1())
            << k.value("info").toString().toStdString();
    }
    for (const QJsonValue& value : golden.list("encrypt")) {
        const QJsonObject e = value.toObject();
        const QByteArray key = ChatGolden::hex(e.value("key"));
        const QByteArray nonce = ChatGolden::hex(e.value("nonce"));
        const QByteArray box = Crypto::encrypt(key, nonce, ChatGolden::hex(e.value("plaintext")));
        EXPECT_EQ(box.toHex(), e.value("box").toString().toLatin1());
        // Decrypts the box just made rather than the recorded one; the comparison above ties the
        // two together.
        EXPECT_EQ(Crypto::decrypt(key, nonce, box), ChatGolden::hex(e.value("plaintext")));
    }
}

TEST_F(NativeChatCryptoGolden, SealGivesTheExactEnvelope) {
    const QJsonObject seal = golden["seal"];
    QList<Crypto::Device> recipients;
    for (const QJsonValue& value : seal.value("recipients").toArray()) {
        const QJsonObject r = value.toObject();
        Crypto::Device device{r.value("id").toString(), r.value("pub").toString(),
                              r.value("prekeyId").toInteger(), std::nullopt};
        // A recipient without a prekey keeps nullopt here, which differs from an empty key text.
        // Its prekeyId then reads as 0 if that is absent too.
        if (r.contains("prekeyPub"))
            device.prekeyPub = r.value("prekeyPub").toString();
        recipients.append(device);
    }
    FixedSource source(golden);
    const Crypto::Envelope envelope =
        Crypto::seal(ChatGolden::hex(seal.value("payload")), golden.key(seal.value("identity").toString()),
                     seal.value("device").toString(), recipients, source);
    EXPECT_EQ(envelope.iv, seal.value("iv").toString());
    EXPECT_EQ(envelope.ct, seal.value("ct").toString());
    const QJsonObject keys = seal.value("keys").toObject();
    // The loop below visits just the expected ids, so an extra recipient in the envelope would
    // show up only in this count.
    ASSERT_EQ(envelope.keys.size(), keys.size());
    for (auto it = keys.begin(); it != keys.end(); ++it)
        EXPECT_EQ(envelope.keys.value(it.key()), it.value().toString()) << it.key().toStdString();
}

TEST_F(NativeChatCryptoGolden, EveryEnvelopeFormOpens) {
    const QJsonObject open = golden["open"];
    const ChatKey identity = golden.key(open.value("identity").toString());
    const ChatKey prekey = golden.key(open.value("prekey").toString());
    const QString prekeyId = open.value("prekeyId").toString();
    // Knows a single prekey; for another id it answers nullopt, as for a prekey the device does
    // not hold.
    const Crypto::PrekeyLookup lookup = [&](const QString& id) -> std::optional<ChatKey> {
        if (id == prekeyId)
            return prekey;
        return std::nullopt;
    };
    const QString senderPub = golden.publicText(open.value("senderKey").toString());
    for (const QJsonValue& value : open.value("envelopes").toArray()) {
        const QJsonObject e = value.toObject();
        SCOPED_TRACE(e.value("name").toString().toStdString());
        // Stays nullopt when the envelope has no wrapped key or a JSON null, which keeps that case
        // apart from an empty string.
        std::optional<QString> wrapped;
        if (e.value("wrapped").isString())
            wrapped = e.value("wrapped").toString();
        // The expected value is wrapped in an optional, so a failed open, nullopt, cannot pass for
        // an empty plaintext.
        EXPECT_EQ(Crypto::open(e.value("iv").toString(), e.value("ct").toString(), wrapped,
                               open.value("sender").toString(), senderPub, identity,
                               open.value("device").toString(), lookup),
                  std::optional<QByteArray>(ChatGolden::hex(e.value("plaintext"))));
    }
}

TEST_F(NativeChatCryptoGolden, HistoryKeysAndBackup) {
    for (const QJsonValue& value : golden.list("historyKey")) {
        const QJsonObject h = value.toObject();
        EXPECT_EQ(Crypto::historyKey(h.value("code").toString()).toHex(),
                  h.value("key").toString().toLatin1())
            << h.value("code").toString().toStdString();
    }
    // Case, dashes, blanks and letters outside A–Z do not count; "ß" counts as "SS".
    EXPECT_EQ(Crypto::historyKey(u"ab-cd 12"_s), Crypto::historyKey(u"ABCD12"_s));
    // Upper case gives "STRASSE 7 КЛЮЧ", and dropping the blanks and Cyrillic letters leaves
    // "STRASSE7". Filtering before the case change would lose the "ß" and give "STRAE7", a
    // different key.
    EXPECT_EQ(Crypto::historyKey(u"Straße 7 ключ"_s), Crypto::historyKey(u"STRASSE7"_s));
    const QJsonObject backup = golden["openHistory"];
    // Takes the code as text, not the derived key, so this covers derivation and decryption
    // together.
    EXPECT_EQ(Crypto::openHistory(backup.value("code").toString(), ChatGolden::base64(backup.value("box"))),
              ChatGolden::hex(backup.value("plaintext")));
}
