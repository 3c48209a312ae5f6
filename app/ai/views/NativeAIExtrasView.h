#pragma once

#include "AIAction.h"
#include "AIExtrasRoutes.h"
#include "FeatureView.h"
#include "NativeAIExtrasStore.h"
#include "ViewDialog.h"
#include "ViewPresence.h"

#include <QList>
#include <functional>
#include <optional>

class FittedTextEdit;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class RowListView;

// The memory and purchase sections of the AI hub over the extras store: a header with the model picker
// and the store's note, then the memories of the chosen model with the field for a new one, or the two
// offers with the last payment, by the store's section; and the confirmations of deleting a memory and
// of paying. Each showing loads, and so does another model picked while shown. Draws
// `AIExtrasRoutes::extras`.
class NativeAIExtrasView final : public FeatureView<NativeAIExtrasStore, AIAction> {
    Q_OBJECT
public:
    NativeAIExtrasView(NativeAIExtrasStore& store, const HubViewServices& services,
                       QWidget* parent = nullptr);

    void present();

signals:
    void chosen(const QList<AIAction>& actions, QWidget* origin);

private:
    QWidget* header();
    QWidget* memorySection();
    QWidget* purchaseSection();
    QWidget* memoryCard();
    static void showMemoryCard(QWidget& frame, const AIExtrasRoutes::MemoryCard& card);
    // Hands on the action of the memory card `button` stands in now.
    void handOn(QPushButton* button, AIAction AIExtrasRoutes::MemoryCard::*action);
    QWidget* offerCard(qsizetype index);
    void showPurchases();
    // Asks the confirmations the store holds.
    void confirm();

    AIExtrasRoutes::Extras shown_;
    QString seenModel_; // the model when the view appeared or last saw it change
    QLabel* title_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QLabel* modelLabel_ = nullptr;
    QComboBox* models_ = nullptr;
    QLabel* note_ = nullptr;
    QWidget* memories_ = nullptr;
    QLabel* hint_ = nullptr;
    FittedTextEdit* draft_ = nullptr;
    QPushButton* add_ = nullptr;
    RowListView* memoryCards_ = nullptr;
    QWidget* purchases_ = nullptr;
    QList<QWidget*> offers_; // "subscription", then "topup"
    QWidget* paymentCard_ = nullptr;
    ViewDialog deletion_;
    ViewDialog payment_;
    ViewPresence presence_{*this}; // last: it goes first
};
