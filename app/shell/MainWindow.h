#pragma once

#include "ShellAction.h"

#include <QMainWindow>
#include <functional>

class UrlOpener;

// The application's one main window for the life of the process. Closing it hides it while the tray
// icon stands (everything inside goes on); without a tray, closing quits. Its controls' actions go to
// `perform`.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize minimumContent{900, 600};
    static constexpr QSize initialContent{1080, 700};

    MainWindow(UrlOpener& urls, std::function<bool()> trayAvailable,
               std::function<void(const ShellAction&)> perform, QWidget* parent = nullptr);

    // The window's content, at least the minimum content size; the window opens at its initial size.
    void setContent(QWidget* content);

    // Shows, raises and activates the window; never makes another.
    void bringForward();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<bool()> trayAvailable_;
    std::function<void(const ShellAction&)> perform_;
};
