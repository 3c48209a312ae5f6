#pragma once

#include <QString>
#include <QUrl>

// Plain http is trusted only within this machine: production addresses are https, and tests point the
// same code at loopback fakes.
bool isLoopbackHost(const QString& host);
// https, or plain http to a loopback host.
bool isSecureTransport(const QUrl& url);
