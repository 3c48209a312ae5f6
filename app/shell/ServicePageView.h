#pragma once

#include "ServicePageRoutes.h"
#include "Website.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class BrowserCache;
class QLabel;
class QFrame;

// A portal page in a tab: the heading over the page's cached web view, in a rounded outlined frame.
class ServicePageView final : public QWidget {
    Q_OBJECT
public:
    explicit ServicePageView(QWidget* parent = nullptr);

    // The same address keeps the page on screen as it is; another one shows that address's page.
    void present(const ServicePageRoutes::Page& page, const QUrl& url, BrowserCache& pages);

    Website* website() const { return website_; }

private:
    QLabel* title_;
    QLabel* subtitle_;
    QFrame* frame_;
    QPointer<Website> website_;
};
