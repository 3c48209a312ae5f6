#pragma once

#include <QString>
#include <exception>

// The failure of the messenger's cryptography: malformed input (sizes, base64, key texts) or a refusal
// of the cryptographic library (a key that does not read, a failed agreement, a box that does not
// authenticate). The user sees one text for both; the library's reason goes to the log only.
class ChatCryptoFailure : public std::exception {
public:
    enum class Kind { Invalid, Library };

    explicit ChatCryptoFailure(Kind kind)
        : kind_(kind) {}

    Kind kind() const { return kind_; }
    const char* what() const noexcept override;
    // The translated text shown for every crypto failure.
    static QString text();

    // Logs the library's queued reason under `step` and throws Library.
    [[noreturn]] static void library(const char* step);
    [[noreturn]] static void invalid() { throw ChatCryptoFailure(Kind::Invalid); }

private:
    Kind kind_;
};
