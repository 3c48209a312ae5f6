// Any program listening where the application's hand-off socket goes, taking whatever is written to it.
// Prints "listening" once it listens at the path given, then "ended <bytes, percent-encoded>" for each
// connection as it ends. Run under setpriv to be another user.
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    QLocalServer server;
    server.setSocketOptions(QLocalServer::WorldAccessOption);
    if (!server.listen(app.arguments().at(1)))
        return 1;
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket] {
                std::printf("ended %s\n", socket->readAll().toPercentEncoding().constData());
                std::fflush(stdout);
                socket->deleteLater();
            });
        }
    });
    std::printf("listening\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
