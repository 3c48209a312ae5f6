/*
 * Shows the chat store as a header, a tab bar, a note and one of two panes, and turns what the
 * user does into store calls. A control emits chosen with the actions held in shown_, dispatch
 * takes them, and perform maps each kind to a store operation. In the other direction, present
 * computes a new shown_ from the store and puts it on the widgets. Appearing on screen starts the
 * loading and the polling; disappearing marks the store as not visible. The store must be in place
 * before build runs, because the panes are created over it.
 */
#include "NativeChatView.h"

#include "ChatMessengerPane.h"
#include "ChatTimeline.h"
#include "FramePieces.h"
#include "Look.h"
#include "PanelPieces.h"
#include "Scheduler.h"
#include "Translation.h"
#include "VelmoraModel.h"
#include "ViewPresence.h"
#include "ViewRedraw.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace PanelPieces;

NativeChatView::NativeChatView(NativeChatStore& store, const HubViewServices& services, bool autoLoad,
                               QWidget* parent)
    : FeatureView(
          store, services, [this](const ChatAction& action, QWidget*) { perform(action); }, parent)
    , autoLoad_(autoLoad)
    , deletion_(*this, services.dialogs) {
    build();
}

NativeChatView::NativeChatView(const HubViewServices& services, QWidget* parent)
    : FeatureView(
          services, [this](const ChatAction& action, QWidget*) { perform(action); }, parent)
    , autoLoad_(true)
    , deletion_(*this, services.dialogs) {
    // The own store is adopted before build, which reads store() in its first line.
    adopt(std::make_unique<NativeChatStore>(services.model, *services.chat));
    build();
}

void NativeChatView::build() {
    NativeChatStore& store = this->store();
    setObjectName(u"chatView"_s);
    setAttribute(Qt::WA_StyledBackground);
    // The header, the tabs, both panes and the deletion dialog all emit this one signal, so every
    // choice reaches the store by the same path.
    connect(this, &NativeChatView::chosen, this, &NativeChatView::dispatch);

    auto* body = FramePieces::laidOut<QVBoxLayout>(*this, 14, 22);
    auto* header = new QHBoxLayout;
    QLabel* title = PanelPieces::title(u"chatTitle"_s, shown_.title, TextSize::Title);
    header->addWidget(title);
    header->addStretch(1);
    progress_ = spinner(u"chatProgress"_s);
    header->addWidget(progress_);
    refresh_ = button(u"chatRefresh"_s, L(u"Обновить"_s));
    connect(refresh_, &QPushButton::clicked, this, [this] { emit chosen({shown_.refresh}, refresh_); });
    header->addWidget(refresh_);
    body->addLayout(header);

    auto* tabBar = new QHBoxLayout;
    tabBar->setSpacing(8);
    // The tabs of an empty screen give the number, order and keys of the buttons. They are made
    // once; present later updates only their title, selection and enabled state.
    for (const ChatScreenRoutes::Tab& tab : ChatScreenRoutes::screen({}).tabs) {
        auto* button = new QPushButton(tab.title);
        button->setObjectName(u"chatTab_"_s + tab.key);
        button->setProperty("chatTab", true);
        button->setFlat(true);
        const qsizetype index = tabs_.size();
        // The click looks its action up by index in the current shown_ instead of keeping the one
        // from construction, so it follows the latest redraw. The bounds test covers a screen with
        // fewer tabs than buttons.
        connect(button, &QPushButton::clicked, this, [this, index, button] {
            if (index < shown_.tabs.size())
                emit chosen(shown_.tabs.at(index).choose, button);
        });
        tabBar->addWidget(button);
        tabs_.append(button);
    }
    tabBar->addStretch(1);
    body->addLayout(tabBar);

    note_ = modelText(u"chatNote"_s, TextSize::Callout, true);
    note_->setProperty("secondary", true);
    body->addWidget(note_);

    content_ = new QStackedWidget;
    content_->setObjectName(u"chatContent"_s);
    timeline_ = new ChatTimeline(store);
    messenger_ = new ChatMessengerPane(store);
    content_->addWidget(timeline_);
    content_->addWidget(messenger_);
    body->addWidget(content_, 1);
    connect(timeline_, &ChatTimeline::chosen, this, &NativeChatView::chosen);
    connect(messenger_, &ChatMessengerPane::chosen, this, &NativeChatView::chosen);

    new ViewRedraw(*this, [this] { present(); }, {&store});
    presence_ = std::make_unique<ViewPresence>(*this);
    connect(presence_.get(), &ViewPresence::appeared, this, &NativeChatView::appeared);
    connect(presence_.get(), &ViewPresence::disappeared, this, [this] {
        if (hasStore())
            this->store().setVisible(false);
    });
    // Fills the widgets at once from the store's present state, without waiting for a change.
    present();
}

NativeChatView::~NativeChatView() {
    // The presence reports the disappearance, and the panes go, while an own store still stands.
    presence_.reset();
    delete content_;
}

void NativeChatView::appeared() {
    if (!hasStore())
        return;
    // With autoLoad_ off, appearing neither marks the store visible nor loads; only the polling
    // below is set up.
    if (autoLoad_) {
        store().setVisible(true);
        run(store().start());
    }
    // Every 5 s while shown, with or without the first load: the store decides whether a chat is open.
    QPointer<NativeChatView> self(this);
    services().scheduler.every(pollInterval, presence_->context(), [self] {
        if (self && self->hasStore())
            self->run(self->store().poll());
    });
}

// The store, not the view, is the context of the completion callback, which is empty because
// results arrive through the store's state. Callers make sure there is a store first.
void NativeChatView::run(QCoro::Task<> task) {
    QCoro::connect(std::move(task), &store(), [] {});
}

// The meaning of an action's fields depends on its kind: number is a profile, thread or chat for
// some calls and a flag for Load, while row carries the post or file acted on. Operations that
// return a task go through run; the plain setters take effect before this returns.
void NativeChatView::perform(const ChatAction& action) {
    if (!hasStore())
        return;
    NativeChatStore& chat = store();
    switch (action.kind) {
    // Nothing in the store answers this kind, so it is accepted and ignored here.
    case ChatCall::Shell:
        break;
    case ChatCall::Start:
        run(chat.start());
        break;
    case ChatCall::Navigate:
        run(chat.navigate(action.text));
        break;
    case ChatCall::SetProfile:
        chat.profile.set(action.number);
        break;
    case ChatCall::Load:
        // Number 0 calls load(false), any other number load(true). The flag is copied into the
        // lambda because action is only a reference, which need not last as long as the task.
        run(chat.perform([&chat, more = action.number != 0] { return chat.load(more); }));
        break;
    case ChatCall::Publish:
        run(chat.publish());
        break;
    case ChatCall::Toggle:
        run(chat.action(action.row, action.text));
        break;
    case ChatCall::Follow:
        run(chat.follow());
        break;
    case ChatCall::OpenProfile:
        run(chat.openProfile(action.number));
        break;
    case ChatCall::OpenThread:
        run(chat.openThread(action.number));
        break;
    case ChatCall::Direct:
        run(chat.direct(action.number));
        break;
    case ChatCall::AskDeletion:
        // Deletes nothing: it only records the post. The next present sees the selection and asks
        // the user, and a separate Remove action does the deletion.
        chat.selectedForDeletion.set(action.row);
        break;
    case ChatCall::Remove:
        run(chat.remove(action.row));
        break;
    case ChatCall::ClearDeletion:
        chat.selectedForDeletion.set(std::nullopt);
        break;
    case ChatCall::Restore:
        run(chat.restore());
        break;
    case ChatCall::OpenChat:
        run(chat.openChat(action.number));
        break;
    case ChatCall::Attach:
        run(chat.attach());
        break;
    case ChatCall::Send:
        run(chat.send());
        break;
    case ChatCall::SaveFile:
        run(chat.saveFile(action.row.value));
        break;
    }
}

void NativeChatView::present() {
    if (!hasStore())
        return;
    NativeChatStore& chat = store();
    // The whole screen is worked out anew from the store, so the lines below only copy values to
    // widgets and keep no state of their own. The click handlers read this same shown_.
    shown_ = ChatScreenRoutes::screen(ChatScreenRoutes::inputOf(chat));
    FramePieces::setVisible(*progress_, shown_.progress);
    FramePieces::setEnabled(*refresh_, shown_.refreshEnabled);
    // Stops at the shorter of the two lists, so a screen with a different number of tabs cannot
    // index past either.
    for (qsizetype i = 0; i < tabs_.size() && i < shown_.tabs.size(); ++i) {
        const ChatScreenRoutes::Tab& tab = shown_.tabs.at(i);
        if (tabs_.at(i)->text() != tab.title)
            tabs_.at(i)->setText(tab.title);
        Look::setProperty(*tabs_.at(i), "selected", tab.selected);
        FramePieces::setEnabled(*tabs_.at(i), tab.enabled);
    }
    FramePieces::setText(*note_, shown_.note);
    FramePieces::setVisible(*note_, !shown_.note.isEmpty());
    // The cast gives both branches one type, as the two pane classes are unrelated to each other.
    content_->setCurrentWidget(shown_.messenger ? static_cast<QWidget*>(messenger_) : timeline_);
    // Only the pane in front is redrawn. The other one catches up when a later present brings it
    // forward.
    if (shown_.messenger)
        messenger_->present();
    else
        timeline_->present();
    // Comes after the redraw, so the screen behind the question is already current. It runs at
    // every present while a post is selected, until ClearDeletion or the store empties the
    // selection.
    if (chat.selectedForDeletion())
        askDeletion();
}

void NativeChatView::askDeletion() {
    // The first function reads the selection from the store when it is called, not when the
    // question is set up. The second sends the answer's actions through chosen, just like a click.
    deletion_.ask<QList<ChatAction>>(
        [this] { return ChatFeedRoutes::deletion(store().selectedForDeletion()); },
        [this](const QList<ChatAction>& actions) { emit chosen(actions, this); });
}
