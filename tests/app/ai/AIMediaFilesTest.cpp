// The AI media store's files over the real model and hub client: thumbnails, previews and saving, and
// the rule that every download is removed by the operation that fetched it.
#include "AIMediaStoreFixture.h"
#include "ForgedImages.h"
#include "NetErrorText.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A file that cannot be opened reads as empty, so a missing file shows up as a mismatch in the
// caller's comparison instead of needing its own check.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The probe's name carries no extension, so the answer can come only from the bytes. The lone byte
// 0xFF is too little for JPEG and three letters are too few for RIFF; both fall back to png, as do
// an empty file and a missing one.
TEST_F(AIMediaStoreTest, ExtensionForImageReadsTheFirstBytes) {
    struct Case {
        const char* what;
        std::optional<QByteArray> bytes; // none: no file
        QString extension;
    };
    // The lengths are spelled out because the RIFF header holds NUL bytes: without the 16 the
    // array would end right after "RIFF\x10".
    const Case cases[] = {
        {"JPEG", QByteArray("\xFF\xD8\xFF\xE0", 4), u"jpg"_s},
        {"RIFF", QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), u"webp"_s},
        {"PNG", FakeAI::picture("PNG", {4, 4}), u"png"_s},
        {"one byte of JPEG", QByteArray("\xFF", 1), u"png"_s},
        {"RIF", QByteArray("RIF"), u"png"_s},
        {"empty", QByteArray(), u"png"_s},
        {"no file", std::nullopt, u"png"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = temporary.filePath(u"probe"_s);
        // The probe of the previous case would otherwise still be there when "no file" runs.
        QFile::remove(path);
        if (c.bytes) {
            // The file object lives only in this block, so it is closed and its bytes are flushed
            // before the store reads the path.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.bytes);
        }
        EXPECT_EQ(NativeAIMediaStore::extensionForImage(path), c.extension);
    }
    QFile::remove(temporary.filePath(u"probe"_s));
}

// Ids 1 to 33 are fetched one after another. The 33rd makes one entry too many, so id 1 is dropped
// and 2 to 33 remain.
TEST_F(AIMediaStoreTest, ThirtyThreeThumbnailsKeepThirtyTwo) {
    NativeAIMediaStore& store = fresh(images);
    finish(store.thumbnail({0, {}}));
    for (qint64 id = 1; id <= 33; ++id)
        finish(store.thumbnail({id, {}}));
    finish(store.thumbnail({5, {}})); // held already: not fetched again
    EXPECT_EQ(store.thumbnails().size(), 32u);
    EXPECT_FALSE(store.thumbnails().contains(1)) << "the smallest id goes first";
    EXPECT_TRUE(store.thumbnails().contains(33));
    EXPECT_EQ(store.thumbnails().at(2).size(), QSize(420, 315)) << "decoded small";
    EXPECT_EQ(sent(FakeAI::resultPath(images, 5)), 1);
    // One request for each of the ids 1 to 33; the second call for id 5 adds none, which the count
    // for its path also shows.
    EXPECT_EQ(portal.server.requests().size(), 33) << "id 0 fetches nothing";
    EXPECT_EQ(store.note(), u""_s);

    // Videos have none; a failed download or an undecodable file leaves no entry and no note.
    NativeAIMediaStore& video = fresh(videos);
    finish(video.thumbnail({301, {}}));
    EXPECT_TRUE(video.thumbnails().empty());
    NativeAIMediaStore& image = fresh(images);
    // Three different stages fail here: the request itself, bytes that are no image, and a PNG
    // whose declared dimensions are too large to decode.
    ai.answer(FakeAI::resultPath(images, 7), FakeResponse::text("", 500));
    ai.answer(FakeAI::resultPath(images, 8), FakeAI::file("not an image"));
    ai.answer(FakeAI::resultPath(images, 9), FakeAI::file(enormousPng()));
    for (const qint64 id : {7, 8, 9})
        finish(image.thumbnail({id, {}}));
    EXPECT_TRUE(image.thumbnails().empty());
    EXPECT_EQ(image.note(), u""_s);
}

TEST_F(AIMediaStoreTest, TwoOpensLeaveOnePreviewFile) {
    NativeAIMediaStore& store = fresh(images);
    ai.answer(FakeAI::resultPath(images, 302), FakeAI::file(FakeAI::picture("JPEG"), "image/jpeg"));
    finish(store.open({301, {}}));
    ASSERT_TRUE(store.preview());
    // Copied, because the second open replaces the store's preview and the old path is still
    // needed to see that its file is gone.
    const NativeMediaAsset first = *store.preview();
    EXPECT_EQ(first.name, u"Velmora AI · 301.png"_s);
    EXPECT_EQ(first.mime, u"image/png"_s);
    EXPECT_TRUE(QFileInfo(first.file).fileName().startsWith(u".download-"_s));
    EXPECT_TRUE(first.file.endsWith(u".png"_s));

    finish(store.open({302, {}}));
    ASSERT_TRUE(store.preview());
    const NativeMediaAsset second = *store.preview();
    EXPECT_EQ(second.name, u"Velmora AI · 302.jpg"_s);
    // The reply was served as image/jpeg, yet image/jpg is expected: the type matches the file's
    // extension and not the reply's header.
    EXPECT_EQ(second.mime, u"image/jpg"_s);
    EXPECT_FALSE(QFile::exists(first.file));
    EXPECT_TRUE(QFile::exists(second.file));
    // Comparing the whole folder, and not just the two known paths, also catches a stray third
    // download.
    EXPECT_EQ(downloads(), QStringList({QFileInfo(second.file).fileName()}));

    store.clearPreview();
    EXPECT_EQ(store.preview(), std::nullopt);
    EXPECT_EQ(downloads(), QStringList());

    // The same id now names a video, so the store's kind decides the .mp4 ending and the type.
    NativeAIMediaStore& video = fresh(videos);
    finish(video.open({301, {}}));
    ASSERT_TRUE(video.preview());
    EXPECT_EQ(video.preview()->mime, u"video/mp4"_s);
    EXPECT_TRUE(video.preview()->file.endsWith(u".mp4"_s));
}

// The previewed file goes with its store, also when nobody cleared the preview first.
TEST_F(AIMediaStoreTest, ThePreviewFileGoesWithItsStore) {
    NativeAIMediaStore& store = fresh(images);
    finish(store.open({301, {}}));
    ASSERT_TRUE(store.preview());
    // The path is copied first, since neither the store nor its preview can be asked once the
    // store is destroyed.
    const QString file = store.preview()->file;
    ASSERT_TRUE(QFile::exists(file));
    media.reset();
    EXPECT_FALSE(QFile::exists(file));
}

// A result whose id the portal sent broken names no file: opening it fails the client's path check before
// anything is sent, and says so, not that the session ended.
TEST_F(AIMediaStoreTest, AResultWithoutAnIdIsAFileThatIsNotThere) {
    // The ids are null, negative, text and missing. All four rows stay in the list, so it is
    // opening that has to refuse them.
    answerSection(images, u"recent"_s,
                  QJsonArray{QJsonObject{{u"id"_s, QJsonValue::Null}}, QJsonObject{{u"id"_s, -1}},
                             QJsonObject{{u"id"_s, u"NaN"_s}}, QJsonObject{}});
    NativeAIMediaStore& store = fresh(images);
    finish(store.load());
    ASSERT_EQ(store.recent().size(), 4);
    // Loading the section sent a request; with the log cleared, the check after the loop sees only
    // what opening sends.
    portal.server.clearLog();
    for (const Item& item : store.recent()) {
        SCOPED_TRACE(QJsonDocument(item.value).toJson(QJsonDocument::Compact).toStdString());
        // Emptied for each item, so that the error read below comes from this open and was not
        // left by the one before.
        store.note.set(QString());
        finish(store.open(item));
        EXPECT_EQ(store.note(), netErrorText(NetError::FileDoesNotExist));
        EXPECT_FALSE(store.preview());
    }
    EXPECT_TRUE(portal.server.requests().isEmpty());
}

// A download that ends after the account changed or the store went leaves no file and no note.
TEST_F(AIMediaStoreTest, AChangeDuringADownloadLeavesNoFileAndNoNote) {
    struct Operation {
        const char* what;
        std::function<QCoro::Task<>(NativeAIMediaStore&)> start;
    };
    const QString target = temporary.filePath(u"saved.png"_s);
    const Operation operations[] = {
        {"thumbnail",
         [](NativeAIMediaStore& s) {
             return s.thumbnail({301, {}});
         }},
        {"open",
         [](NativeAIMediaStore& s) {
             return s.open({301, {}});
         }},
        {"save",
         [&](NativeAIMediaStore& s) {
             // The panel's answer is set right before saving, so the operation gets past the panel
             // and reaches the download that is being held.
             files.saveAnswers = {target};
             return s.save({301, {}});
         }},
    };
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"sign-out", [&] { model.logout(); }},
        {"the store dropped", [&] { media.reset(); }},
    };
    for (const Operation& operation : operations) {
        for (const auto& [what, change] : changes) {
            SCOPED_TRACE(std::string(operation.what) + ", " + what);
            // An earlier run may have signed the model out, so the session and the signed-in flag
            // are restored before a new store is made.
            store(sessionCookie());
            model.isAuthenticated.set(true);
            // The known note makes a note written by the late operation visible; an empty one
            // could not tell "untouched" from "cleared".
            fresh(images).note.set(before);
            const QString path = FakeAI::resultPath(images, 301);
            QCoro::Task<> task = startHeld(path, [&] { return operation.start(*media); });
            change();
            releaseAndFinish(path, std::move(task));
            // Removal is polled for up to five seconds, so it need not have happened by the moment
            // the task ends.
            EXPECT_TRUE(QTest::qWaitFor([&] { return downloads().isEmpty(); }, 5000))
                << downloads().join(u' ').toStdString();
            EXPECT_FALSE(QFile::exists(target));
            // After "the store dropped" there is no store left to ask, and only the checks on
            // files apply.
            if (media) {
                EXPECT_EQ(media->note(), before);
                EXPECT_EQ(media->preview(), std::nullopt);
                EXPECT_TRUE(media->thumbnails().empty());
            }
            portal.server.clearLog();
        }
    }
}

// Images are decoded and rewritten as PNG where that works, and otherwise kept byte for byte. The
// proposed name depends on the kind alone: a JPEG is still offered as .png, because the panel is
// shown before anything is downloaded.
TEST_F(AIMediaStoreTest, SaveWritesAnImageAsPngOrAsDownloaded) {
    // It begins like a PNG but does not decode, so recognising the first bytes is not enough to
    // count as an image.
    const QByteArray garbage("\x89PNG but not really");
    struct Case {
        const char* what;
        QString kind;
        FakeResponse reply;
        QString proposed;
        bool png;         // written as a decodable PNG of the picture
        QByteArray exact; // else these bytes
    };
    // The literal is split after \x18 because the "f" of "ftyp" is a hex digit and would be read
    // as part of the escape. The length 12 covers both pieces, 4 and 8 bytes; without it the array
    // would end at the first NUL.
    const QByteArray mp4 = QByteArray("\0\0\0\x18"
                                      "ftypmp42",
                                      12) +
                           QByteArray(500, 'v');
    const Case cases[] = {
        {"a PNG", images, FakeAI::file(FakeAI::picture("PNG")), u"velmora-ai-301.png"_s, true, {}},
        {"a JPEG becomes PNG",
         images,
         FakeAI::file(FakeAI::picture("JPEG"), "image/jpeg"),
         u"velmora-ai-301.png"_s,
         true,
         {}},
        {"undecodable bytes as they came", images, FakeAI::file(garbage), u"velmora-ai-301.png"_s, false,
         garbage},
        {"enormous dimensions as they came", images, FakeAI::file(enormousPng()), u"velmora-ai-301.png"_s,
         false, enormousPng()},
        {"a video as it came", videos, FakeAI::file(mp4, "video/mp4"), u"velmora-ai-301.mp4"_s, false, mp4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NativeAIMediaStore& store = fresh(c.kind);
        ai.answer(FakeAI::resultPath(c.kind, 301), c.reply);
        const QString target = temporary.filePath(u"out"_s);
        // With no file left at the target, whatever is read back below was written by this case.
        QFile::remove(target);
        files.proposedNames.clear();
        files.saveAnswers = {target};
        finish(store.save({301, {}}));
        EXPECT_EQ(files.proposedNames, QStringList({c.proposed}));
        // Falling back to the downloaded bytes is a success too, so the note is the same for all
        // five cases.
        EXPECT_EQ(store.note(), u"Файл сохранён."_s);
        const QByteArray written = contents(target);
        if (c.png) {
            EXPECT_TRUE(written.startsWith("\x89PNG"));
            // The saved picture keeps its full 800 by 600, unlike the reduced copy held as a
            // thumbnail.
            EXPECT_EQ(QImage::fromData(written).size(), QSize(800, 600));
        } else {
            EXPECT_EQ(written, c.exact);
        }
        QFile::remove(target);
    }
}

// The panel shows also while another action runs; the write is then dropped, and a cancel sends nothing.
TEST_F(AIMediaStoreTest, SaveAsksFirstAndIsDroppedWhileBusy) {
    NativeAIMediaStore& store = fresh(images);
    // No answer has been queued for the panel, which stands for the user cancelling it.
    finish(store.save({301, {}}));
    EXPECT_EQ(files.asked, 1);
    EXPECT_TRUE(portal.server.requests().isEmpty());

    const QString target = temporary.filePath(u"busy.png"_s);
    // The held load keeps the store busy until it is released, so the save below meets a running
    // action.
    QCoro::Task<> load = startHeld(FakeAI::mediaPath(images), [&] { return store.load(); });
    files.saveAnswers = {target};
    finish(store.save({301, {}}));
    // The second panel did appear and returned a target; what is dropped is the download and the
    // write after it.
    EXPECT_EQ(files.asked, 2);
    releaseAndFinish(FakeAI::mediaPath(images), std::move(load));
    EXPECT_EQ(sent(FakeAI::resultPath(images, 301)), 0);
    EXPECT_FALSE(QFile::exists(target));
}

// The size limit applies to the file as chosen, the 2048 pixel limit to the picture that is sent.
// A refused or cancelled choice leaves the earlier photo in place.
TEST_F(AIMediaStoreTest, ChoosePhotoMakesAJpegOfAtMost2048Pixels) {
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = temporary.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    // A JPEG decoder stops at the image's end, so padding makes a photo of any size.
    const QByteArray jpeg = FakeAI::picture("JPEG", {640, 480});
    // 10 × 1024 × 1024 bytes. The first two cases pad the same JPEG to exactly this size and to
    // one byte more, so they differ in nothing but the limit.
    const qint64 limit = 10'485'760;
    const QByteArray webp = FakeAI::picture("WEBP", {3000, 1000});
    // Without a WebP encoder the sample would be no WebP file, and the case would fail for a
    // reason unrelated to the store.
    ASSERT_TRUE(webp.startsWith("RIFF")) << "WebP needs the image-format plugins";
    const QString refusedSize = u"Фото больше 10 МБ."_s;
    const QString undecodable = u"Не удалось открыть фотографию."_s;
    const QString added = u"Фотография добавлена. Она отправится вместе с запросом."_s;
    struct Case {
        const char* what;
        std::optional<QString> file; // none: the panel was cancelled
        QString note;                // empty: unchanged
        QSize size;                  // of the photo sent; empty: the photo stays as it was
    };
    // The wide WebP is 3000 by 1000. Reducing the width to 2048 gives a height of 1000 × 2048 /
    // 3000 = 682.67, rounded to 683. The 100 by 80 PNG is below the limit and keeps its size.
    const Case cases[] = {
        {"exactly 10 MiB",
         write(u"max.jpg"_s, jpeg + QByteArray(limit - jpeg.size(), '\0')),
         added,
         {640, 480}},
        {"one byte more",
         write(u"over.jpg"_s, jpeg + QByteArray(limit + 1 - jpeg.size(), '\0')),
         refusedSize,
         {}},
        {"a WebP, reduced", write(u"wide.webp"_s, webp), added, {2048, 683}},
        {"a small PNG, not enlarged",
         write(u"small.png"_s, FakeAI::picture("PNG", {100, 80})),
         added,
         {100, 80}},
        {"not an image", write(u"text.png"_s, "hello"), undecodable, {}},
        {"enormous declared dimensions", write(u"huge.png"_s, enormousPng()), undecodable, {}},
        {"cancelled", std::nullopt, {}, {}},
    };
    // Not a real picture, just a recognisable value that shows whether the photo was touched.
    const QString earlier = u"data:image/jpeg;base64,earlier"_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NativeAIMediaStore& store = fresh(videos);
        store.photo.set(earlier);
        store.note.set(before);
        files.imageAnswers = {c.file};
        store.choosePhoto();
        EXPECT_EQ(store.note(), c.note.isEmpty() ? before : c.note);
        // A default QSize is invalid and therefore counts as empty, which marks the cases where no
        // new photo is expected.
        if (c.size.isEmpty()) {
            EXPECT_EQ(store.photo(), earlier);
            continue;
        }
        ASSERT_TRUE(store.photo());
        const QString prefix = u"data:image/jpeg;base64,"_s;
        ASSERT_TRUE(store.photo()->startsWith(prefix));
        // The photo is a data URL; what follows the prefix is decoded so that the picture itself
        // can be measured.
        const QByteArray sent = QByteArray::fromBase64(store.photo()->mid(prefix.size()).toLatin1());
        EXPECT_TRUE(sent.startsWith("\xFF\xD8"));
        EXPECT_EQ(QImage::fromData(sent).size(), c.size);
    }
    // Choosing a photo only prepares it; in none of the cases does it contact the portal.
    EXPECT_TRUE(portal.server.requests().isEmpty());
    // QDir takes an empty path as the current directory, so the list stays empty when there is no
    // temporary directory.
    for (const QString& name :
         temporary.path().isEmpty() ? QStringList() : QDir(temporary.path()).entryList(QDir::Files))
        QFile::remove(temporary.filePath(name));
}
