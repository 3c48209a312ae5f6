#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// SHA-256 fed piece by piece, written as 64 lower-case hexadecimal digits.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const char* data, qsizetype size);
    // Ends the digest; empty when the cryptographic library failed.
    QString hex();

    static QString of(const QByteArray& data);
    // A file's digest, read in chunks of `chunkBytes` so that a large file never sits in memory whole.
    // Nothing when the file cannot be opened or read, with the system's reason in `error`.
    static std::optional<QString> ofFile(const QString& path, qint64 chunkBytes, QString* error = nullptr);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};
