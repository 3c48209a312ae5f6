/*
 * Copies the values computed by LoginBannerRoutes into a text and two buttons, and shows or hides
 * the whole widget by them. A redraw on the store is given present(); clicks emit the last
 * computed actions through chosen(), which leads to dispatch() and AccountCalls::perform.
 */
#include "NativeLoginBanner.h"

#include "AccountCalls.h"
#include "FramePieces.h"
#include "PanelPieces.h"
#include "ViewRedraw.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

NativeLoginBanner::NativeLoginBanner(NativeAccountStore& store, const HubViewServices& services,
                                     QWidget* parent)
    : FeatureView(
          store, services,
          [this](const AccountAction& action, QWidget*) {
              // Store and model are fetched when an action arrives: the base class that holds them
              // is still being constructed when this lambda is made.
              AccountCalls::perform(this->store(), this->services().model, action);
          },
          parent) {
    setObjectName(u"loginBanner"_s);
    setAttribute(Qt::WA_StyledBackground);
    connect(this, &NativeLoginBanner::chosen, this, &NativeLoginBanner::dispatch);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    text_ = PanelPieces::modelText(u"loginBannerText"_s, PanelPieces::TextSize::Subheadline, true);
    row->addWidget(text_, 1);
    check_ = PanelPieces::button(u"loginBannerCheck"_s, {});
    // `check` is already a list and goes out as it is, while `read` is a single action that has to
    // be wrapped.
    connect(check_, &QPushButton::clicked, this, [this] { emit chosen(shown_.check, check_); });
    row->addWidget(check_);
    read_ = PanelPieces::button(u"loginBannerRead"_s, {});
    connect(read_, &QPushButton::clicked, this, [this] { emit chosen({shown_.read}, read_); });
    row->addWidget(read_);

    // Drawn once it stands in its place: a widget shown without a parent would be a window of its own.
    hide();
    (new ViewRedraw(*this, [this] { present(); }, {&store}))->schedule();
}

void NativeLoginBanner::present() {
    shown_ = LoginBannerRoutes::banner(LoginBannerRoutes::inputOf(store()));
    // The constructor's hide() holds until the scheduled drawing gets here; after that each redraw
    // decides anew.
    setVisible(shown_.shown);
    FramePieces::setText(*text_, shown_.text);
    check_->setText(shown_.checkTitle);
    read_->setText(shown_.readTitle);
    read_->setEnabled(shown_.readEnabled);
}
