#pragma once

#include "CloudCardRoutes.h"

#include <QList>
#include <QWidget>

class ElidedButton;
class QLabel;
class QProgressBar;
class QPushButton;

// The cloud card's content: title, figures or teaser, the folder's state and the four actions. It only
// draws what it is given and reports the chosen actions.
class CloudCardView final : public QWidget {
    Q_OBJECT
public:
    explicit CloudCardView(QWidget* parent = nullptr);
    void present(const CloudCardRoutes::Card& card);

signals:
    void chosen(const QList<ShellAction>& actions, QWidget* control);

private:
    CloudCardRoutes::Card shown_;
    QLabel* teaser_;
    QWidget* figures_;
    QLabel* usage_;
    QProgressBar* bar_;
    QLabel* files_;
    QLabel* folderSymbol_;
    QLabel* folderText_;
    QPushButton* open_;
    ElidedButton* upload_;
    ElidedButton* folder_;
};
