// A later start of the application as far as second launches go: hands its links to the instance of
// the configuration folder given first, as the application's entry does. Exit status 0 when one took
// them, 1 when this start would have become an instance of its own.
#include "SecondLaunches.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    if (arguments.size() < 2)
        return 2;
    const QString configFolder = arguments.takeAt(1);
    return SecondLaunches::handToRunning(configFolder, SecondLaunches::links(arguments)) ? 0 : 1;
}
