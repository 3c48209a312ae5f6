#pragma once

#include <QTemporaryDir>

// A temporary folder for a test that runs the browser engine. The engine goes on writing into a
// profile's folder for a while after the profile is deleted (its cache index, its network state), so a
// folder removed with its test comes back. These folders lie in one folder of the process, which goes
// when the process ends, after the engine has shut down.
class WebTestFolder : public QTemporaryDir {
public:
    WebTestFolder()
        : QTemporaryDir(root() + QStringLiteral("/XXXXXX")) {}

private:
    static QString root() {
        static QTemporaryDir folder;
        return folder.path();
    }
};
