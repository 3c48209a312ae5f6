#pragma once

#include "AIServices.h"
#include "ChatServices.h"
#include "NativeCloudStore.h"

#include <optional>

class CloudSummary;
class CloudSync;
class Dialogs;
class FileChooser;
class Pasteboard;
class Scheduler;
class ShellDispatcher;
class UrlOpener;
class VelmoraModel;

// What the views of the hub's features talk to; the application passes its shared objects, tests their
// own. A view that makes its own store builds it with the same services as the feature cache's.
struct HubViewServices {
    VelmoraModel& model;
    Dialogs& dialogs;
    Scheduler& scheduler; // the polls that run while a view is shown
    Pasteboard& pasteboard;
    UrlOpener& urls;
    FileChooser& files;
    CloudSummary& cloud; // the cloud section the sidebar shares
    CloudSync& sync;     // the folder sync's state
    // What belongs to the shell: a tab, the cloud section, the sync buttons.
    ShellDispatcher& shell;
    CloudStoreServices cloudStore;
    std::optional<ChatServices> chat; // none: no chat store of a view's own
    AIServices ai;
};
