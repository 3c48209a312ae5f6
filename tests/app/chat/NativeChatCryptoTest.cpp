/*
 * Checks the chat's cryptography from the bottom up: AES-GCM boxes, then elliptic-curve key
 * parsing and generation, then whole envelopes sealed for several devices and opened again.
 * Refusals are mostly tables of small closures run through one helper, which turns a thrown
 * ChatCryptoFailure into its kind. Across these tables Invalid answers input of the wrong size or
 * bad base64, while Library answers input that is well formed on the outside but fails in parsing
 * or authentication. Opening an envelope differs: there a broken input yields an empty optional
 * instead of an exception.
 */
#include "NativeChatCrypto.h"

#include "ChatGolden.h"

#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <openssl/err.h>

using namespace Qt::StringLiterals;
namespace Crypto = NativeChatCrypto;
using Kind = ChatCryptoFailure::Kind;

namespace {

// The kind of failure `work` throws, or nothing when it succeeds.
template <typename Work>
std::optional<Kind> failure(Work work) {
    // Catches just ChatCryptoFailure. Another exception type passes through and fails the test, so
    // a case can't succeed by throwing the wrong thing.
    try {
        work();
    } catch (const ChatCryptoFailure& failure) {
        return failure.kind();
    }
    return std::nullopt;
}

// 32 bytes select AES-256. The cases with 31 and 33 bytes sit one to each side of this length.
const QByteArray key32(32, '\x07');

// Takes the array by value, so the caller's box stays intact for later cases. XOR with 1 changes
// the byte whatever it held, which assigning a fixed value would not guarantee. The index must lie
// inside the array.
QByteArray flipped(QByteArray data, qsizetype at) {
    data[at] = char(data[at] ^ 0x01);
    return data;
}

// One side of a conversation. Each instance generates its own identity and prekey, so two parties
// never share keys by construction and a test has to name just the device.
struct Party {
    ChatKey identity = ChatKey::generate();
    ChatKey prekey = ChatKey::generate();
    QString device;

    // The id and the prekey text are set independently, which lets a test build the half-filled
    // combinations: an id of 0 with a text, or an id without a text.
    Crypto::Device asRecipient(qint64 prekeyId, bool withPrekey = true) const {
        return {device, identity.publicText(), prekeyId,
                withPrekey ? std::optional<QString>(prekey.publicText()) : std::nullopt};
    }
    Crypto::PrekeyLookup lookup(const QString& id) const {
        // Captures this, so the Party must outlive the returned lookup. An id other than the one
        // given finds nothing, as for a prekey the device does not hold.
        return [this, id](const QString& asked) -> std::optional<ChatKey> {
            if (asked == id)
                return prekey;
            return std::nullopt;
        };
    }
};

} // namespace

TEST(NativeChatCrypto, BoxesRefuseWrongSizesAndChangedBytes) {
    const QByteArray nonce(12, '\x01');
    const QByteArray box = Crypto::encrypt(key32, nonce, "payload");
    // A box from sealIv is 12 nonce bytes, the ciphertext and a 16-byte tag. Empty text therefore
    // gives 12 + 0 + 16 = 28 bytes, the smallest valid box, and cutting it to 27 below must be
    // refused by size alone.
    const QByteArray emptyBox = Crypto::sealIv(key32, {});
    ASSERT_EQ(emptyBox.size(), 28);
    EXPECT_EQ(Crypto::openIv(key32, emptyBox), QByteArray());
    EXPECT_EQ(Crypto::openIv(key32, Crypto::sealIv(key32, "round trip")), QByteArray("round trip"));
    // A 16-byte key is accepted too and selects AES-128, so the key length check allows more than
    // 32.
    EXPECT_EQ(
        Crypto::decrypt(QByteArray(16, 'k'), nonce, Crypto::encrypt(QByteArray(16, 'k'), nonce, "aes-128")),
        QByteArray("aes-128"));

    // The closures capture the locals by reference and run in the loop at the end, while those
    // locals are still alive. An expected nullopt means the call must succeed.
    struct Case {
        const char* name;
        std::function<void()> work;
        std::optional<Kind> expected;
    };
    // Each length is off by one from a valid one: 11 and 13 around the 12-byte nonce, 15 below the
    // 16-byte tag, 31 and 33 around the key. The flipped bytes hit first the tag, which ends the
    // box, then the ciphertext, which starts it; GCM authentication has to notice both.
    const Case cases[] = {
        {"11-byte nonce", [&] { Crypto::decrypt(key32, QByteArray(11, 'n'), box); }, Kind::Invalid},
        {"13-byte nonce", [&] { Crypto::decrypt(key32, QByteArray(13, 'n'), box); }, Kind::Invalid},
        {"15 data bytes", [&] { Crypto::decrypt(key32, nonce, QByteArray(15, 'd')); }, Kind::Invalid},
        {"27-byte box", [&] { Crypto::openIv(key32, emptyBox.left(27)); }, Kind::Invalid},
        {"encrypt with 11-byte nonce", [&] { Crypto::encrypt(key32, QByteArray(11, 'n'), "x"); },
         Kind::Invalid},
        {"31-byte key", [&] { Crypto::encrypt(QByteArray(31, 'k'), nonce, "x"); }, Kind::Invalid},
        {"33-byte key", [&] { Crypto::decrypt(QByteArray(33, 'k'), nonce, box); }, Kind::Invalid},
        {"flipped tag byte", [&] { Crypto::decrypt(key32, nonce, flipped(box, box.size() - 1)); },
         Kind::Library},
        {"flipped ciphertext byte", [&] { Crypto::decrypt(key32, nonce, flipped(box, 0)); }, Kind::Library},
        {"wrong key", [&] { Crypto::openIv(QByteArray(32, 'x'), emptyBox); }, Kind::Library},
        {"wrong history code", [&] { Crypto::openHistory(u"AAAA"_s, Crypto::sealHistory(u"BBBB"_s, "h")); },
         Kind::Library},
        {"unpadded base64", [] { Crypto::bytes(u"TWE"_s); }, Kind::Invalid},
        {"line-broken base64", [] { Crypto::bytes(u"TWFu\nTWFu"_s); }, Kind::Invalid},
        {"padded base64", [] { Crypto::bytes(u"TWE="_s); }, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure(c.work), c.expected) << c.name;
}

// The vault seals its document where it was written and opens the file where it was read: each in-place
// form and its copying twin read each other's boxes, and a damaged box fails alike.
TEST(NativeChatCrypto, InPlaceBoxesAreTheCopyingOnes) {
    // Covers no data, a single byte, and 4101 bytes, which is 256 AES blocks of 16 and 5 bytes
    // over, so the last block is partial.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(4096 + 5)}) {
        SCOPED_TRACE(size);
        QByteArray plaintext(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            plaintext[i] = char(i * 13);
        // Leaves 12 bytes before the text and 16 after it, so the ciphertext lands exactly where
        // the plaintext was. The filler letters must be replaced by the nonce and tag, or the box
        // would not open.
        QByteArray framed = QByteArray(12, 'n') + plaintext + QByteArray(16, 't');
        // The input view points into the output buffer. This works because framed is not shared:
        // on a shared QByteArray, data() would detach and the view could point at the old memory.
        Crypto::sealIvInto(key32, QByteArrayView(framed.constData() + 12, size), framed.data());
        EXPECT_EQ(Crypto::openIv(key32, framed), plaintext);
        QByteArray copied = Crypto::sealIv(key32, plaintext);
        EXPECT_EQ(Crypto::openIvInPlace(key32, copied), plaintext);
        // Here the output is a separate buffer, so the same function is also checked when input
        // and output do not overlap.
        QByteArray apart(12 + size + 16, Qt::Uninitialized);
        Crypto::sealIvInto(key32, plaintext, apart.data());
        EXPECT_EQ(Crypto::openIv(key32, apart), plaintext);
        EXPECT_NE(apart.first(12), framed.first(12)) << "a fresh nonce each time";
    }
    QByteArray shortBox(27, 'b');
    EXPECT_EQ(failure([&] { Crypto::openIvInPlace(key32, shortBox); }), Kind::Invalid);
    // Index 12 is the first byte after the nonce, so the damage falls on the ciphertext.
    QByteArray changed = flipped(Crypto::sealIv(key32, "payload"), 12);
    EXPECT_EQ(failure([&] { Crypto::openIvInPlace(key32, changed); }), Kind::Library);
    QByteArray wrongKey = Crypto::sealIv(QByteArray(32, 'x'), "payload");
    EXPECT_EQ(failure([&] { Crypto::openIvInPlace(key32, wrongKey); }), Kind::Library);
}

// A file is encrypted piece by piece in place as it is read: however it is cut, the box is encrypt()'s.
TEST(NativeChatCrypto, PiecesSealAsOneWhole) {
    const QByteArray nonce(12, '\x02');
    QByteArray plaintext(1000, Qt::Uninitialized);
    for (qsizetype i = 0; i < plaintext.size(); ++i)
        plaintext[i] = char(i * 7);
    // The empty cut seals no data and leaves a bare tag. 15, 16, 17 and 952 add up to 1000 and end
    // pieces at 15, 31 and 48, both inside and on 16-byte block edges, so the cipher state must
    // carry over. The zeros check that an empty piece changes nothing.
    const QList<QList<qsizetype>> cuts = {{}, {1000}, {1, 999}, {15, 16, 17, 952}, {0, 500, 0, 500}};
    for (const QList<qsizetype>& cut : cuts) {
        SCOPED_TRACE(testing::PrintToString(std::vector<qsizetype>(cut.begin(), cut.end())));
        const qsizetype total = std::accumulate(cut.begin(), cut.end(), qsizetype(0));
        // Reserves the tag's room up front, because finish writes it directly behind the last
        // ciphertext byte and does not grow the array.
        QByteArray box = plaintext.left(total) + QByteArray(Crypto::PieceSealer::tagBytes, '\0');
        Crypto::PieceSealer sealer(key32, nonce);
        qsizetype at = 0;
        for (const qsizetype size : cut) {
            sealer.update(box.data() + at, box.data() + at, size);
            at += size;
        }
        sealer.finish(box.data() + total);
        EXPECT_EQ(box, Crypto::encrypt(key32, nonce, plaintext.left(total)));
    }
    // Wrong sizes are refused in the constructor, before a piece could be overwritten.
    EXPECT_EQ(failure([&] { Crypto::PieceSealer(key32, QByteArray(11, 'n')); }), Kind::Invalid);
    EXPECT_EQ(failure([&] { Crypto::PieceSealer(QByteArray(31, 'k'), nonce); }), Kind::Invalid);
}

TEST(NativeChatCrypto, KeyReadersRefuseOtherCurvesPointsAndTrailingBytes) {
    const ChatGolden golden;
    const QJsonObject bad = golden["badPublicKeys"];
    const QString good = golden.publicText(u"bob"_s);
    const QByteArray goodDer = golden.key(u"bob"_s).der();
    struct Case {
        const char* name;
        std::function<void()> work;
        std::optional<Kind> expected;
    };
    // The trailing byte and the truncation are applied to the decoded DER, which is then encoded
    // again, so the base64 is valid and the key parser has to refuse. A P-256 public key takes 91
    // bytes here, so left(90) drops just one.
    const Case cases[] = {
        {"P-256 public key", [&] { ChatKey::fromPublicText(good); }, std::nullopt},
        {"P-384 public key", [&] { ChatKey::fromPublicText(bad.value("p384").toString()); }, Kind::Library},
        {"point off the curve", [&] { ChatKey::fromPublicText(bad.value("offCurve").toString()); },
         Kind::Library},
        {"not base64", [&] { ChatKey::fromPublicText(u"not a key"_s); }, Kind::Invalid},
        {"public key with a trailing byte",
         [&] { ChatKey::fromPublicText(QString::fromLatin1((Crypto::bytes(good) + '\0').toBase64())); },
         Kind::Library},
        {"truncated public key",
         [&] { ChatKey::fromPublicText(QString::fromLatin1(Crypto::bytes(good).left(90).toBase64())); },
         Kind::Library},
        {"P-384 private key",
         [&] { ChatKey::fromDer(ChatGolden::base64(golden["badPrivateKeys"].value("p384"))); },
         Kind::Library},
        {"private key with a trailing byte", [&] { ChatKey::fromDer(goodDer + '\0'); }, Kind::Library},
        {"empty private key", [] { ChatKey::fromDer({}); }, Kind::Library},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure(c.work), c.expected) << c.name;
}

namespace {

// Private keys written by hand: the scalar and the embedded point are whatever the case needs.
const char* const generator = "046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
                              "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";
// −G, the point of the scalar n − 1.
const char* const negatedGenerator = "046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
                                     "b01cbd1c01e58065711814b583f061e9d431cca994cea1313449bf97c840ae0a";
// The group order n. Valid scalars run from 1 to n - 1, so this is the first one too large.
const char* const order = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
// Modulo n this equals 1, so its point really is G. Comparing the point with the scalar would
// accept it; a range check is needed to refuse it.
const char* const orderPlusOne = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632552";
const char* const one = "0000000000000000000000000000000000000000000000000000000000000001";
const char* const zero = "0000000000000000000000000000000000000000000000000000000000000000";

// SEC1 ECPrivateKey naming the curve, with the point when one is given.
QByteArray sec1(const char* scalar, const char* point = nullptr) {
    // The DER lengths are fixed by hand. Version, scalar and curve take 3 + 34 + 12 = 49 bytes,
    // hex 31; the point adds 5 + 65 for 119, hex 77. A scalar must therefore be 64 hex digits and
    // a point 130.
    const QByteArray curve = "a00a06082a8648ce3d030107";
    const QByteArray body =
        "0201010420" + QByteArray(scalar) + curve + (point ? "a144034200" + QByteArray(point) : QByteArray());
    return QByteArray::fromHex(QByteArray(point ? "3077" : "3031") + body);
}

// PKCS#8 holding a SEC1 key without the curve (the algorithm names it), as keys are stored.
QByteArray pkcs8(const char* scalar, const char* point) {
    // The point closes the encoding: its last 65 bytes are 04, x and y. The whole is 3 + 135 = 138
    // bytes, the size the stored key below is checked against.
    return QByteArray::fromHex("308187020100301306072a8648ce3d020106082a8648ce3d030107046d306b0201010420" +
                               QByteArray(scalar) + "a144034200" + QByteArray(point));
}

} // namespace

// A stored key whose public point is not its scalar's would be published while messages to it never
// open: such a key is refused as malformed. Every attempt leaves the library's error queue empty, so a
// later failure never logs this one's reason.
TEST(NativeChatCrypto, PrivateKeysLoadOnlyWithAScalarInRangeAndItsOwnPoint) {
    const ChatGolden golden;
    const QByteArray alice =
        ChatGolden::base64(golden["keys"].value(u"alice"_s).toObject().value(u"pkcs8"_s));
    const QByteArray bobPoint = Crypto::bytes(golden.publicText(u"bob"_s)).right(65);
    // Guards the layout that the swapped-point case relies on: it replaces the last 65 bytes and
    // expects them to be precisely the public point.
    ASSERT_EQ(alice.size(), 138);
    // The point of n - 1 has the same x as G and differs only in y, so a check of x alone would
    // let it pass.
    const struct {
        const char* name;
        QByteArray der;
        std::optional<Kind> expected;
    } cases[] = {
        {"SEC1, 1 with G", sec1(one, generator), std::nullopt},
        {"SEC1, 1 without a point", sec1(one), std::nullopt},
        {"PKCS#8, 1 with G", pkcs8(one, generator), std::nullopt},
        {"PKCS#8, 1 with the point of n - 1", pkcs8(one, negatedGenerator), Kind::Library},
        {"stored key with another key's point", alice.left(alice.size() - 65) + bobPoint, Kind::Library},
        {"SEC1, 0 with G", sec1(zero, generator), Kind::Library},
        {"SEC1, 0 without a point", sec1(zero), Kind::Library},
        {"SEC1, n with G", sec1(order, generator), Kind::Library},
        {"SEC1, n + 1 with G", sec1(orderPlusOne, generator), Kind::Library},
        {"PKCS#8, n + 1 with G", pkcs8(orderPlusOne, generator), Kind::Library},
    };
    // All accepted cases hold the scalar 1, so each must publish G. For the key without a point
    // this shows that the point is computed from the scalar.
    const QString generatorText = QString::fromLatin1(
        QByteArray::fromHex("3059301306072a8648ce3d020106082a8648ce3d030107034200" + QByteArray(generator))
            .toBase64());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Errors left over from earlier work on this thread would otherwise be taken for this
        // case's own.
        ERR_clear_error();
        std::optional<ChatKey> key;
        EXPECT_EQ(failure([&] { key = ChatKey::fromDer(c.der); }), c.expected);
        EXPECT_EQ(ERR_peek_error(), 0u);
        if (key) {
            EXPECT_EQ(key->publicText(), generatorText);
        }
    }
}

TEST(NativeChatCrypto, GeneratedKeysAreCompactAndRoundTrip) {
    // This is (p - 1) / 2 for the P-256 prime. Both numbers are 32 big-endian bytes, so memcmp
    // orders them by value.
    const QByteArray halfPrime =
        QByteArray::fromHex("7fffffff800000008000000000000000000000007fffffffffffffffffffffff");
    // A random y would fall in the lower half about every second time, so 16 keys would pass by
    // luck about once in 65536 runs.
    for (int i = 0; i < 16; ++i) {
        const ChatKey key = ChatKey::generate();
        const QByteArray point = Crypto::bytes(key.publicText()).right(65);
        ASSERT_EQ(point[0], '\x04');
        // y ≤ p − y exactly when y ≤ (p − 1) / 2, p being odd.
        const QByteArray y = point.right(32);
        EXPECT_LE(memcmp(y.constData(), halfPrime.constData(), 32), 0) << y.toHex().toStdString();
        const ChatKey again = ChatKey::fromDer(key.der());
        EXPECT_EQ(again.publicText(), key.publicText());
        const ChatKey other = ChatKey::generate();
        // Both sides must derive the same secret from their own private key and the other's public
        // text.
        EXPECT_EQ(key.agree(ChatKey::fromPublicText(other.publicText())),
                  other.agree(ChatKey::fromPublicText(key.publicText())));
    }
}

TEST(NativeChatCrypto, SealChoosesTheFormPerRecipientAndEachOpens) {
    const Party sender{.device = u"me"_s};
    const Party withPrekey{.device = u"b"_s};
    const Party zeroId{.device = u"c"_s};
    const Party noPrekeyText{.device = u"d"_s};
    // The prekey form needs both a nonzero id and a prekey text. Only the first recipient has
    // both; the others lack one each and fall back to the identity key.
    const QList<Crypto::Device> recipients{withPrekey.asRecipient(12), zeroId.asRecipient(0),
                                           noPrekeyText.asRecipient(5, false)};
    const Crypto::Envelope envelope = Crypto::seal("hello", sender.identity, sender.device, recipients);
    ASSERT_EQ(envelope.keys.size(), 3);
    const QString v3 = envelope.keys.value(u"b"_s);
    EXPECT_TRUE(v3.startsWith(u"3.12."_s));
    // Three dots separate four pieces: version, prekey id, ephemeral key and wrapped key.
    EXPECT_EQ(v3.count(u'.'), 3);
    for (const QString& id : {u"c"_s, u"d"_s}) {
        EXPECT_FALSE(envelope.keys.value(id).contains(u'.')) << id.toStdString();
        // 80 base64 characters hold 60 bytes, which matches a 32-byte key plus the 28 bytes a
        // sealIv box adds.
        EXPECT_EQ(envelope.keys.value(id).size(), 80);
    }
    const Party* parties[] = {&withPrekey, &zeroId, &noPrekeyText};
    for (const Party* party : parties)
        EXPECT_EQ(Crypto::open(envelope.iv, envelope.ct, envelope.keys.value(party->device), sender.device,
                               sender.identity.publicText(), party->identity, party->device,
                               party->lookup(u"12"_s)),
                  std::optional<QByteArray>("hello"))
            << party->device.toStdString();
    EXPECT_EQ(Crypto::Envelope::fromJson(envelope.toJson()), envelope);
    EXPECT_TRUE(Crypto::seal("x", sender.identity, sender.device, {}).keys.isEmpty());
}

TEST(NativeChatCrypto, OpenGivesNothingForEveryBrokenInput) {
    const Party sender{.device = u"me"_s};
    const Party reader{.device = u"b"_s};
    const Crypto::Envelope envelope =
        Crypto::seal("secret", sender.identity, sender.device, {reader.asRecipient(12)});
    const QString v3 = envelope.keys.value(u"b"_s);
    QStringList pieces = v3.split(u'.');
    struct Case {
        const char* name;
        QString iv;
        std::optional<QString> wrapped;
        QString device = u"b"_s;
        // Left empty, it stands for the envelope's real ciphertext, so most cases vary just the
        // iv, wrapped key or device.
        QString ct = {};
    };
    // Most cases change one part of the valid text 3.12.E.W. Asking for 13 misses the lookup,
    // which knows 12. The version digit and the device name must count as well: changing either
    // one, with the same keys, has to stop the opening.
    const Case cases[] = {
        {"plain text that is not base64", u"p"_s, std::nullopt, u"b"_s, u"***"_s},
        {"no wrapped key", envelope.iv, std::nullopt},
        {"five pieces", envelope.iv, v3 + u".x"_s},
        {"empty prekey id", envelope.iv, pieces[0] + u".."_s + pieces[2] + u'.' + pieces[3]},
        {"unknown prekey id", envelope.iv, u"3.13."_s + pieces[2] + u'.' + pieces[3]},
        {"read as version 2", envelope.iv, u"2"_s + v3.mid(1)},
        {"another device", envelope.iv, v3, u"c"_s},
        {"ephemeral key not base64", envelope.iv, u"3.12.@@@@."_s + pieces[3]},
        {"iv not base64", u"!"_s, v3},
        {"version 1 text that is not base64", envelope.iv, u"a.b"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crypto::open(c.iv, c.ct.isEmpty() ? envelope.ct : c.ct, c.wrapped, sender.device,
                               sender.identity.publicText(), reader.identity, c.device,
                               reader.lookup(u"12"_s)),
                  std::nullopt)
            << c.name;
    // An iv of p marks unencrypted content: the text is just base64-decoded, and no wrapped key,
    // sender or lookup is needed.
    EXPECT_EQ(Crypto::open(u"p"_s, u"cGxhaW4="_s, std::nullopt, {}, {}, reader.identity, {}, {}),
              std::optional<QByteArray>("plain"));
}

TEST(NativeChatCrypto, SealFailsWholeForOneBadRecipient) {
    const ChatGolden golden;
    const Party sender{.device = u"me"_s};
    const Party good{.device = u"b"_s};
    const QString p384 = golden["badPublicKeys"].value("p384").toString();
    struct Case {
        const char* name;
        Crypto::Device bad;
        Kind expected;
    };
    // The prekey cases carry a valid identity and the nonzero id 3, so that the prekey is actually
    // read and is the part that fails.
    const Case cases[] = {
        {"identity key not base64", {u"x"_s, u"not base64"_s, 0, std::nullopt}, Kind::Invalid},
        {"prekey not base64", {u"x"_s, good.identity.publicText(), 3, u"%%%"_s}, Kind::Invalid},
        {"P-384 identity key", {u"x"_s, p384, 0, std::nullopt}, Kind::Library},
        {"P-384 prekey", {u"x"_s, good.identity.publicText(), 3, p384}, Kind::Library},
    };
    for (const Case& c : cases) {
        const auto run = [&] {
            // The good recipient comes first, so its key may already be wrapped when the bad one
            // fails. The exception means the caller gets no envelope that silently leaves a device
            // out.
            Crypto::seal("m", sender.identity, sender.device, {good.asRecipient(1), c.bad});
        };
        EXPECT_EQ(failure(run), c.expected) << c.name;
    }
}
