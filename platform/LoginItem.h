#pragma once

#include <QString>

// The application started when the user logs in to the desktop: an autostart entry in the user's
// configuration folder, enabled while present and not marked hidden.
class LoginItem {
public:
    // `program`: the executable the entry starts.
    LoginItem(QString entryPath, QString program);
    // This user's entry for this executable.
    static LoginItem standard();
    static QString standardPath();

    bool enabled() const;
    // False when the entry could not be written or removed.
    bool setEnabled(bool on) const;

private:
    QString entryPath_;
    QString program_;
};
