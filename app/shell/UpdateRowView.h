#pragma once

#include "ShellAction.h"
#include "UpdateRowRoutes.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

// The home page's last row: version, problem report, the note and the update check.
class UpdateRowView final : public QWidget {
    Q_OBJECT
public:
    explicit UpdateRowView(QWidget* parent = nullptr);
    void present(const UpdateRowRoutes::Row& row);

signals:
    void chosen(const QList<ShellAction>& actions, QWidget* control);

private:
    QLabel* version_;
    QPushButton* report_;
};
