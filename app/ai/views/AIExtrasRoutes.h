#pragma once

#include "AIAction.h"
#include "AIModelPicker.h"
#include "NativeAIExtrasStore.h"
#include "ViewDialog.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <map>
#include <optional>

// What the memory and purchase sections show and what their controls do, as plain values of the extras
// store's fields; and the two confirmations, deleting a memory and paying a confirmed price.
namespace AIExtrasRoutes {

struct Input {
    QString section;
    QString model;
    bool busy = false;
    QString note;
    QString draft;
    QList<NativeAIExtrasStore::Memory> memories;
    std::map<QString, QJsonObject> offers;
    qint64 payment = 0;
    QString paymentStatus;
    QString statusLabel;
    QString paymentDetails;
};

Input inputOf(const NativeAIExtrasStore& store);

using ModelOption = AIModelOption;

struct MemoryCard {
    qint64 id = 0;
    qsizetype index = 0; // its place in the list, which names it
    QString content;     // the user's words as the portal keeps them, unchanged
    QString toggleTitle;
    AIAction toggle;
    QString editTitle;
    AIAction edit;
    QString deleteTitle;
    AIAction askDelete;
    bool enabled = true; // the row of buttons
    friend bool operator==(const MemoryCard&, const MemoryCard&) = default;
};

// An offer's card; the section has one for each kind, shown while the store holds its price.
struct OfferCard {
    QString kind;
    bool shown = false;
    QString title;  // the portal's, unchanged
    QString amount; // "299 ₽", the same in every language
    QString chooseTitle;
    bool chooseEnabled = true;
    AIAction choose;
    friend bool operator==(const OfferCard&, const OfferCard&) = default;
};

struct PaymentCard {
    bool shown = false;
    QString title;   // the request's number and the status's label
    QString details; // the portal's, unchanged; a row only when not empty
    QString checkTitle;
    bool checkEnabled = true;
    AIAction check = AIAction::of(AICall::CheckPayment);
    friend bool operator==(const PaymentCard&, const PaymentCard&) = default;
};

struct Extras {
    QString title;
    bool progress = false;
    QString refreshTitle;
    bool refreshEnabled = true;
    AIAction refresh = AIAction::of(AICall::LoadExtras);
    QString modelLabel; // beside the picker, and what assistive tools call it
    QList<ModelOption> models;
    QString model; // the chosen key
    bool modelEnabled = true;
    QString note; // a row only when not empty

    bool memorySection = true; // otherwise the purchase section
    QString memoryHint;
    QString draftPlaceholder;
    QString addTitle;
    bool addEnabled = false;
    AIAction add = AIAction::of(AICall::AddMemory);
    QList<MemoryCard> memories;

    QList<OfferCard> offers; // "subscription", then "topup"
    PaymentCard payment;

    friend bool operator==(const Extras&, const Extras&) = default;
};

Extras extras(const Input& input);

// A confirmation as a plain value; none while the store holds nothing to confirm.
using Dialog = ActionDialog<AIAction>;

std::optional<Dialog> deletion(const std::optional<NativeAIExtrasStore::Memory>& memory);
std::optional<Dialog> payment(const std::optional<NativeAIExtrasStore::Quote>& quote);

} // namespace AIExtrasRoutes
