#include "DesktopFileChooser.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QStandardPaths>

QStringList DialogFileChooser::choose(bool multiple) {
    if (multiple)
        return QFileDialog::getOpenFileNames();
    const QString file = QFileDialog::getOpenFileName();
    return file.isEmpty() ? QStringList() : QStringList{file};
}

std::optional<QStringList> DialogFileChooser::chooseFiles() {
    // The static helpers return an empty list both for a cancel and for nothing chosen.
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QStringList> DialogFileChooser::chooseFilesOrFolders(const QString& confirm) {
    // The desktop's own chooser takes either files or folders; Qt's own dialog, with its views allowed
    // to select several rows and its confirm button taking the selection as it stands, takes both.
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    dialog.setLabelText(QFileDialog::Accept, confirm);
    QStringList chosen;
    const QList<QAbstractItemView*> views = dialog.findChildren<QAbstractItemView*>();
    for (QAbstractItemView* view : views) {
        if (qobject_cast<QFileSystemModel*>(view->model()))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        QObject::disconnect(buttons, &QDialogButtonBox::accepted, &dialog, nullptr);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
            for (QAbstractItemView* view : views) {
                auto* files = qobject_cast<QFileSystemModel*>(view->model());
                if (!files || !view->isVisible())
                    continue;
                for (const QModelIndex& row : view->selectionModel()->selectedRows())
                    chosen.append(files->filePath(row));
            }
            if (chosen.isEmpty()) // nothing marked: the folder on screen
                chosen.append(dialog.directory().absolutePath());
            static_cast<QDialog&>(dialog).done(QDialog::Accepted);
        });
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return chosen;
}

QString DialogFileChooser::saveFolder() {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The desktop's own dialog, given a folder that is not there, opens wherever it likes.
    if (downloads.isEmpty() || !QFileInfo(downloads).isDir())
        return QDir::homePath();
    return downloads;
}

std::optional<QString> DialogFileChooser::chooseSavePath(const QString& name) {
    const QString path = QFileDialog::getSaveFileName(nullptr, {}, QDir(saveFolder()).filePath(name));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> DialogFileChooser::chooseImage() {
    const QString path =
        QFileDialog::getOpenFileName(nullptr, {}, {}, QStringLiteral("*.jpg *.jpeg *.png *.webp"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
