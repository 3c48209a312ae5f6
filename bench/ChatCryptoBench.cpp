// A message to 10 devices with prekeys (version 3): seal and one open, against the same key agreements,
// HKDF and AES-GCM calls made straight on OpenSSL with keys already parsed. Goal: at most 1.2×, so key
// parsing, base64 and the envelope texts stay small beside the elliptic-curve work.
#include "ChatKey.h"
#include "NativeChatCrypto.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

namespace {

// Sizes the fixture's device list and the baseline's wrapping loop alike, so a change here keeps
// both sides of the seal ratio doing the same amount of work.
constexpr int deviceCount = 10;

struct Party {
    ChatKey identity = ChatKey::generate();
    ChatKey prekey = ChatKey::generate();
};

// The keys and payload that both baselines and both measured calls work on. Each of the ten
// devices gets key pairs of its own, because every `Party` generates them as it is constructed.
struct Fixture {
    Party sender;
    QList<Party> devices{deviceCount};
    QList<NativeChatCrypto::Device> recipients;
    QByteArray payload = QByteArray(400, 'p');

    Fixture() {
        for (int i = 0; i < deviceCount; ++i)
            recipients.append({QStringLiteral("device-%1").arg(i), devices[i].identity.publicText(), i + 1,
                               devices[i].prekey.publicText()});
    }
};

// Built on the first call and then shared. The benchmarks call it before their timed loops, so
// generating the keys is not measured.
const Fixture& fixture() {
    static const Fixture f;
    return f;
}

// One key agreement, giving 32 bytes. The result is the same from either side: `derive(a, B)`
// equals `derive(b, A)`, which is how the open baseline reaches the key that its setup wrapped
// with.
QByteArray derive(EVP_PKEY* mine, EVP_PKEY* peer) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(mine, nullptr);
    QByteArray secret(32, Qt::Uninitialized);
    // Goes in as the room in the buffer and comes back as the number of bytes written.
    size_t length = 32;
    EVP_PKEY_derive_init(context);
    EVP_PKEY_derive_set_peer(context, peer);
    EVP_PKEY_derive(context, reinterpret_cast<unsigned char*>(secret.data()), &length);
    EVP_PKEY_CTX_free(context);
    return secret;
}

// Takes its arguments by value because the parameter list below needs pointers to writable bytes.
QByteArray hkdf(QByteArray ikm, QByteArray info) {
    // Fetched once and kept for the life of the process, so the lookup of the algorithm is not
    // paid on every call.
    static EVP_KDF* method = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX* context = EVP_KDF_CTX_new(method);
    unsigned char salt[32] = {};
    char digest[] = "SHA256";
    // Holds pointers into `ikm`, `info`, `salt` and `digest`, not copies, so all four must live
    // until the derive call returns.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm.data(), size_t(ikm.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt, sizeof salt),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), size_t(info.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray key(32, Qt::Uninitialized);
    EVP_KDF_derive(context, reinterpret_cast<unsigned char*>(key.data()), 32, params);
    EVP_KDF_CTX_free(context);
    return key;
}

// Sealed data is the ciphertext followed by a 16-byte tag: a 32-byte key becomes 48 bytes. The
// result is always 16 bytes longer than the input, so after opening only the first `data.size() -
// 16` bytes are plaintext and the caller cuts off the rest.
QByteArray gcm(const QByteArray& key, const QByteArray& nonce, const QByteArray& data, bool seal) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    QByteArray out(data.size() + 16, Qt::Uninitialized);
    int n = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* iv = reinterpret_cast<const unsigned char*>(nonce.constData());
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
    if (seal) {
        EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, k, iv);
        EVP_EncryptUpdate(context, o, &n, in, int(data.size()));
        EVP_EncryptFinal_ex(context, o + n, &n);
        // The tag exists only once the final call has run. GCM adds no padding, so it goes right
        // after `data.size()` bytes of ciphertext.
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, o + data.size());
    } else {
        EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, k, iv);
        EVP_DecryptUpdate(context, o, &n, in, int(data.size() - 16));
        // The expected tag has to be set before the final call, which compares it with the one
        // computed.
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16,
                            const_cast<unsigned char*>(in) + data.size() - 16);
        EVP_DecryptFinal_ex(context, o + n, &n);
    }
    EVP_CIPHER_CTX_free(context);
    return out;
}

QByteArray nonce() {
    QByteArray n(12, Qt::Uninitialized);
    RAND_bytes(reinterpret_cast<unsigned char*>(n.data()), 12);
    return n;
}

// Seconds per iteration, left by the baselines for the benchmarks registered after them. Zero
// means the baseline has not run, for instance when filtered out, and the ratio is then reported
// as 0.
double sealBaseline = 0;
double openBaseline = 0;

template <typename Work>
double secondsPer(benchmark::State& state, Work work) {
    // Nanoseconds spent inside `work` alone; the mean is returned in seconds.
    std::int64_t total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        work();
        total += timer.nsecsElapsed();
    }
    return double(total) / 1e9 / double(state.iterations());
}

void BM_SealBaseline(benchmark::State& state) {
    const Fixture& f = fixture();
    sealBaseline = secondsPer(state, [&] {
        const ChatKey ephemeral = ChatKey::generate();
        const QByteArray contentKey(32, 'c');
        // Three agreements per device make 96 bytes of key material, so one iteration costs 30
        // agreements, 10 derivations and 11 GCM seals: ten wrapped keys and the payload.
        for (int i = 0; i < deviceCount; ++i) {
            const QByteArray ikm = derive(ephemeral.raw(), f.devices[i].prekey.raw()) +
                                   derive(f.sender.identity.raw(), f.devices[i].prekey.raw()) +
                                   derive(ephemeral.raw(), f.devices[i].identity.raw());
            benchmark::DoNotOptimize(gcm(hkdf(ikm, "info"), nonce(), contentKey, true));
        }
        benchmark::DoNotOptimize(gcm(contentKey, nonce(), f.payload, true));
    });
}
BENCHMARK(BM_SealBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

void BM_Seal(benchmark::State& state) {
    const Fixture& f = fixture();
    const double seconds = secondsPer(state, [&] {
        benchmark::DoNotOptimize(
            NativeChatCrypto::seal(f.payload, f.sender.identity, QStringLiteral("me"), f.recipients));
    });
    // At 1.1 ms against a baseline of 1.0 ms this shows 1.1.
    state.counters["vs_evp"] = sealBaseline > 0 ? seconds / sealBaseline : 0;
}
BENCHMARK(BM_Seal)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

void BM_OpenBaseline(benchmark::State& state) {
    const Fixture& f = fixture();
    const ChatKey ephemeral = ChatKey::generate();
    const QByteArray contentKey(32, 'c');
    // Box and wrapped key are made once, untimed, with constant nonces that the loop repeats to
    // open them.
    const QByteArray box = gcm(contentKey, QByteArray(12, 'n'), f.payload, true);
    const QByteArray wrapped = gcm(hkdf(derive(ephemeral.raw(), f.devices[0].prekey.raw()) +
                                            derive(f.sender.identity.raw(), f.devices[0].prekey.raw()) +
                                            derive(ephemeral.raw(), f.devices[0].identity.raw()),
                                        "info"),
                                   QByteArray(12, 'w'), contentKey, true);
    openBaseline = secondsPer(state, [&] {
        // The same three agreements from the device's side. Their order must match the setup's, or
        // the derived key differs and the content key does not unwrap.
        const QByteArray ikm = derive(f.devices[0].prekey.raw(), ephemeral.raw()) +
                               derive(f.devices[0].prekey.raw(), f.sender.identity.raw()) +
                               derive(f.devices[0].identity.raw(), ephemeral.raw());
        const QByteArray key = gcm(hkdf(ikm, "info"), QByteArray(12, 'w'), wrapped, false);
        // `wrapped` is 48 bytes, so `key` comes back as 64, of which the first 32 are the content
        // key.
        benchmark::DoNotOptimize(gcm(key.left(32), QByteArray(12, 'n'), box, false));
    });
}
BENCHMARK(BM_OpenBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(500);

void BM_Open(benchmark::State& state) {
    const Fixture& f = fixture();
    const NativeChatCrypto::Envelope envelope =
        NativeChatCrypto::seal(f.payload, f.sender.identity, QStringLiteral("me"), f.recipients);
    const QString senderPub = f.sender.identity.publicText();
    const auto prekeys = [&](const QString& id) -> std::optional<ChatKey> {
        // The fixture numbers prekeys from 1, so device-0 holds number 1.
        if (id == u"1")
            return f.devices[0].prekey;
        return std::nullopt;
    };
    const double seconds = secondsPer(state, [&] {
        benchmark::DoNotOptimize(NativeChatCrypto::open(
            envelope.iv, envelope.ct, envelope.keys.value(QStringLiteral("device-0")), QStringLiteral("me"),
            senderPub, f.devices[0].identity, QStringLiteral("device-0"), prekeys));
    });
    state.counters["vs_evp"] = openBaseline > 0 ? seconds / openBaseline : 0;
}
BENCHMARK(BM_Open)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(500);

} // namespace

BENCHMARK_MAIN();
