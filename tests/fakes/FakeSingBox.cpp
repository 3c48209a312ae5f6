// A stand-in for the sing-box engine with its command line: "check -c FILE" and "run -c FILE".
// It checks what it can of the document (JSON object, the top-level sections, every outbound that a
// rule names exists) and obeys files that a test leaves in "fake-engine/" beside the document:
//   refuse          check and run refuse any document
//   refuse-if       check refuses a document that contains this file's text
//   hang-check      check never ends
//   ignore-sigterm  run keeps going after SIGTERM
//   exit-after-ms   run ends by itself with status 3 after this many milliseconds (0: at once)
// run writes its process id to "fake-engine/pid" and its inherited descriptors to standard output.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace {

volatile sig_atomic_t terminateAsked = 0;

void say(const QByteArray& line) {
    const QByteArray text = line + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text.constData(), size_t(text.size()));
}

// The descriptors this process was started with, before it opens anything itself.
QByteArray inheritedDescriptors() {
    QByteArray list;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return list;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || std::stoi(entry->d_name) == own)
            continue;
        list += (list.isEmpty() ? "" : ",") + QByteArray(entry->d_name);
    }
    ::closedir(dir);
    return list;
}

bool has(const QString& control, const char* name) {
    return QFileInfo::exists(control + u'/' + QLatin1String(name));
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Empty when the document is usable, else the reason.
QByteArray problemOf(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return "not a JSON object";
    const QJsonObject root = document.object();
    for (const char* section : {"dns", "inbounds", "outbounds", "route"}) {
        if (!root.contains(QLatin1String(section)))
            return QByteArray("missing section ") + section;
    }
    QSet<QString> tags;
    for (const QJsonValue& outbound : root.value(u"outbounds").toArray())
        tags.insert(outbound.toObject().value(u"tag").toString());
    const QJsonObject route = root.value(u"route").toObject();
    QStringList named;
    if (route.contains(u"final"))
        named << route.value(u"final").toString();
    for (const QJsonValue& rule : route.value(u"rules").toArray()) {
        if (rule.toObject().contains(u"outbound"))
            named << rule.toObject().value(u"outbound").toString();
    }
    for (const QString& tag : named) {
        if (!tags.contains(tag))
            return "unknown outbound " + tag.toUtf8();
    }
    return {};
}

int check(const QString& file, const QString& control) {
    if (has(control, "hang-check")) {
        for (;;)
            ::pause();
    }
    const QByteArray text = read(file);
    const QByteArray refuseIf = read(control + QStringLiteral("/refuse-if"));
    QByteArray problem = problemOf(text);
    if (has(control, "refuse") || (!refuseIf.isEmpty() && text.contains(refuseIf)))
        problem = "refused by the test";
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "FATAL %s\n", problem.constData());
        return 1;
    }
    return 0;
}

int run(const QString& file, const QString& control, const QByteArray& descriptors) {
    say("fake engine: started with " + file.toUtf8() + ", pid " + QByteArray::number(::getpid()));
    say("fds: " + descriptors);
    const QByteArray exitAfterText = read(control + QStringLiteral("/exit-after-ms")).trimmed();
    const int exitAfter = exitAfterText.toInt();
    if (!exitAfterText.isEmpty() && exitAfter == 0) {
        say("fake engine: leaving by itself");
        return 3;
    }
    const QByteArray problem =
        has(control, "refuse") ? QByteArray("refused by the test") : problemOf(read(file));
    if (!problem.isEmpty()) {
        say("FATAL " + problem);
        return 1;
    }
    QFile pid(control + QStringLiteral("/pid"));
    if (pid.open(QIODevice::WriteOnly | QIODevice::Truncate))
        pid.write(QByteArray::number(::getpid()));
    pid.close();
    if (has(control, "ignore-sigterm")) {
        std::signal(SIGTERM, SIG_IGN);
    } else {
        std::signal(SIGTERM, [](int) { terminateAsked = 1; });
    }
    int waited = 0;
    while (!terminateAsked) {
        ::usleep(10'000);
        waited += 10;
        if (exitAfter > 0 && waited >= exitAfter) {
            say("fake engine: leaving by itself");
            return 3;
        }
    }
    say("fake engine: stopped");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray descriptors = inheritedDescriptors();
    if (argc != 4 || std::string(argv[2]) != "-c") {
        std::fprintf(stderr, "usage: sing-box check|run -c FILE\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[3]);
    const QString control = QFileInfo(file).absolutePath() + QStringLiteral("/fake-engine");
    const std::string command = argv[1];
    if (command == "check")
        return check(file, control);
    if (command == "run")
        return run(file, control, descriptors);
    std::fprintf(stderr, "unknown command %s\n", argv[1]);
    return 2;
}
