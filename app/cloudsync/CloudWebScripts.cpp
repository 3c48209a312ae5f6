/*
 * Builds JavaScript source as strings and runs none of it. The bridge script creates the object
 * the page calls, syncPush later fills that object's sync member, and toast and tab pass their
 * text through literal so that quotes or line breaks in it cannot end the string early.
 */
#include "CloudWebScripts.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace CloudWebScripts {

// The version goes between single quotes unescaped, so it must hold no quote or backslash. A call
// of syncAction('pause') posts "sync:pause", the text CloudWeb::didReceive compares with.
QString bridge(const QString& version) {
    const QString post = u"window.webkit.messageHandlers.vcApp.postMessage("_s;
    return u"window.VelmoraApp={version:function(){return 'VelmoraHub "_s + version + u"'},"_s +
           u"checkUpdate:function(){"_s + post + u"'update')},"_s + u"sync:null,"_s +
           u"syncAction:function(a){"_s + post + u"'sync:'+a)},"_s + u"copy:function(t){"_s + post +
           u"'copy:'+t)},"_s + u"share:function(u,n){"_s + post + u"'share:'+u)}};"_s;
}

QString hubClass() {
    return u"document.documentElement.classList.add('hub')"_s;
}

// The observer disconnects before calling f, so the script runs once however many nodes follow.
QString onRootElement(const QString& script) {
    return u"(function(){var f=function(){"_s + script +
           u"};if(document.documentElement){f();return}new MutationObserver(function(m,o){"_s +
           u"if(document.documentElement){o.disconnect();f()}}).observe(document,{childList:true})})()"_s;
}

// Both guards let the script pass quietly on a page without the bridge or without an onVcSync
// function.
QString syncPush(const QJsonObject& state) {
    const QString json = QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
    return u"if(window.VelmoraApp){VelmoraApp.sync="_s + json + u";window.onVcSync&&onVcSync()}"_s;
}

QString literal(const QString& text) {
    // The serializer quotes a one-element array; the brackets around the string are all that is cut.
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    // The text a"b is serialized as ["a\"b"] and comes out as "a\"b", its own quotes included.
    return array.mid(1, array.size() - 2);
}

QString toast(const QString& text) {
    return u"(function(){var e=document.createElement('div');e.textContent="_s + literal(text) +
           u";e.style.cssText='position:fixed;left:50%;bottom:90px;transform:translateX(-50%);"_s +
           u"background:rgba(20,20,30,.92);color:#fff;padding:10px 16px;border-radius:12px;z-index:99999;"_s +
           u"font:14px system-ui,sans-serif';document.body.appendChild(e);"_s +
           u"setTimeout(function(){e.remove()},2600)})()"_s;
}

QString tab(const QString& section) {
    // Callers pass fixed section names; the literal keeps any other text a string all the same.
    return u"window.vcHubTab&&vcHubTab("_s + literal(section) + u")"_s;
}

} // namespace CloudWebScripts
