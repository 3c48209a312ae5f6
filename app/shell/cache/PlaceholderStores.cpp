/*
 * Both coroutines finish at once without suspending, so a caller that awaits them goes straight
 * on.
 */
#include "PlaceholderStores.h"

QCoro::Task<> PlaceholderChat::openFromNotification(qint64) {
    co_return;
}

QCoro::Task<> PlaceholderAccount::checkLoginEvents() {
    co_return;
}
