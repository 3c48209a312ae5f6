// A later start of the application as far as the hand-off goes: hands its addresses to the instance
// listening at the socket. Exit status 0 when one took them. Run under setpriv to be another user.
// With --raw first, it writes them as a hostile program would, skipping every check of the hand-off.
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QLocalSocket>

using namespace Qt::StringLiterals;

namespace {

bool writeRaw(const QString& socketPath, const QStringList& urls) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(1000))
        return false;
    for (const QString& url : urls)
        socket.write(url.toUtf8() + '\n');
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    const bool raw = !arguments.isEmpty() && arguments.first() == u"--raw"_s;
    if (raw)
        arguments.removeFirst();
    if (arguments.isEmpty())
        return 2;
    const QString socket = arguments.takeFirst();
    return (raw ? writeRaw(socket, arguments) : SingleInstance::handOff(socket, arguments)) ? 0 : 1;
}
