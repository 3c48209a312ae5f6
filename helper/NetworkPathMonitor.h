#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <thread>

// Watches the system's network path through a routing netlink socket on its own thread ("vvpn.path")
// and hands each path text, such as "satisfied/wifi+other", to the handler. The first text is handed
// over by start(), on the calling thread; the later ones on the monitor's thread.
class NetworkPathMonitor {
public:
    explicit NetworkPathMonitor(std::function<void(const QString&)> onPath);
    ~NetworkPathMonitor();
    NetworkPathMonitor(const NetworkPathMonitor&) = delete;
    NetworkPathMonitor& operator=(const NetworkPathMonitor&) = delete;

    // False when the netlink socket cannot be opened; the helper then serves without path lines.
    bool start();

    // "satisfied" or "unsatisfied", "/", and the kinds of the interfaces in use joined with "+", in the
    // order wifi, ethernet, cellular, other.
    static QString pathText(bool satisfied, const QStringList& kinds);
    // The path text of the system now.
    static QString currentPath();

private:
    void run();

    std::function<void(const QString&)> onPath_;
    int netlink_ = -1;
    int wake_ = -1;
    std::thread thread_;
};
