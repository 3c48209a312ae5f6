#pragma once

#include <functional>

class MainWindow;
class UrlOpener;
class VelmoraModel;

// What a caller of the application's whole start (the end-to-end test, the start-up probe) sees of it.
struct AppStart {
    // Once, at the main window's first paint, before the start's own work there (web engine, links).
    std::function<void(VelmoraModel&, MainWindow&)> firstPainted;
    // Where the addresses the application hands to the desktop go instead (the browser's pages); none for
    // the desktop's own handlers.
    UrlOpener* urls = nullptr;
};

// The application from its command line to the end of its event loop: the same code whoever calls it.
int runVelmoraHub(int argc, char** argv, const AppStart& start = {});
