#pragma once

#include "ShellAction.h"

#include <functional>

class CloudSummary;
class CloudSync;
class SoftwareUpdater;
class UrlOpener;
class VelmoraModel;

// Performs the actions of the window's and the tray's controls on the model and the cloud objects.
class ShellDispatcher {
public:
    struct Targets {
        VelmoraModel& model;
        CloudSync& sync;
        CloudSummary& cloud;
        SoftwareUpdater& updater;
        UrlOpener& urls;
        std::function<void()> showWindow;
        std::function<void()> quit;
    };

    explicit ShellDispatcher(Targets targets)
        : targets_(std::move(targets)) {}

    void perform(const ShellAction& action);

    // The actions of the sign-in, device and promo panels, which need the model only.
    static void performPanelAction(VelmoraModel& model, const ShellAction& action);

private:
    Targets targets_;
};
