#include "DesktopFileChooser.h"

#include <QDir>
#include <QFileDialog>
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

std::optional<QString> DialogFileChooser::chooseSavePath(const QString& name) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString path = QFileDialog::getSaveFileName(nullptr, {}, QDir(folder).filePath(name));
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
