#pragma once

#include "ShellAction.h"
#include "VPNNode.h"
#include "VPNOverview.h"
#include "VPNRoutingMode.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class VelmoraModel;

// What the VPN card shows, as plain values of the model's state.
namespace VPNCardRoutes {

// Colours the card names; the view maps them onto the theme.
enum class Tone { Ink, Tint, Green, Amber, Orange, Red, Secondary };

// The model's state the card reads.
struct Input {
    bool vpnActive = false;
    bool isBusy = false;
    QString vpnMessage;
    bool isLoadingServers = false;
    bool activationBusy = false;
    bool activationConfirmed = false;
    QString activationStatus;
    QList<VPNNode> nodes;
    QString selectedNodeID;
    QList<VPNSubscription> subscriptions;
    qint64 selectedSubscriptionID = 0;
    bool maintenance = false;
    std::optional<QString> serverError;
    VPNRoutingMode routingMode = VPNRoutingMode::smart;
    bool selectiveOn = false;
    QString selectiveSummary;
    QDateTime now;
    QStringList repairMarkers; // see repairMarkers()
};

// The card's input as the model holds it now.
Input inputOf(const VelmoraModel& model);

// First rule wins: busy locks, a running VPN can always be stopped, then loading, the registration check,
// maintenance, a missing registration and a chosen server not among the nodes lock.
bool connectLocked(const Input& input);

// "день", "дня" or "дней" for `count`, translated.
QString dayWord(qint64 count);

// The texts whose presence in the status line offers the repair: the Russian markers, and in the English
// interface the English forms of every table text that carries one (the status line arrives translated).
QStringList repairMarkers(const QStringList& englishFormsOfMarkedTexts);
// The three markers as written.
const QStringList& russianRepairMarkers();

struct Button {
    QString title;
    QString symbol;
    Tone tone = Tone::Tint;
    bool enabled = true;
    ShellAction action;
};

struct PaidDays {
    QString text;
    QString symbol;
    Tone tone = Tone::Green;
    QString sharedLine; // shown when not empty
    std::optional<Button> renew;
};

struct Box {
    enum Kind { Reserve, Home, DNSTunnel } kind;
    QString title;
    QString symbol;
    QStringList texts; // line breaks kept
};

struct Picker {
    QList<std::pair<qint64, QString>> entries; // id, title
    QList<ShellAction> choose;                 // for each entry, choosing it
    qint64 current = 0;
    bool enabled = true;
};

struct Sections {
    std::optional<Picker> subscriptions; // two or more eligible subscriptions
    QList<Button> actions;
    bool listShown = false; // the server list, else the server line
    bool listEnabled = true;
    QString serverLine;
    QString serverLineSymbol;
    std::optional<Button> reload; // symbol only; the title is its help
    bool progress = false;
    QList<Box> boxes;
    std::optional<QString> serverError;
    // Routing.
    QList<std::pair<VPNRoutingMode, QString>> modes;
    QList<ShellAction> chooseMode; // for each mode, choosing it
    VPNRoutingMode mode = VPNRoutingMode::smart;
    bool routingEnabled = true;
    bool selectiveOn = false;
    ShellAction flipSelective; // the switch's click
    QString selectiveSummary;
    Button pickServices;
};

struct Card {
    Button power; // title: its help text
    QString status;
    QString message;
    std::optional<PaidDays> paid;
    std::optional<Sections> sections; // with the activation row and the buttons; none: the offer
    QString activationText;
    QString activationSymbol;
    Tone activationTone = Tone::Orange;
    std::optional<Button> activate;
    Button connect;
    bool connectProgress = false;
    std::optional<Button> repair;
    std::optional<Button> offer; // with offerText
    QString offerText;
    QString footer; // empty without a selected subscription
    bool maintenance = false;
};

Card card(const Input& input);

} // namespace VPNCardRoutes
