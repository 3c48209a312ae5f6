#pragma once

#include <QUrl>

class HubWebView;

// Where the cloud web app's bridge joins the web hub. The hub asks it about every new view; the bridge
// adds its own scripts and message handler ("vcApp") before the first load, then takes over the view's
// navigation and permissions, so cloud pages get no retries and no chat permissions from the hub.
class CloudWebHook {
public:
    virtual ~CloudWebHook() = default;
    virtual bool isCloud(const QUrl& url) const = 0;
    virtual void configure(HubWebView& view) = 0;
    virtual void attach(HubWebView& view) = 0;
};
