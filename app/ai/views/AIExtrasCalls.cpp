/*
 * Turns an action from the memory and purchase controls into a write on the extras store's fields
 * or into one of its coroutine operations. Row actions carry just an id, so the record is looked
 * up in the store when the action arrives. Deleting and paying take two steps: a record or quote
 * waits in `deleting` or `selected`, and the confirming action empties that field before its
 * operation starts.
 */
#include "AIExtrasCalls.h"

#include "NativeAIExtrasStore.h"

#include <algorithm>
#include <optional>
#include <qcoro/qcorotask.h>

namespace AIExtrasCalls {

namespace {

using Memory = NativeAIExtrasStore::Memory;

// Lets an operation run to its end without anyone waiting for it.
void start(NativeAIExtrasStore& extras, QCoro::Task<> task) {
    // The store is the context object, so the empty callback is dropped if the store is destroyed
    // before the task ends.
    QCoro::connect(std::move(task), &extras, [] {});
}

// Gives a copy, which stays valid whatever happens to the list afterwards, or nothing when a
// reload has already removed the id.
std::optional<Memory> memory(const NativeAIExtrasStore& extras, qint64 id) {
    const QList<Memory>& memories = extras.memories();
    const auto found = std::ranges::find(memories, id, &Memory::id);
    return found == memories.end() ? std::nullopt : std::optional<Memory>(*found);
}

} // namespace

void perform(NativeAIExtrasStore& extras, const AIAction& action) {
    switch (action.kind) {
    case AICall::LoadExtras:
        return start(extras, extras.load());
    case AICall::ChooseExtrasModel:
        return extras.model.set(action.text);
    case AICall::AddMemory:
        return start(extras, extras.add());
    case AICall::ToggleMemory:
        if (const std::optional<Memory> row = memory(extras, action.number))
            start(extras, extras.toggle(*row));
        return;
    case AICall::EditMemory:
        if (const std::optional<Memory> row = memory(extras, action.number))
            start(extras, extras.edit(*row));
        return;
    case AICall::AskDeleteMemory:
        if (const std::optional<Memory> row = memory(extras, action.number))
            extras.deleting.set(row);
        return;
    case AICall::DeleteMemory: {
        // Copied before the field is emptied; a second confirmation then finds nothing waiting and
        // starts no removal.
        const std::optional<Memory> waiting = extras.deleting();
        // At once, while the removal runs.
        extras.deleting.set(std::nullopt);
        if (waiting)
            start(extras, extras.remove(*waiting));
        return;
    }
    case AICall::CancelDeleteMemory:
        return extras.deleting.set(std::nullopt);
    case AICall::PrepareOffer:
        return start(extras, extras.prepare(action.text));
    case AICall::PayOffer:
        // Only the quote the dialog showed: a quote prepared meanwhile is not paid unseen.
        if (const std::optional<NativeAIExtrasStore::Quote> quote = extras.selected();
            quote && quote->id.toString(QUuid::WithoutBraces) == action.text) {
            // `quote` is a copy and survives this. With the field empty, a repeated press pays
            // nothing; a press whose id does not match never gets here and leaves the selected
            // quote waiting.
            extras.selected.set(std::nullopt);
            start(extras, extras.pay(*quote));
        }
        return;
    case AICall::CancelPayment:
        return extras.selected.set(std::nullopt);
    case AICall::CheckPayment:
        return start(extras, extras.checkPayment());
    default:
        return; // the hub's and the other sections'
    }
}

} // namespace AIExtrasCalls
