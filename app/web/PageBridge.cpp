/*
 * Carries messages from a page's scripts to handlers in the application. A `postMessage` call
 * becomes JSON text in a DOM event, the relay script picks it up and sends it over the web
 * channel, and `post` finds the handler by name. The two script worlds have separate globals but
 * share the DOM, which is why an event can link them. Adding a handler rebuilds the page-side
 * script, while channel and relay are set up once.
 */
#include "PageBridge.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

using namespace Qt::StringLiterals;

namespace {

const QString handlersScriptName = u"velmora-message-handlers"_s;
const QString relayScriptName = u"velmora-message-relay"_s;
// The DOM event by which the page's world hands a message to the isolated world.
const QString relayEvent = u"velmora-script-message"_s;

QString channelLibrary() {
    QFile file(u":/qtwebchannel/qwebchannel.js"_s);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Document creation comes before the page's own scripts run, so the handlers are there from their
// first call.
QWebEngineScript mainFrameScript(const QString& name, const QString& source, quint32 world) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    return script;
}

// A collection accepts several scripts of one name, so without the removal the earlier handler
// list would run as well.
void replaceScript(QWebEngineScriptCollection& scripts, const QWebEngineScript& script) {
    for (const QWebEngineScript& old : scripts.find(script.name()))
        scripts.remove(old);
    scripts.insert(script);
}

} // namespace

PageBridge::PageBridge(QWebEnginePage& page)
    : QObject(&page)
    , page_(page) {}

void PageBridge::addHandler(const QString& name, Handler handler) {
    handlers_.insert(name, std::move(handler));
    installScripts();
}

void PageBridge::installScripts() {
    if (!channel_) {
        channel_ = new QWebChannel(this);
        // The relay looks the object up by this name in `channel.objects`, so the two must match.
        channel_->registerObject(u"velmoraBridge"_s, this);
        page_.setWebChannel(channel_, QWebEngineScript::ApplicationWorld);
        // The library goes in front because the relay needs `QWebChannel` in its own world. `arg`
        // applies to the literal alone, so percent signs in the library stay untouched. Messages
        // sent before the channel is connected wait in the queue and are then posted in order.
        const QString relay = channelLibrary() + uR"JS(
(() => {
    const queue = [];
    let bridge = null;
    document.addEventListener('%1', event => {
        if (typeof event.detail !== 'string') return;
        if (bridge) bridge.post(event.detail); else queue.push(event.detail);
    });
    new QWebChannel(qt.webChannelTransport, channel => {
        bridge = channel.objects.velmoraBridge;
        for (const message of queue.splice(0)) bridge.post(message);
    });
})();
)JS"_s.arg(relayEvent);
        replaceScript(page_.scripts(),
                      mainFrameScript(relayScriptName, relay, QWebEngineScript::ApplicationWorld));
    }
    const QString names = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(handlers_.keys())).toJson(QJsonDocument::Compact));
    // The names go in as a JSON array, such as ["vvpnNotify"]. A body that JSON cannot carry, such
    // as a cyclic object, makes `stringify` throw, and the message is dropped.
    const QString handlers = uR"JS(
(() => {
    const handlers = {};
    for (const name of %1) {
        handlers[name] = Object.freeze({ postMessage(body) {
            let text;
            try { text = JSON.stringify({ name, body }); } catch (e) { return; }
            document.dispatchEvent(new CustomEvent('%2', { detail: text }));
        } });
    }
    window.webkit = Object.freeze({ messageHandlers: Object.freeze(handlers) });
})();
)JS"_s.arg(names, relayEvent);
    replaceScript(page_.scripts(),
                  mainFrameScript(handlersScriptName, handlers, QWebEngineScript::MainWorld));
}

// Text that is not a JSON object gives an empty object and so an empty name; like an unknown name,
// it finds no handler and is ignored.
void PageBridge::post(const QString& message) {
    const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString name = object.value(u"name"_s).toString();
    const auto handler = handlers_.constFind(name);
    if (handler == handlers_.constEnd())
        return;
    (*handler)({name, page_.url().host(), object.value(u"body"_s)});
}
