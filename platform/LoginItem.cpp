/*
 * Turns the login start on by writing a small desktop entry and off by deleting it. Nothing is
 * cached: enabled reads the file afresh on each call, so a change made by another program shows
 * up. standard binds the object to the running executable and an entry in the user's autostart
 * folder.
 */
#include "LoginItem.h"

#include "AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A desktop entry's Exec argument: quoted, with the characters the format reserves escaped.
QString quotedArgument(const QString& argument) {
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

} // namespace

LoginItem::LoginItem(QString entryPath, QString program)
    : entryPath_(std::move(entryPath))
    , program_(std::move(program)) {}

LoginItem LoginItem::standard() {
    return LoginItem(standardPath(), QCoreApplication::applicationFilePath());
}

QString LoginItem::standardPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/velmorahub.desktop");
}

bool LoginItem::enabled() const {
    QFile entry(entryPath_);
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    // Hidden counts only inside the main group; the same key in another group is ignored. Spaces
    // around the equals sign are allowed, so "Hidden = true" gives false here.
    bool inMainGroup = false;
    for (const QByteArray& raw : entry.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            inMainGroup = line == "[Desktop Entry]";
        else if (inMainGroup && line.startsWith("Hidden") && line.mid(6).trimmed().startsWith('='))
            return line.mid(line.indexOf('=') + 1).trimmed() != "true";
    }
    // An entry without a Hidden key counts as enabled.
    return true;
}

bool LoginItem::setEnabled(bool on) const {
    // Turning off an entry that is already absent succeeds.
    if (!on)
        return !QFileInfo::exists(entryPath_) || QFile::remove(entryPath_);
    if (!QDir().mkpath(QFileInfo(entryPath_).absolutePath()))
        return false;
    const QString content = QStringLiteral("[Desktop Entry]\nType=Application\nName=VelmoraHub\nExec=") +
                            quotedArgument(program_) + QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    return AtomicFile::write(entryPath_, content.toUtf8(), 0644);
}
