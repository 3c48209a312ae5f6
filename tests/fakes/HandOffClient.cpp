// A later start of the application as far as the hand-off goes: hands its addresses to the instance
// listening at the socket. Exit status 0 when one took them. Run under setpriv to be another user.
#include "SingleInstance.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    if (arguments.size() < 2)
        return 2;
    arguments.removeFirst();
    const QString socket = arguments.takeFirst();
    return SingleInstance::handOff(socket, arguments) ? 0 : 1;
}
