#pragma once

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <functional>

class QWebChannel;
class QWebEnginePage;

// One message a page posted through `window.webkit.messageHandlers.<name>.postMessage(body)`.
struct ScriptMessage {
    QString name;
    QString originHost; // the host of the posting frame's origin: the page's main frame
    QJsonValue body;    // undefined when the page posted nothing that JSON can carry
};

// Gives a page the script message handlers that portal pages expect. Only the page's main frame gets
// them: the handlers live in the page's own script world and hand each message, as JSON text, to a
// script in an isolated world that alone holds the channel to the application, so frames of other
// origins can reach neither. Install handlers before the page's first load.
class PageBridge : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const ScriptMessage&)>;

    explicit PageBridge(QWebEnginePage& page);

    void addHandler(const QString& name, Handler handler);

    // Called by the isolated script with {"name": ..., "body": ...} as JSON text.
    Q_INVOKABLE void post(const QString& message);

private:
    void installScripts();

    QWebEnginePage& page_;
    QWebChannel* channel_ = nullptr;
    QHash<QString, Handler> handlers_;
};
