#pragma once

#include "ShellAction.h"
#include "VPNCardRoutes.h"
#include "VPNNode.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What the VPN card's server list shows, as plain values of the model's state.
namespace ServerListRoutes {

// The latency of a server from the last measurement, if any.
using Ping = std::function<std::optional<int>(const VPNNode&)>;

// The four group titles in group order, translated.
const QStringList& groups();

// The group of a server name: 1 dedicated, 2 restricted internet, 3 abroad, else 0.
int group(const QString& name);

// The display form of a server name: without the status circles, blanks trimmed, the dedicated mark
// shortened.
QString clean(const QString& name);

// The tone of a latency; none is the secondary text's.
VPNCardRoutes::Tone color(std::optional<int> ping);

struct Row {
    QString id;
    QString name;
    bool dimmed = false; // marked unavailable: drawn in the secondary colour
    QString latency;
    VPNCardRoutes::Tone latencyTone = VPNCardRoutes::Tone::Secondary;
    bool selected = false; // the check mark shows; it always takes its place
    ShellAction action;

    bool operator==(const Row&) const = default;
};

struct Section {
    QString title; // upper case
    QList<Row> rows;

    bool operator==(const Section&) const = default;
};

struct ServerList {
    QString orderTitle;
    ShellAction orderAction;
    QList<Section> sections; // only groups with servers
    QString measureTitle;
    bool measureEnabled = true;
    QString measureHelp;
    ShellAction measureAction;

    bool operator==(const ServerList&) const = default;
};

struct Input {
    const QList<VPNNode>& nodes;
    const QString& selectedNodeID;
    bool pickByPing = false;
    bool pingBusy = false;
    bool vpnActive = false;
};

ServerList serverList(const Input& input, const Ping& ping);

} // namespace ServerListRoutes
