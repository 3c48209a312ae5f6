#pragma once

#include "AIAction.h"

#include <QList>
#include <QString>

class NativeAIHubState;

// What the AI hub shows around its section and what its picker does, as plain values of the hub state.
namespace AIHubRoutes {

struct Input {
    QString section;
    bool extrasBusy = false;
};

Input inputOf(NativeAIHubState& hub);

struct Segment {
    QString key;
    QString title;
    AIAction choose;
    friend bool operator==(const Segment&, const Segment&) = default;
};

struct Hub {
    QString pickerName; // what assistive tools read
    QList<Segment> segments;
    QString chosen; // the hub's section as it stands; no segment is chosen for an unknown key
    bool pickerEnabled = true;
    // The section whose view stands below: "chat" for a key of no section.
    QString view;

    friend bool operator==(const Hub&, const Hub&) = default;
};

Hub hub(const Input& input);

} // namespace AIHubRoutes
