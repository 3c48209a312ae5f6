#pragma once

#include "AccountAction.h"
#include "AccountDialogRoutes.h"
#include "AccountFrameRoutes.h"
#include "FeatureView.h"
#include "NativeAccountStore.h"
#include "ViewDialog.h"

#include <QMap>
#include <functional>
#include <memory>

class AccountPage;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SectionPicker;
class ViewPresence;

// The account cabinet: a header, the section picker, the store's note and the page of the section,
// with the confirmations of ending a session and of paying. Each showing loads the section the rest of
// the window asked for; a change of section while shown loads it.
class NativeAccountView final : public FeatureView<NativeAccountStore, AccountAction> {
    Q_OBJECT
public:
    // Over an existing store: the window passes the feature cache's, loading on each showing.
    NativeAccountView(NativeAccountStore& store, const HubViewServices& services, bool autoLoad = true,
                      QWidget* parent = nullptr);
    // Over a store of its own, made from the model when the view is first shown.
    explicit NativeAccountView(const HubViewServices& services, QWidget* parent = nullptr);
    ~NativeAccountView() override;

signals:
    void chosen(const QList<AccountAction>& actions, QWidget* origin);

private:
    void build();
    void present();
    void appeared();
    // The page of `page`, made the first time it shows.
    AccountPage& page(AccountFrameRoutes::Page page);
    // Asks the confirmations the store holds.
    void confirm();

    const bool autoLoad_;
    AccountFrameRoutes::Frame shown_;
    // What the last redraw saw while shown: a change of either loads.
    QString seenSection_;
    QString seenModelSection_;
    QLabel* title_ = nullptr;
    QLabel* accountName_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* refresh_ = nullptr;
    SectionPicker* picker_ = nullptr;
    QLabel* note_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* pageStack_ = nullptr;
    QMap<AccountFrameRoutes::Page, AccountPage*> pages_;
    ViewDialog ending_;
    ViewDialog payment_;
    std::unique_ptr<ViewPresence> presence_; // last: it goes first
};
