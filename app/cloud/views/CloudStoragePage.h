#pragma once

#include "CloudStorageRoutes.h"

#include <QWidget>

class QLabel;
class QPushButton;
class RowListView;

// The cloud browser's storage page: the usage line, the folder sync's state and buttons, and the plans on
// offer. Draws `CloudStorageRoutes::page`; every button hands on the action it carries.
class CloudStoragePage final : public QWidget {
    Q_OBJECT
public:
    explicit CloudStoragePage(QWidget* parent = nullptr);

    void present(const CloudStorageRoutes::Page& page);

signals:
    void chosen(const QList<CloudAction>& actions, QWidget* origin);

private:
    QWidget* planRow();

    CloudStorageRoutes::Page shown_;
    QLabel* usage_;
    QLabel* syncStatus_;
    QList<QPushButton*> syncButtons_;
    RowListView* plans_;
};
