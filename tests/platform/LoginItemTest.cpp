// The autostart entry: what counts as enabled, and what the switch writes.
#include "LoginItem.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(LoginItem, EnabledWhilePresentAndNotHidden) {
    struct Case {
        const char* content; // nullptr: no entry
        bool enabled;
    };
    // Hidden=true counts even with spaces around the equals sign, but only in the main group: in
    // the last case it belongs to the action, so the entry stays enabled.
    const Case cases[] = {
        {nullptr, false},
        {"[Desktop Entry]\nType=Application\nExec=x\n", true},
        {"[Desktop Entry]\nHidden=true\nExec=x\n", false},
        {"[Desktop Entry]\nHidden = true\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "none");
        QTemporaryDir dir;
        const QString path = dir.filePath(u"autostart/velmorahub.desktop"_s);
        if (c.content) {
            QDir().mkpath(dir.filePath(u"autostart"_s));
            QFile entry(path);
            ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
            // Leaving this block destroys the QFile, which flushes the text to disk before
            // enabled() reads it.
            entry.write(c.content);
        }
        EXPECT_EQ(LoginItem(path, u"/opt/app"_s).enabled(), c.enabled);
    }
}

TEST(LoginItem, TheSwitchWritesAndRemovesTheEntry) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"autostart/velmorahub.desktop"_s);
    // The space, dollar sign and quotes give the Exec check below something to test: the path has
    // to come out quoted, with a backslash before the dollar and each inner quote.
    const LoginItem item(path, u"/opt/Velmora $Hub/\"bin\"/app"_s);
    // The autostart folder does not exist yet, so setEnabled(true) has to create it.
    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_TRUE(item.enabled());
    QFile entry(path);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray content = entry.readAll();
    EXPECT_TRUE(content.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(content.contains("\nExec=\"/opt/Velmora \\$Hub/\\\"bin\\\"/app\"\n"))
        << content.toStdString();
    EXPECT_TRUE(content.contains("\nType=Application\n"));
    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(item.setEnabled(false)) << "already off";
}
