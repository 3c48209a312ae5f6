#pragma once

#include "CloudRows.h"
#include "FeatureAction.h"

#include <QJsonObject>
#include <QString>

// What a control of the cloud browser does, as a value; the browser's dispatcher performs it; the section and
// the folder sync's buttons belong to the shell.
enum class CloudCall {
    Shell,
    Load,          // the shared section, read when it runs
    Upload,        // `text`: the section shown at the press
    MakeFolder,    // `text`: the section shown at the press
    SetFolder,     // `text` becomes the store's open folder
    SetAlbum,      // `text` becomes the store's open album
    Open,          // `item` downloads into a preview
    Save,          // `item` downloads to where the user chooses
    Share,         // a link of `item` goes to the clipboard
    Mutate,        // `text`: the route, `body`, `section`: the section shown at the press
    Confirm,       // `item` waits for the deletion dialog
    EndConfirming, // the deletion dialog went away
    Copy,          // `text` goes to the clipboard
    Buy,           // `body`: the storage plan
};

struct CloudAction : FeatureAction<CloudCall> {
    QString text = {};
    QString section = {};
    QJsonObject body = {};
    CloudItem item = {};

    static CloudAction of(CloudCall kind, QString text = {}) {
        CloudAction action;
        action.kind = kind;
        action.text = std::move(text);
        return action;
    }
    static CloudAction ofItem(CloudCall kind, CloudItem item) {
        CloudAction action;
        action.kind = kind;
        action.item = std::move(item);
        return action;
    }
    static CloudAction mutate(QString route, QJsonObject body, QString section) {
        CloudAction action = of(CloudCall::Mutate, std::move(route));
        action.body = std::move(body);
        action.section = std::move(section);
        return action;
    }
    static CloudAction buy(QJsonObject plan) {
        CloudAction action;
        action.kind = CloudCall::Buy;
        action.body = std::move(plan);
        return action;
    }
    static CloudAction ofShell(ShellAction shellAction) {
        CloudAction action;
        action.shell = std::move(shellAction);
        return action;
    }

    friend bool operator==(const CloudAction&, const CloudAction&) = default;
};
