#pragma once

#include "UserDefaults.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The user's choice for selective routing, kept in the user defaults: the switch, the chosen presets
// and the user's own sites. Read afresh on every use; nothing is cached.
class SelectiveSettings {
public:
    static inline const QString onKey = QStringLiteral("vvpnSelectiveOn");
    static inline const QString presetsKey = QStringLiteral("vvpnSelectivePresets");
    static inline const QString ownKey = QStringLiteral("vvpnSelectiveOwn");
    static inline const QList<qint64> defaultPresets{0, 1, 2, 3};
    // The start request refuses a selective text of this many UTF-8 bytes or more.
    static constexpr qsizetype wireLimitBytes = 20'000;

    explicit SelectiveSettings(UserDefaults& defaults)
        : defaults_(defaults) {}

    bool on() const;
    void setOn(bool on);
    // Preset indices in the order the picker stored them; an index outside the catalogue is kept
    // but ignored by the readers.
    QList<qint64> presets() const;
    void setPresets(const QList<qint64>& presets);
    // Free text; every reader cleans it.
    QString own() const;
    void setOwn(const QString& own);

    // The list the application hands to the helper: the presets' domains, then the own sites, each
    // once, then "tg:" when Telegram is chosen. None when switched off or empty. Kept short enough
    // that its comma-joined form fits the start request; the names that do not fit are left out.
    std::optional<QStringList> forService() const;

    // One line describing the choice, in the interface language.
    QString summary() const;

private:
    QList<qint64> knownPresets() const;

    UserDefaults& defaults_;
};
