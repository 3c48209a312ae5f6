/*
 * Wraps an OpenSSL digest context as a one-use object: add feeds bytes, hex finishes, and the
 * static helpers do both for a buffer or a file. A failure is kept in the shared ok flag, after
 * which add does nothing and hex returns an empty string.
 */
#include "Sha256.h"

#include <QFile>
#include <openssl/evp.h>

struct Sha256::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    // Members initialise in declaration order, so md must stay declared before ok.
    bool ok = md && EVP_DigestInit_ex(md, EVP_sha256(), nullptr) == 1;
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256()
    : context_(std::make_unique<Context>()) {}

Sha256::~Sha256() = default;

void Sha256::add(const char* data, qsizetype size) {
    if (context_->ok && size > 0)
        context_->ok = EVP_DigestUpdate(context_->md, data, size_t(size)) == 1;
}

QString Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context_->ok || EVP_DigestFinal_ex(context_->md, digest, &length) != 1)
        return {};
    // A finished context takes no more data: later add calls are ignored and a second hex is
    // empty.
    context_->ok = false;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

QString Sha256::of(const QByteArray& data) {
    Sha256 digest;
    digest.add(data.constData(), data.size());
    return digest.hex();
}

std::optional<QString> Sha256::ofFile(const QString& path, qint64 chunkBytes, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    Sha256 digest;
    QByteArray buffer(qsizetype(chunkBytes), Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            if (error)
                *error = file.errorString();
            return std::nullopt;
        }
        if (n == 0)
            break;
        // Only the n bytes just read count: 10 bytes in chunks of 4 arrive as 4, 4 and 2.
        digest.add(buffer.constData(), qsizetype(n));
    }
    const QString hex = digest.hex();
    if (hex.isEmpty()) {
        if (error)
            *error = QStringLiteral("SHA-256 failed");
        return std::nullopt;
    }
    return hex;
}
