#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <exception>
#include <optional>

// The settings the portal publishes for the desktop application: versions, the update image, a notice,
// switches, and the addresses of five destinations. Every link is checked against where its kind may
// point before the record is accepted.
struct DesktopSettings {
    struct Links {
        std::optional<QString> account;
        std::optional<QString> buy;
        std::optional<QString> ai;
        std::optional<QString> kino;
        std::optional<QString> bot;

        bool operator==(const Links&) const = default;
    };

    // Why a reply was refused.
    class ParseError : public std::exception {
    public:
        enum class Code { DataLengthExceedsMaximum, CannotDecode, BadServerResponse, BadURL };
        explicit ParseError(Code code)
            : code_(code) {}
        Code code() const { return code_; }
        const char* what() const noexcept override;

    private:
        Code code_;
    };

    bool ok = false;
    std::optional<QString> latestVersion;
    std::optional<QString> minimumVersion;
    std::optional<QString> updateUrl;
    std::optional<QString> updateSha256;
    std::optional<QString> notice;
    std::optional<bool> maintenance;
    std::optional<bool> showAi;
    std::optional<bool> showKino;
    std::optional<Links> links;

    static constexpr qsizetype maxBodyBytes = 16'383;
    static constexpr qsizetype maxLinkCharacters = 350;

    // The accepted record, or ParseError.
    static DesktopSettings parse(const QByteArray& body);

    // The address when `text` points where links of `kind` may ("account", "buy", "ai", "kino", "update",
    // "bot"); nothing otherwise.
    static std::optional<QUrl> verifiedURL(const std::optional<QString>& text, const QString& kind);

    bool operator==(const DesktopSettings&) const = default;
};
