#pragma once

#include <QByteArray>
#include <QString>

// Runs a shell script as root: directly when this process already is root, otherwise through the
// approver (pkexec), which asks an administrator and then runs the same script. Blocking: the wait
// includes the time the user takes to answer; never call it on the main thread.
namespace AdminShell {

struct Outcome {
    QString startError;       // why the program could not be started; empty when it ran
    int exitCode = -1;        // the script's exit status (or the approver's, when refused)
    QByteArray standardError; // read to its end
};

inline constexpr char defaultApprover[] = "/usr/bin/pkexec";

Outcome run(const QString& script, bool asRoot,
            const QString& approver = QString::fromLatin1(defaultApprover));

} // namespace AdminShell
