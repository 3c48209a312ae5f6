#include "AIMediaCalls.h"

#include "NativeAIMediaStore.h"

#include <algorithm>
#include <optional>
#include <qcoro/qcorotask.h>

namespace AIMediaCalls {

namespace {

using Item = NativeAIMediaStore::Item;
using Pack = NativeAIMediaStore::Pack;

// Lets an operation run to its end without anyone waiting for it.
void start(NativeAIMediaStore& media, QCoro::Task<> task) {
    QCoro::connect(std::move(task), &media, [] {});
}

// The pack an action names: `number` images or seconds for `text` roubles.
Pack packOf(const AIAction& action) {
    return {action.number, action.text.toLongLong()};
}

std::optional<Item> result(const NativeAIMediaStore& media, qint64 id) {
    const QList<Item> recent = media.recent();
    const auto found = std::ranges::find(recent, id, &Item::id);
    return found == recent.end() ? std::nullopt : std::optional<Item>(*found);
}

} // namespace

void perform(NativeAIMediaStore& media, const AIAction& action) {
    switch (action.kind) {
    case AICall::LoadMedia:
        return start(media, media.load());
    case AICall::ChooseFormat:
        return media.format.set(action.text);
    case AICall::ChooseSeconds:
        return media.seconds.set(action.number);
    case AICall::ChoosePhoto:
        return media.choosePhoto();
    case AICall::RemovePhoto:
        return media.photo.set(std::nullopt);
    case AICall::Generate:
        return start(media, media.generate());
    case AICall::AskBuyPack:
        // The pack the button showed; buying checks it against the packs offered then.
        return media.selectedPack.set(packOf(action));
    case AICall::BuyPack:
        // The pack the dialog showed; the choice goes first, so the dialog does not come back.
        media.selectedPack.set(std::nullopt);
        return start(media, media.buy(packOf(action)));
    case AICall::CancelPack:
        return media.selectedPack.set(std::nullopt);
    case AICall::Thumbnail:
        if (const std::optional<Item> item = result(media, action.number))
            start(media, media.thumbnail(*item));
        return;
    case AICall::OpenResult:
        if (const std::optional<Item> item = result(media, action.number))
            start(media, media.open(*item));
        return;
    case AICall::SaveResult:
        if (const std::optional<Item> item = result(media, action.number))
            start(media, media.save(*item));
        return;
    default:
        return; // the hub's and the other sections'
    }
}

} // namespace AIMediaCalls
