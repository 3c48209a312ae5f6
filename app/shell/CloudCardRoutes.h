#pragma once

#include "ShellAction.h"

#include <QString>
#include <optional>

// What the home page's cloud card shows and does, as plain values of the cloud summary's figures and the
// sync engine's state.
namespace CloudCardRoutes {

struct State {
    bool loaded = false;
    qint64 used = 0;
    qint64 quota = 0;
    bool unlimited = false;
    qint64 files = 0;
    bool syncEnabled = false;
    bool syncPaused = false;
    QString syncStatus;
};

struct Figures {
    QString usage;
    std::optional<double> bar; // 0 to 1; none when there is no bar
    QString files;

    friend bool operator==(const Figures&, const Figures&) = default;
};

struct Card {
    QString teaser;                 // before the first figures; empty after
    std::optional<Figures> figures; // once loaded
    QString folderSymbol;
    QString folderText; // the engine's status as is, or the off text
    QString folderButton;
    QString folderButtonSymbol;
    ShellAction folderAction;

    friend bool operator==(const Card&, const Card&) = default;
};

Card cloudCard(const State& state);

} // namespace CloudCardRoutes
