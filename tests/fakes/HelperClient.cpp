// A client of the helper's socket for tests that must connect as another user (run under setpriv).
//   HelperClient SOCKET send KEY=VALUE...   one command; prints the reply, or "ERROR " and the error text
//   HelperClient SOCKET silent              connects, sends nothing and prints what comes back
//   HelperClient SOCKET trickle SECONDS     asks for the logs, then reads one byte a second, for at most
//                                           SECONDS; prints "reading" at the first byte, then the count
#include "VPNError.h"
#include "VPNServiceSocket.h"

#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const QString socketPath = QString::fromLocal8Bit(argv[1]);
    const std::string mode = argv[2];
    QByteArray output;
    try {
        if (mode == "send") {
            VPNServiceWire::Command command;
            for (int i = 3; i < argc; ++i) {
                const QString pair = QString::fromLocal8Bit(argv[i]);
                command.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
            }
            const qsizetype max = command.value(QStringLiteral("action")) == u"logs"
                                      ? VPNServiceWire::logReplyMaxBytes
                                      : VPNServiceWire::maxBytes;
            output = VPNServiceSocket::send(command, max, socketPath).toUtf8();
        } else if (mode == "silent") {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = VPNServiceSocket::address(socketPath);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                return 3;
            output = VPNServiceSocket::readLine(fd);
            ::close(fd);
        } else if (mode == "trickle" && argc == 4) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = VPNServiceSocket::address(socketPath);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                return 3;
            const QByteArray request =
                VPNServiceWire::encode({{QStringLiteral("action"), QStringLiteral("logs")}});
            if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
                return 3;
            qint64 count = 0;
            char byte = 0;
            for (int second = 0; second < std::stoi(argv[3]) && ::recv(fd, &byte, 1, 0) == 1; ++second) {
                if (++count == 1) {
                    std::fputs("reading\n", stdout);
                    std::fflush(stdout);
                }
                ::sleep(1);
            }
            ::close(fd);
            output = QByteArray::number(count);
        } else {
            return 2;
        }
    } catch (const VPNError& error) {
        output = "ERROR " + error.text().toUtf8();
    }
    std::fwrite(output.constData(), 1, size_t(output.size()), stdout);
    return 0;
}
