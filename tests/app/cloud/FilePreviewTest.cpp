// The preview window: the player or the look at a file by its type, the player's controls and presence,
// the sheet's ways of closing, and its pictures.
#include "Look.h"
#include "NativeFilePreview.h"
#include "NativePlayback.h"
#include "PlainTexts.h"
#include "PlaybackDouble.h"
#include "PlayerView.h"
#include "PreviewOpener.h"
#include "PreviewSheet.h"
#include "Published.h"
#include "QuickLookView.h"
#include "SampleFiles.h"
#include "ScreenshotCheck.h"
#include "ShownPlayer.h"
#include "Translation.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class FilePreviewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Look::apply(*qApp); }

    // The file need not exist: several tests pass a path that was never written, because their
    // playback is a double. Each call makes a new id, so two assets of one file still count as
    // different previews.
    NativeMediaAsset asset(const QString& file, const QString& mime) {
        return NativeMediaAsset{QUuid::createUuid(), file, QFileInfo(file).fileName(), mime};
    }

    QTemporaryDir folder;
    QDir dir{folder.path()};
    QWidget window;
    // Filled by the playback doubles of a test. As a member it outlives the previews a test
    // creates on its stack, which may still report a pause while they go.
    PlaybackLog log;
};

// A store whose preview is a media asset, as the AI hub's.
class MediaStore final : public ObservableModel {
public:
    Published<std::optional<NativeMediaAsset>> preview{this, std::nullopt};
    void clearPreview() {
        ++cleared;
        preview.set(std::nullopt);
    }
    int cleared = 0;
};

// True only when dpkg reports the package as fully installed. A missing dpkg-query, a timeout of
// 10 seconds or an unknown package gives false, and so does a removed package whose configuration
// files remain, as its status reads differently.
bool installed(const char* package) {
    QProcess query;
    query.start(u"dpkg-query"_s, {u"-W"_s, u"-f=${Status}"_s, QString::fromLatin1(package)});
    return query.waitForFinished(10000) && query.readAllStandardOutput().contains("install ok installed");
}

} // namespace

// The same PNG stands behind every case, so the type alone decides: the image gets the player when
// it is called video/mp4. The match is case-sensitive and needs the slash, so "Video/mp4" and
// "audio" go to the file look, as does an empty type.
TEST_F(FilePreviewTest, OnlyVideoAndAudioTypesGetThePlayer) {
    const QString file = SampleFiles::image(dir, u"a.png"_s, "PNG");
    const std::pair<QString, bool> cases[] = {
        {u"video/mp4"_s, true},        {u"audio/mpeg"_s, true}, {u"image/png"_s, false},
        {u"application/pdf"_s, false}, {u""_s, false},          {u"Video/mp4"_s, false},
        {u"audio"_s, false},
    };
    for (const auto& [mime, player] : cases) {
        SCOPED_TRACE(mime.toStdString());
        EXPECT_EQ(NativeFilePreview::playsMedia(mime), player);
        // A log for each case keeps the count at 0 or 1; a shared one would add up over the cases.
        PlaybackLog made;
        NativeFilePreview preview(asset(file, mime), nullptr, PlaybackDouble::maker(made));
        preview.show();
        EXPECT_EQ(made.made, player ? 1 : 0);
        EXPECT_EQ(preview.findChild<PlayerView*>() != nullptr, player);
        EXPECT_EQ(preview.findChild<QuickLookView*>() != nullptr, !player);
    }
}

TEST_F(FilePreviewTest, ThePlaybackIsMadeOnceAndPlaysOnlyWhileShown) {
    // The preview is a child of a window not yet shown, so building it does not make it visible
    // and no playback is made. Showing the window shows the child, and that makes the playback.
    NativeFilePreview preview(asset(dir.filePath(u"clip.mp4"_s), u"video/mp4"_s), &window,
                              PlaybackDouble::maker(log));
    EXPECT_EQ(log.made, 0) << "made the first time it is shown";
    window.show();
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(log.calls, QStringList{u"play"_s});
    preview.hide();
    EXPECT_EQ(log.calls, (QStringList{u"play"_s, u"pause"_s}));
    // A child hidden by its own hide() stays hidden until its own show(). The window is still
    // visible here, so playback resumes at once, and hiding and showing the window then adds one
    // more pause and play.
    preview.show();
    window.hide();
    window.show();
    EXPECT_EQ(log.calls, (QStringList{u"play"_s, u"pause"_s, u"play"_s, u"pause"_s, u"play"_s}));
    EXPECT_EQ(log.made, 1) << "the same player throughout";
}

TEST_F(FilePreviewTest, TheControlsPlayPauseSeekAndShowTheTime) {
    // The double starts at 12,000 ms of 65,000 ms, which the label shows as 0:12 / 1:05. The
    // slider counts in milliseconds, so its value is 12,000 as well.
    NativeFilePreview preview(asset(dir.filePath(u"song.mp3"_s), u"audio/mpeg"_s), nullptr,
                              PlaybackDouble::maker(log, 12'000, 65'000));
    preview.show();
    auto* toggle = preview.findChild<QToolButton*>(u"playerToggle"_s);
    auto* position = preview.findChild<QSlider*>(u"playerPosition"_s);
    ASSERT_TRUE(toggle && position);
    EXPECT_EQ(toggle->accessibleName(), u"Пауза"_s) << "playing since it appeared";
    EXPECT_EQ(preview.findChild<QLabel*>(u"playerTime"_s)->text(), u"0:12 / 1:05"_s);
    EXPECT_EQ(position->value(), 12'000);
    toggle->click();
    EXPECT_EQ(toggle->accessibleName(), u"Воспроизвести"_s);
    toggle->click();
    EXPECT_EQ(toggle->accessibleName(), u"Пауза"_s);
    // Stands in for the user moving the slider. Showing the playback's own position also changes
    // the slider, and that must not come back as a seek, so the log holds this one seek and no
    // other.
    position->setValue(30'000);
    EXPECT_EQ(log.calls, (QStringList{u"play"_s, u"pause"_s, u"play"_s, u"seek 30000"_s}))
        << "the position shown never seeks by itself";
    EXPECT_EQ(preview.findChild<QLabel*>(u"playerTime"_s)->text(), u"0:30 / 1:05"_s);
}

// Parts of a second are dropped, so 999 ms is still 0:00. Minutes run on past 59 with no hours:
// 7,384,000 ms is 7,384 s, which is 123 minutes and 4 seconds. A position of -5 shows as 0:00.
TEST(PlayerTimeTest, MinutesAndSecondsOfPlayedAndWhole) {
    const std::tuple<qint64, qint64, QString> cases[] = {
        {0, 0, u"0:00 / 0:00"_s},
        {999, 1'000, u"0:00 / 0:01"_s},
        {61'000, 3'599'000, u"1:01 / 59:59"_s},
        {3'600'000, 7'384'000, u"60:00 / 123:04"_s},
        {-5, 10'000, u"0:00 / 0:10"_s},
    };
    for (const auto& [position, duration, text] : cases)
        EXPECT_EQ(PlayerView::timeText(position, duration), text) << position << " " << duration;
}

// The error text carries markup on purpose: a label that guesses its format would draw it as bold
// instead of showing the tags.
TEST_F(FilePreviewTest, APlayerErrorShowsAsPlainText) {
    NativeFilePreview preview(asset(dir.filePath(u"x.mp4"_s), u"video/mp4"_s), nullptr,
                              PlaybackDouble::maker(log, 0, 0, u"<b>x</b>"_s));
    preview.show();
    const auto* error = preview.findChild<QLabel*>(u"playerError"_s);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), u"<b>x</b>"_s);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(labelsNotPlain(preview), QStringList());
}

TEST_F(FilePreviewTest, AGeneratedWavReallyPlays) {
    // The machine's decoders come with the project's bootstrap, which every CI run does first.
    if (!installed("gstreamer1.0-plugins-base") || !installed("gstreamer1.0-plugins-good"))
        GTEST_SKIP() << "needs the GStreamer plugins that scripts/bootstrap installs";
    const QString file = SampleFiles::write(dir, u"tone.wav"_s, SampleFiles::wav(1500));
    const QByteArray before = SampleFiles::fingerprint(file);
    // No double is passed here, so both previews make their real playback. The first picks the
    // player by the type it is given, the second has only the file to go by.
    const std::pair<const char*, std::function<std::unique_ptr<QWidget>()>> previews[] = {
        {"the AI hub's, by its type",
         [&] { return std::make_unique<NativeFilePreview>(asset(file, u"audio/wav"_s)); }},
        {"the cloud's, by its content", [&] { return std::make_unique<QuickLookView>(file); }},
    };
    for (const auto& [what, make] : previews) {
        SCOPED_TRACE(what);
        const std::unique_ptr<QWidget> preview = make();
        preview->show();
        const auto* player = preview->findChild<ShownPlayer*>();
        ASSERT_TRUE(player);
        MediaPlayback* playback = player->playback();
        ASSERT_TRUE(playback);
        // A position past 200 ms shows that the sound really advances, not merely that play was
        // called. Decoding runs on its own time, so the test waits for each state instead of
        // reading it once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return playback->position() > 200; }, 10000))
            << "at " << playback->position() << ": " << playback->error().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return playback->duration() == 1500; }, 5000))
            << playback->duration();
        EXPECT_EQ(playback->error(), QString());
        preview->hide();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !playback->playing(); }, 5000));
    }
    EXPECT_EQ(SampleFiles::fingerprint(file), before);
}

// The close action must find the playback already paused and destroyed, whichever way the sheet
// goes. Each way is tried on a new sheet with its own log and counter.
TEST_F(FilePreviewTest, EachWayOfClosingTheSheetStopsPlaybackThenRunsTheCloseActionOnce) {
    const QString file = SampleFiles::write(dir, u"tone.wav"_s, SampleFiles::wav());
    const QByteArray before = SampleFiles::fingerprint(file);
    const std::pair<const char*, std::function<void(PreviewSheet&)>> ways[] = {
        {"the button",
         [](PreviewSheet& sheet) { sheet.findChild<QPushButton*>(u"previewClose"_s)->click(); }},
        {"Escape", [](PreviewSheet& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); }},
        {"the window's close button", [](PreviewSheet& sheet) { sheet.close(); }},
        {"destroyed while open", [](PreviewSheet& sheet) { delete &sheet; }},
    };
    window.show();
    for (const auto& [what, close] : ways) {
        SCOPED_TRACE(what);
        PlaybackLog played;
        int closed = 0;
        QStringList seenByClose;
        auto* preview =
            new NativeFilePreview(asset(file, u"audio/wav"_s), nullptr, PlaybackDouble::maker(played));
        // The sheet deletes itself after closing, and in the last case is deleted directly, so a
        // QPointer is needed to see that it is gone; a plain pointer would dangle.
        QPointer<PreviewSheet> sheet = new PreviewSheet(
            window, u"tone.wav"_s, preview,
            [&] {
                // The log is copied inside the action, because only its state at this moment shows
                // the order: play, pause, then no playback alive. Read after the sheet is gone, it
                // could not tell whether the action ran too early.
                ++closed;
                seenByClose = played.calls;
                seenByClose << u"alive %1"_s.arg(played.alive);
            },
            PreviewSheet::playerMinimum);
        sheet->open();
        EXPECT_TRUE(sheet->isModal());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(played.calls, QStringList{u"play"_s});
        close(*sheet);
        QCoreApplication::processEvents();
        // Deferred deletes are not carried out by processEvents when no event loop is running, as
        // here, so they are sent explicitly. Without this the check that the sheet is gone would
        // fail.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(seenByClose, (QStringList{u"play"_s, u"pause"_s, u"alive 0"_s}))
            << "paused and let go before the close action";
        EXPECT_FALSE(sheet) << "a closed sheet goes";
    }
    EXPECT_EQ(SampleFiles::fingerprint(file), before) << "the sheet leaves the file to its owner";
}

// The long name is cut with an ellipsis in the label but stays whole in the window title. The
// second name looks like HTML and must appear letter for letter, tags and ampersand included.
TEST_F(FilePreviewTest, TheNameStandsOnOneLineAsItIs) {
    const QString longName = QString(u"очень длинное имя файла "_s).repeated(12) + u".txt"_s;
    const std::pair<QString, bool> cases[] = {
        {longName, true},
        {u"<b>x</b> & <a href=\"http://127.0.0.1/\">y</a>.txt"_s, false},
    };
    window.show();
    for (const auto& [name, elided] : cases) {
        SCOPED_TRACE(name.toStdString());
        auto* sheet = new PreviewSheet(window, name, new QWidget, {});
        sheet->open();
        QCoreApplication::processEvents();
        const auto* title = sheet->findChild<QLabel*>(u"previewName"_s);
        EXPECT_FALSE(title->wordWrap());
        // Measures the text actually set, after any shortening, against the width the label got
        // from the layout. That is why the events are processed first.
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width());
        if (elided) {
            EXPECT_TRUE(title->text().endsWith(u"…"_s)) << title->text().toStdString();
        } else {
            EXPECT_EQ(title->text(), name);
        }
        EXPECT_EQ(labelsNotPlain(*sheet), QStringList());
        EXPECT_EQ(sheet->windowTitle(), name);
        EXPECT_GE(sheet->width(), 720);
        EXPECT_GE(sheet->height(), 540);
        delete sheet;
    }
}

// An empty type sends the file to QuickLookView, a filled one to NativeFilePreview. The two
// recordings differ in just that, so the player is pictured both when chosen by type and when
// found from the file's content.
TEST_F(FilePreviewTest, PicturesOfThePreviewOfEachKind) {
    struct Case {
        const char* picture;
        QString file;
        QString mime; // for the player
    };
    // Sixty numbered lines with tags, an ampersand and quotes, so the picture shows a long text
    // and would reveal markup being interpreted.
    QByteArray words;
    for (int line = 1; line <= 60; ++line)
        words += "Строка " + QByteArray::number(line) + ": <b>не разметка</b> & \"кавычки\"\n";
    const Case cases[] = {
        {"preview-image", SampleFiles::image(dir, u"photo.jpg"_s, "JPEG", {1600, 1000}), {}},
        {"preview-pdf", SampleFiles::pdf(dir, u"Отчёт за квартал.pdf"_s), {}},
        {"preview-text", SampleFiles::write(dir, u"заметки.txt"_s, words), {}},
        {"preview-audio", SampleFiles::write(dir, u"запись.wav"_s, SampleFiles::wav()), u"audio/wav"_s},
        {"preview-cloud-audio", SampleFiles::write(dir, u"звонок.wav"_s, SampleFiles::wav()), {}},
        {"preview-unknown", SampleFiles::write(dir, u"архив.bin"_s, SampleFiles::randomBytes(123'456)), {}},
    };
    window.resize(1080, 700);
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const bool player = !c.mime.isEmpty();
        // The cast gives both branches of the conditional a common type. The doubles stand at
        // 4,000 of 83,000 ms, so the pictures do not depend on decoders or on how far a real
        // playback has run.
        QWidget* content =
            player ? static_cast<QWidget*>(new NativeFilePreview(asset(c.file, c.mime), nullptr,
                                                                 PlaybackDouble::maker(log, 4'000, 83'000)))
                   : new QuickLookView(c.file, nullptr, PlaybackDouble::maker(log, 4'000, 83'000));
        auto* sheet = new PreviewSheet(window, QFileInfo(c.file).fileName(), content, {},
                                       player ? PreviewSheet::playerMinimum : PreviewSheet::fileMinimum);
        sheet->open();
        // The file look loads its content after it is opened; a picture taken earlier would show
        // it still loading. The player preview has no such view, so the wait is skipped for it.
        if (auto* look = sheet->findChild<QuickLookView*>()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !look->loading(); }, 10000));
        }
        EXPECT_FALSE(ScreenshotCheck::save(*sheet, QString::fromLatin1(c.picture)).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightAtMinimumSize(*sheet), QStringList());
        EXPECT_EQ(ScreenshotCheck::unnamedControls(*sheet), QStringList());
        EXPECT_EQ(labelsNotPlain(*sheet), QStringList());
        EXPECT_EQ(sheet->findChild<QPushButton*>(u"previewClose"_s)->text(), L(u"Закрыть"_s));
        delete sheet;
    }
}

TEST_F(FilePreviewTest, AMediaStoresPreviewPlaysInItsSheetUntilClosed) {
    MediaStore media;
    // The opener gets four things to work with: the model to watch, the id of the current preview
    // or none, a maker for the sheet, and the action that clears the store once the sheet has
    // closed.
    new PreviewOpener(
        window, media,
        [&media] { return media.preview() ? std::optional(media.preview()->id) : std::nullopt; },
        [&](QWidget& view, std::function<void()> closed) {
            // A copy, so the name and the asset handed to the sheet do not depend on the store,
            // whose preview is emptied on closing.
            const NativeMediaAsset shown = *media.preview();
            return new PreviewSheet(view, shown.name,
                                    new NativeFilePreview(shown, nullptr, PlaybackDouble::maker(log)),
                                    std::move(closed), PreviewSheet::playerMinimum);
        },
        [&media] { media.clearPreview(); });
    window.show();
    media.preview.set(asset(dir.filePath(u"result.mp4"_s), u"video/mp4"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<PreviewSheet*>() != nullptr; }, 5000));
    auto* sheet = window.findChild<PreviewSheet*>();
    EXPECT_EQ(sheet->minimumSize(), QSize(720, 520));
    EXPECT_EQ(sheet->windowTitle(), u"result.mp4"_s);
    EXPECT_EQ(log.calls, QStringList{u"play"_s});
    // Closing runs the whole chain: the player pauses, its playback is destroyed, and the store is
    // cleared exactly once, which leaves it without a preview.
    sheet->findChild<QPushButton*>(u"previewClose"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.calls, (QStringList{u"play"_s, u"pause"_s}));
    EXPECT_EQ(log.alive, 0);
    EXPECT_EQ(media.cleared, 1);
    EXPECT_FALSE(media.preview());
}
