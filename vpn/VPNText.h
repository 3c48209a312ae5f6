#pragma once

#include <QString>

// Every user text that the VPN core makes passes through vpnText(). The application links an
// implementation that translates (the interface language may be English); the helper links one that
// keeps the Russian text unchanged, since its texts only reach the service log and the application.
// Chosen at link time: a program links exactly one of the two.
QString vpnText(const QString& russian);
