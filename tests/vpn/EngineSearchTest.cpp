// Where the application finds the engine: the application's folder, then the system's two program
// folders, taking only a file that root owns and no one else may write. Needs root, to give files away.
// The translation hook marks the text it is handed, so the test sees the whole message go through it.
#include "RunnerFixture.h"
#include "Translation.h"

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// What can lie at a search place. Everything except trusted must be passed over just as if the
// place were empty.
enum class Engine {
    none,
    trusted,        // root's, 0755
    groupWritable,  // root's, 0775
    othersWritable, // root's, 0757
    otherOwner,     // another user's, 0755
    notExecutable,  // root's, 0644
    linkToOthers,   // a link to another user's file
};

} // namespace

class EngineSearch : public RunnerFixture {
protected:
    // Removes an engine already in resources, so a place holds one only when a case puts it there.
    EngineSearch() {
        QFile::remove(resources + u"/sing-box"_s);
        // The order is the search order: found indexes this list, and the error message names the
        // places in the same sequence.
        places = {resources + u"/sing-box"_s, root + u"/usr/bin/sing-box"_s,
                  root + u"/usr/local/bin/sing-box"_s};
    }

    // Clears what the previous case left, then sets up the new state. A failed ASSERT leaves only
    // this function: the failure is recorded, but the calling test goes on.
    void put(const QString& place, Engine engine) {
        QFile::remove(place);
        const QByteArray path = QFile::encodeName(place);
        switch (engine) {
        case Engine::none:
            return;
        case Engine::trusted:
            return writeFile(place, "#!/bin/sh\n", 0755);
        case Engine::groupWritable:
            return writeFile(place, "#!/bin/sh\n", 0775);
        case Engine::othersWritable:
            return writeFile(place, "#!/bin/sh\n", 0757);
        case Engine::notExecutable:
            return writeFile(place, "#!/bin/sh\n", 0644);
        case Engine::otherOwner:
            writeFile(place, "#!/bin/sh\n", 0755);
            // chown takes bare numbers, so no account with this id has to exist. The mode stays
            // 0755, which leaves the owner as the only defect.
            ASSERT_EQ(::chown(path.constData(), 4242, 4242), 0);
            return;
        case Engine::linkToOthers: {
            // The link itself belongs to root, but the file it leads to does not. Expecting a
            // refusal means that the owner of the target counts.
            const QString target = dir.path() + u"/users-engine"_s;
            writeFile(target, "#!/bin/sh\n", 0755);
            ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 4242, 4242), 0);
            // QFile::link does not create folders, so the parent has to exist first.
            QDir().mkpath(QFileInfo(place).path());
            QFile::link(target, place);
            return;
        }
        }
    }

    QStringList places;
};

TEST_F(EngineSearch, FirstTrustedPlaceInOrder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the engine is taken only from root's files";
    using enum Engine;
    struct Case {
        Engine application, usrBin, usrLocalBin;
        int found; // index into places; -1: none
    };
    // For example, {notExecutable, groupWritable, trusted, 2} passes over two places for different
    // reasons and takes the third, while {trusted, otherOwner, othersWritable, 0} shows that bad
    // files later in the order do no harm to an earlier match.
    for (const Case& c : {
             Case{trusted, trusted, trusted, 0},
             Case{none, trusted, trusted, 1},
             Case{none, none, trusted, 2},
             Case{groupWritable, trusted, none, 1},
             Case{othersWritable, none, trusted, 2},
             Case{otherOwner, trusted, none, 1},
             Case{linkToOthers, none, trusted, 2},
             Case{notExecutable, groupWritable, trusted, 2},
             Case{trusted, otherOwner, othersWritable, 0},
             Case{groupWritable, otherOwner, othersWritable, -1},
             Case{none, none, none, -1},
         }) {
        SCOPED_TRACE(testing::Message()
                     << int(c.application) << ' ' << int(c.usrBin) << ' ' << int(c.usrLocalBin));
        put(places[0], c.application);
        put(places[1], c.usrBin);
        put(places[2], c.usrLocalBin);
        // checkEngine and engineURL have to agree: true exactly where engineURL returns a path,
        // false where it throws.
        EXPECT_EQ(runner().checkEngine(), c.found >= 0);
        if (c.found >= 0) {
            QString engine;
            EXPECT_EQ(errorOf([&] { engine = runner().engineURL(); }), QString());
            EXPECT_EQ(engine, places[c.found]);
            continue;
        }
        // Caught here directly, so that the kind of the error can be checked along with its text.
        try {
            runner().engineURL();
            // Without this, a call that returns normally would pass with nothing checked.
            ADD_FAILURE() << "an engine was found";
        } catch (const VPNError& error) {
            EXPECT_EQ(error.kind(), VPNError::Kind::NoEngine);
            // Handed to translation whole.
            EXPECT_EQ(error.text(), u"‹Не найден движок sing-box. Установите его в одно из этих мест: "_s +
                                        places.join(u", "_s) +
                                        u". Файл должен принадлежать root и быть недоступен для записи "
                                        u"остальным.›"_s);
            // The translator gets the finished Russian message with the three paths already in it,
            // so it has to recognise the text around them and carry them over unchanged.
            I18n::Translator english(true, u":/i18n/i18n-en.json"_s);
            EXPECT_EQ(english.translate(error.text()),
                      u"‹The sing-box engine was not found. Install it at one of these places: "_s +
                          places.join(u", "_s) +
                          u". The file must be owned by root and writable by no one else.›"_s);
        }
    }
}
