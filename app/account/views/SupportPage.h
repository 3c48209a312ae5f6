#pragma once

#include "AccountPage.h"
#include "SupportRoutes.h"

class FittedTextEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class RowListView;

// The cabinet's support page: the user's tickets and the new-ticket form, or one ticket's thread with
// its older pages on request and the reply field. The form and the reply are the store's; the page keeps
// nothing of its own.
class SupportPage final : public AccountPage {
    Q_OBJECT
public:
    explicit SupportPage(NativeAccountStore& store, QWidget* parent = nullptr);

    void present() override;

private:
    void buildList(QVBoxLayout& page);
    void buildThread(QVBoxLayout& page);
    QWidget* ticketRow();
    QWidget* messageCard();
    static void showTicket(QWidget& row, const SupportRoutes::Ticket& ticket);
    static void showMessage(QWidget& card, const SupportRoutes::Message& message);
    // Emits the action a control carries, as shown last.
    void choose(const AccountAction& action, QWidget* origin);

    NativeAccountStore& store_;
    SupportRoutes::Page shown_;
    // The store's list of messages the thread's cards were last made from.
    QList<NativeAccountStore::Item> cardsMadeFrom_;
    QLabel* title_ = nullptr;

    QWidget* list_ = nullptr;
    RowListView* tickets_ = nullptr;
    QLabel* formTitle_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* subject_ = nullptr;
    FittedTextEdit* message_ = nullptr;
    QPushButton* send_ = nullptr;

    QWidget* thread_ = nullptr;
    QLabel* header_ = nullptr;
    QPushButton* back_ = nullptr;
    RowListView* messages_ = nullptr;
    QWidget* olderRow_ = nullptr;
    QPushButton* older_ = nullptr;
    FittedTextEdit* reply_ = nullptr;
    QPushButton* replyButton_ = nullptr;
};
