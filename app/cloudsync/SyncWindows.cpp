// The engine's operations that open windows or fill menus.
#include "CloudSync.h"
#include "IsolatedName.h"
#include "SyncChooser.h"
#include "Translation.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>

void CloudSync::chooseFolders() {
    if (fullRemote().isEmpty() && enabled())
        kick(); // so that the next opening has a tree to show
    SyncChooser::show(*this);
}

// Asks for the place in a modal dialog and hands it to moveFolderTo(). What is passed on is the
// picked place itself; the title tells the user that the cloud folder appears inside it.
// Cancelling changes nothing.
void CloudSync::moveFolder() {
    QFileDialog dialog;
    dialog.setObjectName(QStringLiteral("syncFolderPlace"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setWindowTitle(L(QStringLiteral(
        "Где хранить папку Velmora Cloud? Внутри выбранного места появится папка «Velmora Cloud».")));
    dialog.setLabelText(QFileDialog::Accept, L(QStringLiteral("Выбрать")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    moveFolderTo(dialog.selectedFiles().constFirst());
}

// Appends to the menu and does not clear it, so a second call on the same menu doubles its items.
// With the sync off, only the switch and the login item are added.
void CloudSync::fill(QMenu& menu) {
    const auto add = [&](const QString& title, void (CloudSync::*action)(),
                         std::optional<bool> checked = {}) {
        QAction* item = menu.addAction(title);
        QObject::connect(item, &QAction::triggered, this, action);
        // No value makes a plain item, while false makes a checkable one without a tick.
        // setChecked() does not emit triggered(), so showing the state does not run the action.
        if (checked) {
            item->setCheckable(true);
            item->setChecked(*checked);
        }
    };
    const bool on = enabled();
    add(L(QStringLiteral("Синхронизировать папку на компьютере")), &CloudSync::toggle, on);
    if (on) {
        // cleanPath() resolves the path first, so a folder given as "/a/b/../c/" is shown as "c".
        add(L(QStringLiteral("Открыть папку «")) + isolatedName(QDir(QDir::cleanPath(folder())).dirName()) +
                L(QStringLiteral("» в файловом менеджере")),
            &CloudSync::openFolder);
        add(paused() ? L(QStringLiteral("Продолжить синхронизацию")) : L(QStringLiteral("Приостановить")),
            &CloudSync::togglePause);
        add(L(QStringLiteral("Синхронизировать сейчас")), &CloudSync::syncNow);
        add(L(QStringLiteral("Выбрать папки для синхронизации…")), &CloudSync::chooseFolders);
        add(L(QStringLiteral("Сменить расположение папки…")), &CloudSync::moveFolder);
    }
    add(L(QStringLiteral("Запускать при входе в систему")), &CloudSync::toggleLogin, loginEnabled());
}
