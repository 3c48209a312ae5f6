#pragma once

#include "ShellAction.h"

#include <QList>
#include <functional>

class CloudSummary;
class CloudSync;
class FileChooser;
class QWidget;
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
        FileChooser& files;
        std::function<void()> showWindow;
        std::function<void()> quit;
        // The cloud web app's bridge: records the section and has an open page of the app switch to it.
        std::function<void(const QString& section)> openCloudSection;
    };

    explicit ShellDispatcher(Targets targets)
        : targets_(std::move(targets)) {}

    // `control` is where a pop-up menu stands; none for actions that show nothing there.
    void perform(const ShellAction& action, QWidget* control = nullptr);
    void perform(const QList<ShellAction>& actions, QWidget* control = nullptr);

    // The actions that need the model only: the VPN card's and the sign-in, device and promo panels'.
    static void performOnModel(VelmoraModel& model, const ShellAction& action);

private:
    // Files and folders the user picks, in the dialog's order, for the cloud's upload queue.
    void upload();

    Targets targets_;
};
