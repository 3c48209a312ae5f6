#pragma once

#include "ShellAction.h"

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class VelmoraModel;

// What the update check window shows, from the model's update fields.
struct UpdateCheckView {
    QString status;
    bool downloadShown = false; // a newer version is announced
    bool downloadEnabled = false;
    bool progressShown = false;
    QString error;
    ShellAction download;

    friend bool operator==(const UpdateCheckView&, const UpdateCheckView&) = default;
};

UpdateCheckView updateCheckView(const QString& status, const QString& notice, bool isUpdating,
                                const QString& error);

// The small window of a check the user asked for: its outcome, and the download of a newer version
// with its progress and error.
class UpdateCheckWindow : public QWidget {
    Q_OBJECT
public:
    explicit UpdateCheckWindow(VelmoraModel& model, QWidget* parent = nullptr);

    void present();

signals:
    // "Скачать обновление": its action.
    void chosen(const QList<ShellAction>& actions, QWidget* origin);

private:
    VelmoraModel& model_;
    QLabel* status_;
    QPushButton* download_;
    QProgressBar* progress_;
    QLabel* error_;
};
