#include "SyncFolderIcon.h"

#include "CloudSync.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QStyle>
#include <QUrl>

QImage SyncFolderIcon::draw() {
    constexpr int side = 512;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QIcon folder =
        QIcon::fromTheme(QStringLiteral("folder"), QApplication::style()->standardIcon(QStyle::SP_DirIcon));
    // Scaled to the whole square: an icon without a large size would otherwise sit small in the middle.
    painter.drawPixmap(image.rect(), folder.pixmap(QSize(side, side)));
    QFont font = painter.font();
    font.setPixelSize(190);
    painter.setFont(font);
    // The cloud's baseline 120 up from the bottom edge, 150 in from the left.
    painter.drawText(QPointF(150, side - 120), QStringLiteral("\u2601\uFE0F"));
    return image;
}

void SyncFolderIcon::apply(const QString& folder) {
    const QString icon = CloudSync::dataFolder() + QStringLiteral("/folder-icon.png");
    if (!QDir().mkpath(CloudSync::dataFolder()) || !draw().save(icon, "PNG"))
        return;
    QProcess gio;
    gio.setProgram(QStringLiteral("gio"));
    gio.setArguments({QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("string"), folder,
                      QStringLiteral("metadata::custom-icon"),
                      QUrl::fromLocalFile(icon).toString(QUrl::FullyEncoded)});
    // Where the desktop keeps no such metadata, gio says so: nothing to show the user.
    gio.setStandardOutputFile(QProcess::nullDevice());
    gio.setStandardErrorFile(QProcess::nullDevice());
    gio.startDetached();
}
