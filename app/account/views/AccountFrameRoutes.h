#pragma once

#include "AccountAction.h"

#include <QList>
#include <QString>

class NativeAccountStore;
class VelmoraModel;

// What the cabinet's frame shows around its page and what its controls do, as plain values of the
// store's and the model's fields.
namespace AccountFrameRoutes {

struct Input {
    QString section;
    bool busy = false;
    QString note;
    QString accountName;
};

Input inputOf(const NativeAccountStore& store, const VelmoraModel& model);

// The pages, in the picker's order.
enum class Page { Account, Protect, Traffic, Support, Sessions };

struct Segment {
    QString key;
    QString title;
    AccountAction choose;
    friend bool operator==(const Segment&, const Segment&) = default;
};

struct Frame {
    QString title;
    QString accountName; // the model's, unchanged
    bool progress = false;
    QString refreshTitle;
    bool refreshEnabled = true;
    AccountAction refresh = AccountAction::of(AccountCall::Load);
    QString pickerName;
    QList<Segment> segments;
    qsizetype chosen = -1; // the segment shown as chosen; -1 for a key outside the table
    bool pickerEnabled = true;
    QString note; // a row only when not empty
    Page page = Page::Account;

    friend bool operator==(const Frame&, const Frame&) = default;
};

Frame frame(const Input& input);

} // namespace AccountFrameRoutes
