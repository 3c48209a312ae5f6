#pragma once

#include "AIAction.h"
#include "AIMediaRoutes.h"
#include "FeatureView.h"
#include "NativeAIMediaStore.h"
#include "ViewDialog.h"
#include "ViewPresence.h"

#include <QList>

class FittedTextEdit;
class PreviewOpener;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class RowListView;

// The image or the video section of the AI hub over its media store: the header with the balance, the
// composer, the packs to buy, and the recent results as a grid of cards, each asking for its thumbnail as
// it comes into view. Each showing loads, and while shown a result still being made is looked for again
// every 15 s. The preview of a result opens in a sheet; any close of it, and leaving the section, deletes
// its file. Draws `AIMediaRoutes::media`.
class NativeAIMediaView final : public FeatureView<NativeAIMediaStore, AIAction> {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds waitingPoll{15};

    NativeAIMediaView(NativeAIMediaStore& store, const HubViewServices& services, QWidget* parent = nullptr);

    void present();
    PreviewOpener& previewOpener() const { return *opener_; }

signals:
    void chosen(const QList<AIAction>& actions, QWidget* origin);

private:
    QWidget* header();
    QWidget* composer();
    QWidget* card();
    static void showCard(QWidget& frame, const AIMediaRoutes::Card& card);
    void handOn(QPushButton* button, AIAction AIMediaRoutes::Card::*action);
    QWidget* packButton();
    static void showPack(QWidget& row, const AIMediaRoutes::PackButton& pack);
    void showPacks();
    void confirm();

    AIMediaRoutes::Media shown_;
    QLabel* title_ = nullptr;
    QLabel* balance_ = nullptr;
    QPushButton* refresh_ = nullptr;
    FittedTextEdit* prompt_ = nullptr;
    QWidget* pickerRow_ = nullptr;
    QLabel* pickerLabel_ = nullptr;
    QComboBox* picker_ = nullptr;
    QPushButton* photo_ = nullptr;
    QPushButton* removePhoto_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* generate_ = nullptr;
    QLabel* note_ = nullptr;
    RowListView* packs_ = nullptr;
    RowListView* grid_ = nullptr;
    PreviewOpener* opener_ = nullptr;
    ViewDialog purchase_;
    ViewPresence presence_{*this}; // last: it goes first
};
