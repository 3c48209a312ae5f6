#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>

class SingleInstance;

// One running application per configuration folder. A later start hands its login links to the running
// one and ends; the running one takes each link as it takes its own launch link, then brings its window
// forward, also when the later start brought no link.
class SecondLaunches : public QObject {
    Q_OBJECT
public:
    // The addresses among the program's arguments (the first is the program itself).
    static QStringList links(const QStringList& arguments);

    // Hands `links` to the instance of `configFolder`; true when one took them, and this start ends.
    static bool handToRunning(const QString& configFolder, const QStringList& links);

    SecondLaunches(const QString& configFolder, std::function<void(const QUrl&)> acceptLink,
                   std::function<void()> bringForward, QObject* parent = nullptr);
    ~SecondLaunches() override;

    // Becomes the running instance; false when another answers at the same socket.
    bool listen();

private:
    SingleInstance* instance_;
};
