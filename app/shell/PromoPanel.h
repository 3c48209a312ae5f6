#pragma once

#include "PromoRoutes.h"

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class RowListView;
class VelmoraModel;

// The promo page's panel: the code field, its check, the ways to use a checked code and the invitation.
// Draws `PromoRoutes::panel`; writes the typed code into the model, every other control hands on the actions
// it carries.
class PromoPanel : public QWidget {
    Q_OBJECT
public:
    explicit PromoPanel(VelmoraModel& model, QWidget* parent = nullptr);

    void present();

signals:
    void chosen(const QList<ShellAction>& actions, QWidget* origin);

private:
    QWidget* choiceRow();
    static void showChoice(QWidget& row, const PromoRoutes::Choice& choice);
    // Hands on the choice of the shown row `row`, from `origin`.
    void pick(qsizetype row, QWidget* origin);
    // Hands on the action of the shown panel that `action` names, from `origin`.
    void choose(ShellAction PromoRoutes::Panel::*action, QWidget* origin);

    VelmoraModel& model_;
    PromoRoutes::Panel shown_;
    QWidget* signedOut_;
    QWidget* signedIn_;
    QLineEdit* code_;
    QPushButton* check_;
    QWidget* choices_;
    RowListView* choiceList_;
    QPushButton* redeem_;
    QProgressBar* progress_;
    QLabel* status_;
};
