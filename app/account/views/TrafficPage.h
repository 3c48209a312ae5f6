#pragma once

#include "AccountPage.h"
#include "TrafficRoutes.h"

class RowListView;

// The traffic page: a card per subscription with its traffic today, this week and this month. Draws
// `TrafficRoutes::cards`.
class TrafficPage final : public AccountPage {
public:
    explicit TrafficPage(NativeAccountStore& store, QWidget* parent = nullptr);

    void present() override;

private:
    static QWidget* card();
    static void showCard(QWidget& frame, const TrafficRoutes::Card& card);

    const NativeAccountStore& store_;
    RowListView* cards_;
};
