/*
 * Performs one CloudAction on the store, or on the pasteboard for Copy. Field writes take effect
 * before perform() returns, while operations are coroutines that start() sets going without
 * waiting for their end. In a list performed in order, a Load therefore sees the folder or album
 * set before it.
 */
#include "CloudDispatcher.h"

#include "CloudSummary.h"
#include "NativeCloudStore.h"
#include "Pasteboard.h"

#include <qcoro/qcorotask.h>

namespace CloudDispatcher {

namespace {

// The store guards its own operations (busy, revision, account), so none is waited for.
void start(NativeCloudStore& store, QCoro::Task<> task) {
    // The store is the context of the empty continuation, which is dropped if the store goes
    // first.
    QCoro::connect(std::move(task), &store, [] {});
}

} // namespace

void perform(const Targets& targets, const CloudAction& action) {
    NativeCloudStore& store = targets.store;
    // There is no default case, so a compiler that checks switches over enums can point out a new
    // kind left unhandled here.
    switch (action.kind) {
    case CloudCall::Shell:
        return;
    case CloudCall::Load:
        return start(store, store.load(targets.cloud.section()));
    case CloudCall::Upload:
        return start(store, store.upload(action.text));
    case CloudCall::MakeFolder:
        return start(store, store.mkdir(action.text));
    case CloudCall::SetFolder:
        return store.folder.set(action.text);
    case CloudCall::SetAlbum:
        return store.album.set(action.text);
    case CloudCall::Open:
        return start(store, store.open(action.item));
    case CloudCall::Save:
        return start(store, store.save(action.item));
    case CloudCall::Share:
        return start(store, store.share(action.item));
    case CloudCall::Mutate:
        return start(store, store.mutate(action.text, action.body, action.section));
    case CloudCall::Confirm:
        return store.confirmation.set(action.item);
    case CloudCall::EndConfirming:
        return store.confirmation.set(std::nullopt);
    case CloudCall::Copy:
        return targets.pasteboard.setText(action.text);
    case CloudCall::Buy:
        return start(store, store.buy(action.body));
    }
}

} // namespace CloudDispatcher
