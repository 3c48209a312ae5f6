#include "AdminShell.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace AdminShell {

Outcome run(const QString& script, bool asRoot, const QString& approver) {
    const QString shell = u"/bin/sh"_s;
    QProcess process;
    // The script's output says nothing the caller needs; a pipe nobody reads could fill and hang it.
    process.setStandardOutputFile(QProcess::nullDevice());
    if (asRoot)
        process.start(shell, {u"-c"_s, script});
    else
        process.start(approver, {shell, u"-c"_s, script});
    Outcome outcome;
    if (!process.waitForStarted(-1)) {
        outcome.startError = process.errorString();
        return outcome;
    }
    process.waitForFinished(-1);
    outcome.standardError = process.readAllStandardError();
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return outcome;
}

} // namespace AdminShell
