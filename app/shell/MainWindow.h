#pragma once

#include "ShellAction.h"

#include <QList>
#include <QMainWindow>
#include <functional>

class UrlOpener;

// The application's one main window for the life of the process. Closing it hides it while the tray
// icon stands (everything inside goes on); without a tray, closing quits. Its controls hand on their
// actions.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize minimumContent{900, 600};
    static constexpr QSize initialContent{1080, 700};

    MainWindow(UrlOpener& urls, std::function<bool()> trayAvailable, QWidget* parent = nullptr);

    // The window's content, at least the minimum content size; the window opens at its initial size.
    void setContent(QWidget* content);

    // Shows, raises and activates the window; never makes another.
    void bringForward();

signals:
    void chosen(const QList<ShellAction>& actions, QWidget* origin);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<bool()> trayAvailable_;
};
