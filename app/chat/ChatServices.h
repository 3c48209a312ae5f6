#pragma once

#include "LiveSocket.h"
#include "ReplyLimits.h"

#include <QString>
#include <chrono>

class ApiTunnel;
class Clock;
class Dialogs;
class ExpiryNotice;
class FileChooser;
class Scheduler;
class SecretStore;
class SiteRoute;

// What the chat store talks to; the application passes its own, tests pass fakes.
struct ChatServices {
    ApiTunnel& tunnel;     // carries every chat-server request (directly: the chat host is not the portal)
    SiteRoute& siteRoute;  // standard or alternate port of the chat host
    SecretStore& secrets;  // holds the key of the device-state file
    const Clock& clock;    // prekey ages
    Scheduler& scheduler;  // pauses of the live updates
    FileChooser& files;    // the file to attach, where to save one
    Dialogs& dialogs;      // the recovery code prompt
    ExpiryNotice& notices; // new message and call notifications
    QString vaultRoot;     // the folder of the device-state files
    LiveSocketFactory sockets = {}; // the live connection; empty: QWebSocket
    // The slowest one JSON call's reply may come in; file transfers keep only their idle rule.
    HttpRateFloor replyFloor = ReplyLimits::rateFloor;
};
