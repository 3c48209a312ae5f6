/*
 * Shows the outcome of an update check and offers the download. A plain view value is derived from
 * four model fields, and present() copies it to the widgets at construction and again whenever the
 * model changes. A click on the download button emits the view's action and starts nothing itself.
 */
#include "UpdateCheckWindow.h"

#include "FramePieces.h"
#include "Translation.h"
#include "VelmoraModel.h"
#include "ViewRedraw.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The two flags for the download are independent: during an update with a notice set, the button
// stays visible but disabled, and the progress bar shows beside it.
UpdateCheckView updateCheckView(const QString& status, const QString& notice, bool isUpdating,
                                const QString& error) {
    UpdateCheckView view;
    // An empty status means a check is still running. SettingsUpdater clears the field before each
    // check, which brings this line back.
    view.status = status.isEmpty() ? L(u"Проверяем обновления…"_s) : status;
    view.downloadShown = !notice.isEmpty();
    view.downloadEnabled = !isUpdating;
    view.progressShown = isUpdating;
    view.error = error;
    view.download = ShellAction{ShellAction::DownloadUpdate, {}};
    return view;
}

UpdateCheckWindow::UpdateCheckWindow(VelmoraModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , model_(model)
    , status_(FramePieces::plainLabel(u"updateCheckStatus"_s))
    , download_(new QPushButton(L(u"Скачать обновление"_s)))
    , progress_(new QProgressBar)
    , error_(FramePieces::plainLabel(u"updateError"_s)) {
    setObjectName(u"updateCheckWindow"_s);
    setWindowTitle(L(u"Обновление VelmoraHub"_s));
    setMinimumWidth(360);
    download_->setObjectName(u"downloadUpdate"_s);
    progress_->setObjectName(u"updateProgress"_s);
    // A range of 0 to 0 makes the bar a busy indicator, as no percentage is known here.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    error_->setProperty("failure", true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->addWidget(status_);
    layout->addWidget(progress_);
    layout->addWidget(error_);
    layout->addWidget(download_, 0, Qt::AlignRight);
    // The view is derived again at the click, so the action comes from the model's state at that
    // moment.
    connect(download_, &QPushButton::clicked, this, [this] {
        emit chosen({updateCheckView(model_.updateCheckStatus(), model_.updateNotice(), model_.isUpdating(),
                                     model_.updateError())
                         .download},
                    download_);
    });
    new ViewRedraw(*this, [this] { present(); }, {&model_});
    present();
}

void UpdateCheckWindow::present() {
    const UpdateCheckView view = updateCheckView(model_.updateCheckStatus(), model_.updateNotice(),
                                                 model_.isUpdating(), model_.updateError());
    FramePieces::setText(*status_, view.status);
    FramePieces::setVisible(*download_, view.downloadShown);
    FramePieces::setEnabled(*download_, view.downloadEnabled);
    FramePieces::setVisible(*progress_, view.progressShown);
    FramePieces::setText(*error_, view.error);
    // Hidden when empty, so that no blank line is left in the layout.
    FramePieces::setVisible(*error_, !view.error.isEmpty());
    // Wrapped lines come and go with the texts: the window never gets shorter than they need at its
    // narrowest, which the layout alone does not keep up with.
    layout()->activate();
    // At the minimum width of 360 the texts wrap into the most lines, so the height needed there
    // is enough for wider windows too.
    setMinimumHeight(layout()->totalHeightForWidth(minimumWidth()));
}
