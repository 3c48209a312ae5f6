/*
 * Gives the media store tests a store wired to the fixture's model and a scripted file chooser,
 * with TMPDIR pointing at a private folder for the test's lifetime. Teardown clears the preview,
 * waits for a running action, and then requires that no download is left there.
 */
#pragma once

#include "AIStoreFixture.h"
#include "FakeFileChooser.h"
#include "NativeAIMediaStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

using namespace Qt::StringLiterals;

// The media store over the real model, its downloads in a folder of the test's own.
class AIMediaStoreTest : public AIStoreTest {
protected:
    AIMediaStoreTest() { qputenv("TMPDIR", temporary.path().toUtf8()); }
    ~AIMediaStoreTest() override { qunsetenv("TMPDIR"); }

    using Pack = NativeAIMediaStore::Pack;
    using Item = NativeAIMediaStore::Item;
    static inline const QString images = u"images"_s;
    static inline const QString videos = u"videos"_s;

    void TearDown() override {
        if (media)
            media->clearPreview();
        EXPECT_TRUE(QTest::qWaitFor([&] { return (!media || !media->busy()); }, 5000));
        AIStoreTest::TearDown();
        EXPECT_EQ(downloads(), QStringList()) << "every download is removed";
    }
    // Destroys the previous store before returning the new one, so references from earlier calls
    // dangle.
    NativeAIMediaStore& fresh(const QString& kind) {
        media =
            std::make_unique<NativeAIMediaStore>(model, kind, AIServices{seams.urls, files, seams.dialogs});
        return *media;
    }
    // The section with `key` replaced.
    void answerSection(const QString& kind, const QString& key, const QJsonValue& value) {
        QJsonObject reply = FakeAI::section(kind);
        reply.insert(key, value);
        ai.answer(FakeAI::mediaPath(kind), reply);
    }

    // The downloads the transport made and nobody removed.
    QStringList downloads() const {
        // The names begin with a dot, so without the Hidden filter the list would be empty even
        // with leftovers.
        return QDir(temporary.path()).entryList({u".download-*"_s}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir temporary;
    FakeFileChooser files;
    std::unique_ptr<NativeAIMediaStore> media;
};
