#pragma once

#include "AccountAction.h"
#include "NativeAccountStore.h"

#include <QList>
#include <QString>
#include <QTimeZone>

// What the sign-in sessions page shows and what its buttons do, as plain values of the store's sessions.
namespace SessionsRoutes {

struct Input {
    QList<NativeAccountStore::LoginSession> sessions;
    bool busy = false;
    QTimeZone zone = QTimeZone::systemTimeZone(); // the one the last activity is told in
};

Input inputOf(const NativeAccountStore& store, const QTimeZone& zone = QTimeZone::systemTimeZone());

struct Card {
    QString id;
    qsizetype index = 0;
    QString device;      // the portal's, through isolatedName()
    QString currentLine; // only on this device's own session
    QString lastActive;
    QString ip; // the portal's, unchanged; no line when empty
    bool endShown = false;
    QString endTitle;
    AccountAction end;
    bool endEnabled = true;

    friend bool operator==(const Card&, const Card&) = default;
};

struct Page {
    QString title;
    QString note;
    QList<Card> cards;

    friend bool operator==(const Page&, const Page&) = default;
};

Page page(const Input& input);

} // namespace SessionsRoutes
