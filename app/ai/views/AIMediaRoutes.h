#pragma once

#include "AIAction.h"
#include "LazyRows.h"
#include "NativeAIMediaStore.h"
#include "ViewDialog.h"

#include <QImage>
#include <QList>
#include <QString>
#include <map>
#include <optional>

// What the image and video sections show and what their controls do, as plain values of a media store's
// fields; and the confirmation of buying a pack.
namespace AIMediaRoutes {

struct Input {
    QString kind; // "images" or "videos"
    qint64 balance = 0;
    bool busy = false;
    QString prompt;
    QString format;
    qint64 seconds = 0;
    bool photo = false;
    QString note;
    QList<qint64> durations;
    QList<NativeAIMediaStore::Pack> packs;
    QList<NativeAIMediaStore::Item> recent;
    std::map<qint64, QImage> thumbnails;
};

Input inputOf(const NativeAIMediaStore& store);

struct Option {
    QString title;
    AIAction choose;
    friend bool operator==(const Option&, const Option&) = default;
};

struct PackButton {
    qsizetype index = 0; // its place in the row, which names it
    QString title;       // "＋ 10 изображений · 199 ₽"
    AIAction choose;
    friend bool operator==(const PackButton&, const PackButton&) = default;
};

struct Card {
    qint64 id = 0;
    qsizetype index = 0;  // its place in the grid, which names it
    bool picture = false; // image results only
    QImage thumbnail;     // null while none arrived: the placeholder shows
    QString placeholder;
    QString prompt;    // the user's words as the portal keeps them, unchanged
    bool done = false; // the buttons; otherwise the status line
    QString status;
    QString openTitle;
    AIAction open;
    QString saveTitle;
    AIAction save;
    bool buttonsEnabled = true;
    AIAction thumbnailCall; // asked whenever the card comes into view
    friend bool operator==(const Card& a, const Card& b) {
        return a.id == b.id && a.index == b.index && a.picture == b.picture &&
               a.thumbnail.cacheKey() == b.thumbnail.cacheKey() && a.placeholder == b.placeholder &&
               a.prompt == b.prompt && a.done == b.done && a.status == b.status &&
               a.openTitle == b.openTitle && a.saveTitle == b.saveTitle &&
               a.buttonsEnabled == b.buttonsEnabled;
    }
};

struct Media {
    bool videos = false;
    QString title;
    QString balance;
    QString refreshTitle;
    bool refreshEnabled = true;
    AIAction refresh = AIAction::of(AICall::LoadMedia);

    QString promptPlaceholder;
    bool promptEnabled = true;
    QString pickerLabel; // "Формат" or "Длительность"
    QList<Option> options;
    int chosenOption = -1;
    bool pickerEnabled = true; // the picker, or the whole video row with the photo buttons
    QString photoTitle;
    AIAction choosePhoto = AIAction::of(AICall::ChoosePhoto);
    bool removePhotoShown = false;
    QString removePhotoTitle;
    AIAction removePhoto = AIAction::of(AICall::RemovePhoto);
    bool progress = false;
    QString generateTitle;
    bool generateEnabled = false;
    AIAction generate = AIAction::of(AICall::Generate);
    QString note; // a row only when not empty

    // Made row by row as they are shown: the portal may send any number of packs and results.
    LazyRows<PackButton> packs;
    bool packsEnabled = true;
    LazyRows<Card> cards;

    friend bool operator==(const Media&, const Media&) = default;
};

Media media(const Input& input);

// The pack confirmation; none while no pack waits.
using Dialog = ActionDialog<AIAction>;

std::optional<Dialog> purchase(const std::optional<NativeAIMediaStore::Pack>& pack);

} // namespace AIMediaRoutes
