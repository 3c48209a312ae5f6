/*
 * Wraps SingleInstance at a socket path derived from the configuration folder, so the static
 * hand-off and the listening object meet at one socket.
 */
#include "SecondLaunches.h"

#include "SingleInstance.h"

QStringList SecondLaunches::links(const QStringList& arguments) {
    QStringList found;
    // A plain word such as `open` parses as a valid relative URL, so the scheme test is what drops
    // it.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (const QUrl url(arguments[i], QUrl::StrictMode); url.isValid() && !url.scheme().isEmpty())
            found << arguments[i];
    return found;
}

bool SecondLaunches::handToRunning(const QString& configFolder, const QStringList& links) {
    return SingleInstance::handOff(SingleInstance::socketPathFor(configFolder), links);
}

SecondLaunches::SecondLaunches(const QString& configFolder, std::function<void(const QUrl&)> acceptLink,
                               std::function<void()> bringForward, QObject* parent)
    : QObject(parent)
    , instance_(new SingleInstance(SingleInstance::socketPathFor(configFolder), this)) {
    // Connected before listen() can be called, so the first link received already has its handler.
    connect(instance_, &SingleInstance::urlReceived, this, std::move(acceptLink));
    connect(instance_, &SingleInstance::activationRequested, this, std::move(bringForward));
}

SecondLaunches::~SecondLaunches() = default;

bool SecondLaunches::listen() {
    return instance_->listen();
}
