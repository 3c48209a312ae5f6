/*
 * Runs one action under the busy flag and turns three kinds of failure into a note.
 */
#include "AIGuard.h"

#include "FileFailure.h"
#include "NetErrorText.h"

#include <QPointer>

QCoro::Task<> guardedRun(ObservableModel& store, Published<bool>& busy, Published<QString>& note,
                         const NativeHubClient& client, std::function<QCoro::Task<>()> action) {
    if (busy())
        co_return;
    busy.set(true);
    const QPointer<ObservableModel> self(&store);
    // Kept in a local until the store is known to be alive, since the action may outlast it and
    // `note` must not be written then.
    std::optional<QString> failure;
    try {
        co_await action();
    } catch (const NativeHubClient::Failure& error) {
        failure = error.text;
    } catch (const NetFailure& error) {
        failure = netErrorText(error.error);
    } catch (const FileFailure& error) {
        failure = error.text;
    }
    if (!self)
        co_return;
    if (failure && client.valid())
        note.set(*failure);
    busy.set(false);
}
