// The start-up probe: the application's whole start, or a bare window holding one label on the same
// libraries, each writing "painted" at its first paint and quitting. `--sign-in LINK` starts the
// application with a login link and quits once it is signed in, to prepare a profile.
#include "AppMain.h"
#include "MainWindow.h"
#include "VelmoraModel.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

void painted() {
    std::printf("painted\n");
    std::fflush(stdout);
}

class BareWindow : public QMainWindow {
protected:
    void paintEvent(QPaintEvent* event) override {
        QMainWindow::paintEvent(event);
        if (std::exchange(first_, false)) {
            painted();
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
    }

private:
    bool first_ = true;
};

int bare(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VelmoraHub"));
    BareWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("VelmoraHub")));
    window.resize(1080, 720);
    window.show();
    return QApplication::exec();
}

int signIn(char* program, char* link) {
    char* argv[] = {program, link, nullptr};
    AppStart start;
    start.firstPainted = [](VelmoraModel& model, MainWindow& window) {
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, &window, [&model] {
            if (model.isAuthenticated() && !model.isLoading())
                QApplication::quit();
        });
        poll->start(50);
    };
    return runVelmoraHub(2, argv, start);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return bare(1, argv);
    if (argc > 2 && std::strcmp(argv[1], "--sign-in") == 0)
        return signIn(argv[0], argv[2]);
    AppStart start;
    start.firstPainted = [](VelmoraModel&, MainWindow&) {
        painted();
        QApplication::quit();
    };
    return runVelmoraHub(1, argv, start);
}
