#pragma once

#include "ChatAction.h"
#include "ChatScreenRoutes.h"
#include "FeatureView.h"
#include "NativeChatStore.h"
#include "ViewDialog.h"

#include <memory>

class ChatMessengerPane;
class ChatTimeline;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class ViewPresence;

// The messenger and the social feed over the chat store of one account generation: the header, the tab
// bar, the note, and the feed's timeline or the messenger pane. On screen it marks the store visible and
// (with `autoLoad`) runs its first load, and it polls the open chat every 5 s; an own post waits for the
// user's confirmation before it is deleted.
class NativeChatView final : public FeatureView<NativeChatStore, ChatAction> {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds pollInterval{5};

    NativeChatView(NativeChatStore& store, const HubViewServices& services, bool autoLoad = true,
                   QWidget* parent = nullptr);
    // Over a store of its own, made with the services' chat services, which lives as long as the view.
    explicit NativeChatView(const HubViewServices& services, QWidget* parent = nullptr);
    ~NativeChatView() override;

    void present();

    ChatTimeline& timeline() const { return *timeline_; }
    ChatMessengerPane& messenger() const { return *messenger_; }

signals:
    void chosen(const QList<ChatAction>& actions, QWidget* origin);

private:
    // Builds the screen over the store the view draws.
    void build();
    void perform(const ChatAction& action);
    // Runs a store operation to its end; the view may go meanwhile.
    void run(QCoro::Task<> task);
    void appeared();
    void askDeletion();

    const bool autoLoad_;
    ChatScreenRoutes::Screen shown_;
    QProgressBar* progress_;
    QPushButton* refresh_;
    QList<QPushButton*> tabs_;
    QLabel* note_;
    QStackedWidget* content_;
    ChatTimeline* timeline_;
    ChatMessengerPane* messenger_;
    ViewDialog deletion_;
    // Last: it goes first, while the store still stands for the disappearance.
    std::unique_ptr<ViewPresence> presence_;
};
