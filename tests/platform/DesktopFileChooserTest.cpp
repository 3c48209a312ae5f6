// The desktop's save dialog: the folder it opens in and the name it proposes.
#include "DesktopFileChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Each case writes its own user-dirs.dirs under a temporary HOME and XDG_CONFIG_HOME, then checks
// both the folder chosen and the path a real dialog proposes in it.
TEST(DialogFileChooserTest, TheSaveDialogOpensInTheDownloadFolderOrElseAtHome) {
    QTemporaryDir root;
    const QString home = root.filePath(u"home"_s);
    const QString config = root.filePath(u"config"_s);
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(config));
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // A failed ASSERT returns from the test early, so a guard puts the variables back on that path
    // as well.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    struct Case {
        const char* what;
        QString downloads; // as the user's folder settings name it
        bool made;
        QString opens;
    };
    const Case cases[] = {
        {"the usual folder", u"$HOME/Downloads"_s, true, home + u"/Downloads"_s},
        {"the usual folder, missing", u"$HOME/Downloads"_s, false, home},
        {"a folder elsewhere, missing", root.filePath(u"gone/Downloads"_s), false, home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile settings(config + u"/user-dirs.dirs"_s);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("XDG_DOWNLOAD_DIR=\"" + c.downloads.toUtf8() + "\"\n");
        settings.close();
        const QString downloads = QString(c.downloads).replace(u"$HOME"_s, home);
        // The order of the cases matters: the second removes the Downloads folder the first one
        // made. Removing a folder that does not exist also succeeds, as in the third.
        ASSERT_TRUE(c.made ? QDir().mkpath(downloads) : QDir(downloads).removeRecursively());
        EXPECT_EQ(DialogFileChooser::saveFolder(), c.opens);
        QStringList proposed;
        QTimer answer;
        // The dialog blocks in its own event loop, so a repeating timer answers from inside it,
        // polling until the dialog is the active modal widget.
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                // The proposal is read before the dialog is rejected, and the rejection makes
                // chooseSavePath return nullopt.
                proposed = dialog->selectedFiles();
                dialog->reject();
            }
        });
        answer.start();
        DialogFileChooser chooser;
        EXPECT_EQ(chooser.chooseSavePath(u"a.txt"_s), std::nullopt);
        EXPECT_EQ(proposed, QStringList{QDir(c.opens).filePath(u"a.txt"_s)});
    }
}
