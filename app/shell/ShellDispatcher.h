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
    // The actions that need only the model: the VPN card's.
    static void performOnModel(VelmoraModel& model, const ShellAction& action);

private:
    Targets targets_;
};
