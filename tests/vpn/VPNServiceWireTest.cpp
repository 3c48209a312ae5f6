/*
 * Checks the line protocol between the application and the VPN helper: how a command map becomes
 * one line of JSON, how such a line is read back or refused, and how lines travel over a Unix
 * stream socket. The codec tests mostly start from one valid start request, change a member, and
 * give the result to encode and, through a separate JSON builder, to decode. The socket tests talk
 * to a thread acting as the peer. Expected failures pass through one helper that turns an
 * exception into its text, so the messages themselves are fixed here.
 */
#include "VPNServiceWire.h"

#include "VPNError.h"
#include "VPNServiceSocket.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Command = VPNServiceWire::Command;

namespace {

const QString vlessLink = u"vless://123e4567-e89b-12d3-a456-426614174000@example.com:443#A"_s;

// Holds just the members a start needs: without routing both sides refuse it, while dnstt and
// selective may be absent.
Command startCommand() {
    return {{u"action"_s, u"start"_s}, {u"uri"_s, vlessLink}, {u"routing"_s, u"smart"_s}};
}

// Works on its own copy, and insert replaces a key that is already there, so it serves both to
// change a member and to add one.
Command with(Command command, const QString& key, const QString& value) {
    command.insert(key, value);
    return command;
}

// Catches VPNError only; any other exception escapes and fails the test.
template <typename Call>
QString errorOf(Call call) {
    try {
        call();
    } catch (const VPNError& error) {
        EXPECT_EQ(error.kind(), VPNError::Kind::Command);
        return error.text();
    }
    // A marker rather than an empty string, because an error's text can itself be empty, as with
    // the reply "ERROR " below.
    return u"(no error)"_s;
}

QString encodeError(const Command& command) {
    return errorOf([&] { VPNServiceWire::encode(command); });
}

QString decodeError(const QByteArray& line) {
    return errorOf([&] { VPNServiceWire::decode(line); });
}

// Bypasses the checks in encode, so that decode can be given commands encode would refuse. No
// newline is added, as decode takes the line without its terminator.
QByteArray json(const Command& command) {
    QJsonObject object;
    for (auto it = command.cbegin(); it != command.cend(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The first text comes from encode, the second from decode, so a failure shows which side refused.
const QString badCommand = u"Некорректная команда VPN-службы"_s;
const QString badRequest = u"Недопустимый запрос службы"_s;

} // namespace

TEST(VPNServiceWire, EncodeAndDecodeAgreeOnTheStartMembers) {
    struct Case {
        const char* name;
        Command command;
        bool encodes;
        bool decodes;
    };
    const Case cases[] = {
        {"no dnstt means 0", startCommand(), true, true},
        {"dnstt 1", with(startCommand(), u"dnstt"_s, u"1"_s), true, true},
        {"dnstt 2", with(startCommand(), u"dnstt"_s, u"2"_s), false, false},
        {"capital routing", with(startCommand(), u"routing"_s, u"Smart"_s), false, false},
        {"capital scheme", with(startCommand(), u"uri"_s, u"VLESS://x@h:1"_s), false, false},
        {"trojan link", with(startCommand(), u"uri"_s, u"trojan://x@h:1"_s), false, false},
        {"key outside the list", with(startCommand(), u"extra"_s, u"x"_s), true, false},
        {"ping with uri", {{u"action"_s, u"ping"_s}, {u"uri"_s, vlessLink}}, true, false},
        {"unknown action", {{u"action"_s, u"reboot"_s}}, false, false},
        {"no action", {{u"uri"_s, vlessLink}}, false, false},
        {"selective 19999", with(startCommand(), u"selective"_s, QString(19'999, u'a')), true, true},
        {"selective 20000", with(startCommand(), u"selective"_s, QString(20'000, u'a')), true, false},
    };
    // Where the two differ, decode is the stricter: encode passes an extra key, a ping with a uri
    // and a selective of 20,000 characters, all of which decode refuses. No row is accepted by
    // decode alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeError(c.command), c.encodes ? u"(no error)"_s : badCommand);
        EXPECT_EQ(decodeError(json(c.command)), c.decodes ? u"(no error)"_s : badRequest);
    }
    // Built apart from the table because the helper that changes a member cannot remove one.
    Command noRouting = startCommand();
    noRouting.remove(u"routing"_s);
    EXPECT_EQ(encodeError(noRouting), badCommand);
    EXPECT_EQ(decodeError(json(noRouting)), badRequest);
}

TEST(VPNServiceWire, EncodeWritesOneCompactLineWithinTheLimit) {
    const QByteArray line = VPNServiceWire::encode({{u"action"_s, u"ping"_s}});
    EXPECT_EQ(line, "{\"action\":\"ping\"}\n");
    // {"action":"start","routing":"smart","selective":"…","uri":"…"} around a filler of chosen size.
    const qsizetype frame = json(with(startCommand(), u"selective"_s, QString())).size();
    // The filler brings the JSON to 32,766 bytes and the newline makes 32,767, the longest line
    // encode writes. One more character is refused, so the limit counts the terminator.
    const Command longest = with(startCommand(), u"selective"_s, QString(32'766 - frame, u'a'));
    EXPECT_EQ(VPNServiceWire::encode(longest).size(), 32'767);
    const Command tooLong = with(startCommand(), u"selective"_s, QString(32'767 - frame, u'a'));
    EXPECT_EQ(encodeError(tooLong), u"Слишком длинная конфигурация VPN");
    // A newline inside a value is escaped, so the terminator is the only raw newline.
    EXPECT_EQ(VPNServiceWire::encode(with(startCommand(), u"selective"_s, u"a\nb"_s)).count('\n'), 1);
}

TEST(VPNServiceWire, DecodeRefusesWhatIsNotAnObjectOfStrings) {
    // An array is valid JSON but no object; the others are objects holding a number or null where
    // a string is required. Numbers are not converted, so dnstt must be "1" and not 1.
    for (const QByteArray& line : {QByteArray("[\"ping\"]"), QByteArray("{\"action\":1}"),
                                   QByteArray("{\"action\":\"start\",\"uri\":\"vless://a@b:1\",\"routing\":"
                                              "\"full\",\"dnstt\":1}"),
                                   QByteArray("{\"action\":null}")}) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(decodeError(line), badRequest);
    }
    // Text that is no JSON document (a bare string included, for Qt's reader) fails with the reader's error.
    EXPECT_NE(decodeError("{\"action\":"), u"(no error)"_s);
    EXPECT_NE(decodeError("\"ping\""), u"(no error)"_s);
    // Blanks are no JSON document, yet the fixed text comes back, which points to the length being
    // checked before the JSON is read.
    EXPECT_EQ(decodeError(QByteArray(32'769, ' ')), badRequest);
    EXPECT_EQ(VPNServiceWire::decode(" { \"action\" : \"st\\u0061tus\" } ").value(u"action"_s), u"status");
}

namespace {

// Writes `bytes` into one end of a socket pair (then closes that end) and reads a line from the other.
QString readLineError(const QByteArray& bytes, qsizetype max, QByteArray* line = nullptr) {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Sending from a second thread keeps a full socket buffer from blocking the test before it
    // reads. Closing the end afterwards gives the reader an end of stream where no newline comes.
    std::thread writer([&] {
        ::send(pair[0], bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        ::close(pair[0]);
    });
    // The caller's line is set only if the read succeeds; after an error it keeps its earlier
    // value.
    const QString error = errorOf([&] {
        const QByteArray got = VPNServiceSocket::readLine(pair[1], max);
        if (line)
            *line = got;
    });
    // Joined before the reading end is closed, so the writer never sends to a closed peer.
    writer.join();
    ::close(pair[1]);
    return error;
}

} // namespace

TEST(VPNServiceSocket, ReadLineAcceptsAtMostMaxMinusOneBytes) {
    QByteArray line;
    // The bytes after the newline are not part of the result, nor is the newline itself.
    EXPECT_EQ(readLineError(QByteArray(32'767, 'x') + '\n' + "rest", VPNServiceWire::maxBytes, &line),
              u"(no error)");
    EXPECT_EQ(line.size(), 32'767);
    EXPECT_EQ(readLineError(QByteArray(32'768, 'x') + '\n', VPNServiceWire::maxBytes),
              u"Слишком длинный ответ VPN-службы");
    // A peer that closes without sending gives an empty line, not an error. The variable still
    // held 32,767 bytes, so finding it empty shows that it was set again.
    EXPECT_EQ(readLineError("", VPNServiceWire::maxBytes, &line), u"(no error)");
    EXPECT_TRUE(line.isEmpty());
    EXPECT_EQ(readLineError("no newline", 100, &line), u"(no error)");
    EXPECT_EQ(line, "no newline");
}

TEST(VPNServiceSocket, ReadLineDeadlineBoundsTheWholeLine) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // A byte now and then keeps every single read short, but not the line.
    std::thread dripper([&] {
        for (int i = 0; i < 8; ++i) {
            ::send(pair[0], "x", 1, MSG_NOSIGNAL);
            ::usleep(50'000);
        }
        ::close(pair[0]);
    });
    // Eight bytes 50 ms apart take about 400 ms. A 150 ms limit on each read would never expire,
    // so finishing within 300 ms shows that the deadline covers the whole line.
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf([&] { VPNServiceSocket::readLine(pair[1], 100, QDeadlineTimer(150)); }),
              u"Ошибка чтения ответа VPN-службы (11)");
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(300));
    dripper.join();
    ::close(pair[1]);
}

TEST(VPNServiceSocket, SendExchangesOneLineAndMapsReplies) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"helper.sock"_s);
    // Nothing listens at the path yet. The 23 characters compared end with the opening bracket,
    // which leaves the detail after it open.
    EXPECT_EQ(errorOf([&] {
                  VPNServiceSocket::send({{u"action"_s, u"ping"_s}}, VPNServiceWire::maxBytes, path);
              }).left(23),
              u"VPN-служба недоступна (");

    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = VPNServiceSocket::address(path);
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 8), 0);
    // Answered in this order, one connection for each, so the calls to ask below must keep the
    // same order and number; with fewer, the helper would stay in accept and the join would hang.
    const QList<QByteArray> replies{"28\n",       "ERROR \n", "ERROR\n", "ERROR Permission denied\n",
                                    "\xff\xfe\n", ""};
    QList<QByteArray> requests;
    std::thread helper([&] {
        for (const QByteArray& reply : replies) {
            const int fd = ::accept(server, nullptr, nullptr);
            requests << VPNServiceSocket::readLine(fd);
            ::send(fd, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            ::close(fd);
        }
    });
    // A successful reply is thrown as an error too, with "reply:" in front, so one string tells an
    // empty reply ("reply:") from an empty error message ("").
    const auto ask = [&] {
        return errorOf([&] {
            const QString reply =
                VPNServiceSocket::send({{u"action"_s, u"ping"_s}}, VPNServiceWire::maxBytes, path);
            throw VPNError::command(u"reply:"_s + reply);
        });
    };
    EXPECT_EQ(ask(), u"reply:28");
    EXPECT_EQ(ask(), u"");
    // Without the space after it, ERROR is no error prefix but an ordinary reply.
    EXPECT_EQ(ask(), u"reply:ERROR");
    EXPECT_EQ(ask(), u"Permission denied");
    // The bytes ff fe are not valid UTF-8, and such a reply is refused rather than passed on with
    // replacement characters.
    EXPECT_EQ(ask(), u"Некорректный ответ системной службы");
    EXPECT_EQ(ask(), u"reply:");
    helper.join();
    ::close(server);
    // Read only after the join, because the helper thread appends to the list.
    EXPECT_EQ(requests.first(), "{\"action\":\"ping\"}");
}

TEST(VPNServiceSocket, AddressRefusesAPathThatDoesNotFit) {
    EXPECT_EQ(QByteArray(VPNServiceSocket::address().sun_path), VPNServiceWire::socketPath);
    EXPECT_NO_THROW(VPNServiceSocket::address(QString(107, u'a')));
    // On Linux sun_path has 108 bytes and one goes to the terminating zero, so 107 characters fit
    // and 108 do not.
    EXPECT_EQ(errorOf([] { VPNServiceSocket::address(QString(108, u'a')); }),
              u"Слишком длинный путь к сокету");
}
