/*
 * Builds the main window's menus and reports a wish to quit through the chosen signal, leaving the
 * quitting to whoever is connected. The quit action emits it directly, while closing the window
 * does so only if the tray callback, asked afresh at each close, returns false.
 */
#include "MainWindow.h"

#include "LegalDocs.h"
#include "Translation.h"

#include <QCloseEvent>
#include <QMenuBar>

using namespace Qt::StringLiterals;

MainWindow::MainWindow(UrlOpener& urls, std::function<bool()> trayAvailable, QWidget* parent)
    : QMainWindow(parent)
    , trayAvailable_(std::move(trayAvailable)) {
    setObjectName(u"mainWindow"_s);
    setWindowTitle(u"VelmoraHub"_s);

    QMenu* app = menuBar()->addMenu(u"VelmoraHub"_s);
    app->setObjectName(u"applicationMenu"_s);
    QAction* quit = app->addAction(L(u"Завершить VelmoraHub"_s));
    quit->setObjectName(u"quit"_s);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Keeps Qt from moving the action to another menu on macOS because of its text.
    quit->setMenuRole(QAction::NoRole);
    connect(quit, &QAction::triggered, this, [this] { emit chosen({ShellAction{ShellAction::Quit}}, this); });

    QMenu* help = menuBar()->addMenu(L(u"Справка"_s));
    help->setObjectName(u"helpMenu"_s);
    LegalDocs::fill(*help, urls);
}

void MainWindow::setContent(QWidget* content) {
    content->setMinimumSize(minimumContent);
    setCentralWidget(content);
    // The menu bar's height comes on top, so the content itself starts at 1080 by 700.
    resize(initialContent + QSize(0, menuBar()->sizeHint().height()));
}

void MainWindow::bringForward() {
    // A plain show() would leave a minimized window minimized.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (trayAvailable_()) {
        // The content, its cache, timers and live connection go on, so notifications keep arriving.
        event->ignore();
        hide();
        return;
    }
    event->accept();
    emit chosen({ShellAction{ShellAction::Quit}}, this);
}
