// VelmoraDemoPortal: the sample account on a loopback portal, for running the application without the
// service.
#include "DemoAccount.h"
#include "DemoChat.h"
#include "DemoLog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

void print(const QString& line) {
    std::printf("%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"VelmoraDemoPortal"_s);
    QCommandLineParser options;
    options.setApplicationDescription(u"The sample account of VelmoraHub on a portal at 127.0.0.1."_s);
    options.addHelpOption();
    const QCommandLineOption originsOption(u"origins"_s, u"Write the application's origin file here."_s,
                                           u"path"_s);
    options.addOption(originsOption);
    options.process(app);

    DemoAccount demo;
    // The messenger on a server of its own, as the service runs it.
    DemoChat chat(demo.portal, DemoAccount::accountName);
    QJsonObject origins = demo.originFile();
    origins.insert(u"chat"_s, chat.origin());
    if (options.isSet(originsOption) &&
        !writeFile(options.value(originsOption), QJsonDocument(origins).toJson())) {
        std::fprintf(stderr, "VelmoraDemoPortal: cannot write %s\n",
                     qUtf8Printable(options.value(originsOption)));
        return 1;
    }
    print(u"origin "_s + demo.origin());
    print(u"login "_s + demo.loginLink().toString());

    // Each request as it is answered, from the server's thread.
    demo.portal.server.observe([](const FakeRequest& request, const FakeResponse& reply, bool routed) {
        print(DemoLog::line(request, reply, routed));
    });
    return QCoreApplication::exec();
}
