#pragma once

#include "AIAction.h"
#include "AIChatRoutes.h"
#include "FeatureView.h"
#include "NativeAIStore.h"
#include "ViewDialog.h"
#include "ViewPresence.h"

class FittedTextEdit;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class RowListView;

// The AI chat: on the left the model, the chats of that model and the requests left, on the right the
// open chat's messages over the composer. Draws `AIChatRoutes::chat` of its store; each showing reloads
// the chat list.
class NativeAIView final : public FeatureView<NativeAIStore, AIAction> {
    Q_OBJECT
public:
    static constexpr int columnWidth = 230;

    NativeAIView(NativeAIStore& store, const HubViewServices& services, QWidget* parent = nullptr);
    // Over a chat store of its own for the window's account, made with the view and gone with it.
    explicit NativeAIView(const HubViewServices& services, QWidget* parent = nullptr);

    void present();

signals:
    void chosen(const QList<AIAction>& actions, QWidget* origin);

private:
    static Call callOf(NativeAIView& view);
    void build();
    QWidget* leftColumn();
    QWidget* rightColumn();
    QWidget* chatRow();
    static void showChatRow(QWidget& widget, const AIChatRoutes::ChatRow& row);
    static QWidget* messageRow();
    static void showMessage(QWidget& widget, const AIChatRoutes::MessageRow& row);
    void openMenu(qsizetype row, const QPoint& at);

    AIChatRoutes::Chat shown_;
    QList<NativeAIStore::Message> seenMessages_; // the store's list the rows were drawn from
    QList<AIChatRoutes::MessageRow> presentedMessages_;
    QString seenModel_; // the model when the view appeared or last saw it change
    QLabel* title_ = nullptr;
    QComboBox* models_ = nullptr;
    QPushButton* newChat_ = nullptr;
    RowListView* chats_ = nullptr;
    QMenu* menu_ = nullptr;
    QLabel* balance_ = nullptr;
    QPushButton* reload_ = nullptr;
    RowListView* messages_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QLabel* note_ = nullptr;
    FittedTextEdit* draft_ = nullptr;
    QPushButton* send_ = nullptr;
    ViewDialog deletion_;
    ViewPresence presence_{*this}; // last: it goes first
};
