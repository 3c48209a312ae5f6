// The look at a local file: how each kind shows, and the limits that keep an untrusted file harmless.
#include "QuickLookView.h"

#include "PlaybackDouble.h"
#include "PlayerView.h"
#include "ResidentMemory.h"
#include "SampleFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeDatabase>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = QuickLookView::Kind;

// GoogleTest builds a new fixture object for each test, so every test writes into an empty folder
// of its own, which QTemporaryDir deletes with its files when the test ends.
class QuickLookViewTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        return SampleFiles::write(dir, name, bytes);
    }

    QTemporaryDir folder;
    // Must stay below `folder`: members are initialised in the order they are declared, and this
    // one reads the path of that one.
    QDir dir{folder.path()};
};

// Gives a failed check a word to print in place of a bare enum value. EXPECT_EQ on two `const
// char*` compares the pointers, not the letters. That holds here because one kind comes back as
// the same literal on each call, so compare the result only with another result of this function.
const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Image:
        return "image";
    case Kind::Pdf:
        return "pdf";
    case Kind::Media:
        return "media";
    case Kind::Text:
        return "text";
    case Kind::Placeholder:
        return "placeholder";
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so a
    // compiler can warn when a new kind is not handled.
    return "?";
}

} // namespace

TEST_F(QuickLookViewTest, EachGeneratedFileShowsAsItsKindAndStaysAsItWas) {
    // The script and the tags make the difference visible: a view that rendered the page would
    // hold only "hi", while the check below wants the whole source back.
    const QByteArray html =
        "<!DOCTYPE html><html><body><script>document.title='ran'</script>hi</body></html>";
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"><rect/></svg>";
    struct Case {
        const char* what;
        QString path;
        Kind kind;
        QByteArray text; // what the text view holds, for text
    };
    // The files are written while this array is being built, all into one folder, so two rows must
    // not share a name or the later one would overwrite the earlier one's file.
    const Case cases[] = {
        {"PNG", SampleFiles::image(dir, u"picture.png"_s, "PNG"), Kind::Image, {}},
        {"JPEG", SampleFiles::image(dir, u"photo.jpg"_s, "JPEG"), Kind::Image, {}},
        {"PDF", SampleFiles::pdf(dir, u"document.pdf"_s), Kind::Pdf, {}},
        {"text", write(u"notes.txt"_s, "первая строка\nsecond line\n"), Kind::Text,
         "первая строка\nsecond line\n"},
        {"HTML with a script, as its source", write(u"page.html"_s, html), Kind::Text, html},
        {"SVG, as its source", write(u"shape.svg"_s, svg), Kind::Text, svg},
        {"JSON", write(u"data.json"_s, "{\"a\": [1, 2]}"), Kind::Text, "{\"a\": [1, 2]}"},
        {"WAV", write(u"sound.wav"_s, SampleFiles::wav()), Kind::Media, {}},
        {"random bytes", write(u"blob.bin"_s, SampleFiles::randomBytes(4096)), Kind::Placeholder, {}},
        {"random bytes named as a picture",
         write(u"fake.png"_s, SampleFiles::randomBytes(4096)),
         Kind::Placeholder,
         {}},
        {"a PDF by its content, whatever its name", SampleFiles::pdf(dir, u"report.txt"_s), Kind::Pdf, {}},
        {"text without a name's help", write(u"README"_s, "plain words\n"), Kind::Text, "plain words\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before a view exists. It joins the hash of the bytes, the modification time and
        // the permissions, so rewriting the same bytes would normally show too.
        const QByteArray before = SampleFiles::fingerprint(c.path);
        // Declared outside the inner block because the playback holds a reference to it and lowers
        // `alive` in its destructor. The log has to outlive the view and is read once more after
        // it.
        PlaybackLog played;
        {
            QuickLookView view(c.path, nullptr, PlaybackDouble::maker(played));
            view.resize(720, 480);
            view.show();
            // Waiting turns the event loop, which lets a load that finishes later reach the view.
            // It is an ASSERT because the checks below make sense only for a finished view.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 10000));
            EXPECT_EQ(kindName(view.kind()), kindName(c.kind));
            if (c.kind == Kind::Text) {
                const auto* text = view.findChild<QPlainTextEdit*>(u"previewText"_s);
                ASSERT_TRUE(text);
                EXPECT_EQ(text->toPlainText(), QString::fromUtf8(c.text));
                EXPECT_TRUE(text->isReadOnly());
            }
            if (c.kind == Kind::Image) {
                EXPECT_TRUE(view.findChild<QWidget*>(u"previewImage"_s));
            }
            if (c.kind == Kind::Pdf) {
                const auto* pages = view.findChild<QPdfView*>(u"previewPdf"_s);
                ASSERT_TRUE(pages);
                // Two is the default page count of SampleFiles::pdf, so a reader that stopped
                // after the first page would fail here.
                EXPECT_EQ(pages->document()->pageCount(), 2);
                EXPECT_EQ(pages->pageMode(), QPdfView::PageMode::MultiPage);
                EXPECT_EQ(pages->zoomMode(), QPdfView::ZoomMode::FitToWidth);
            }
            // Checked for every row and in both directions: media must have a player, and the
            // other kinds must not.
            EXPECT_EQ(view.findChild<PlayerView*>() != nullptr, c.kind == Kind::Media);
            if (c.kind == Kind::Media) {
                // The whole list is compared, so a second "play" or a "seek" at the start would
                // fail as well.
                EXPECT_EQ(played.calls, QStringList{u"play"_s}) << "playing as it shows";
            }
            if (c.kind == Kind::Placeholder) {
                EXPECT_EQ(view.findChild<QLabel*>(u"previewFileName"_s)->text(),
                          QFileInfo(c.path).fileName());
                // The expected type name is taken from typeOf for the same file, so the label has
                // to agree with the view's own detection and no MIME name is fixed here.
                EXPECT_TRUE(view.findChild<QLabel*>(u"previewFileType"_s)
                                ->text()
                                .contains(QuickLookView::typeOf(c.path).name()));
            }
        }
        EXPECT_EQ(played.alive, 0) << "a player goes with its view";
        EXPECT_EQ(SampleFiles::fingerprint(c.path), before) << "the preview only reads";
    }
}

// Checks both sides of a load that has not finished: what the view holds straight after its
// constructor, and what it holds once loading ends, for a good document and for a broken one.
TEST_F(QuickLookViewTest, APdfOpensOnAWorkerWhileTheViewStandsEmpty) {
    // A damaged file makes the reader rebuild its table from the whole file: a big one took seconds.
    QByteArray damaged = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\n";
    // The 4 MiB come from a generator with a fixed seed, so each run meets the same damage.
    damaged += SampleFiles::randomBytes(4 * 1024 * 1024);
    const std::tuple<const char*, QString, Kind> cases[] = {
        {"a PDF", SampleFiles::pdf(dir, u"document.pdf"_s), Kind::Pdf},
        {"a damaged file with a PDF's header", write(u"damaged.pdf"_s, damaged), Kind::Placeholder},
    };
    for (const auto& [what, file, kind] : cases) {
        SCOPED_TRACE(what);
        QuickLookView view(file);
        int loaded = 0;
        // Connected after the constructor has returned, so a signal sent from inside it would be
        // missed and the count below would stay 0 instead of 1.
        QObject::connect(&view, &QuickLookView::loaded, [&] { ++loaded; });
        // These three checks must come before anything that turns the event loop, or the load
        // could already be over. Neither the pages nor the placeholder may be there yet.
        EXPECT_TRUE(view.loading()) << "never opened while the window waits";
        EXPECT_FALSE(view.findChild<QPdfView*>());
        EXPECT_FALSE(view.findChild<QLabel*>(u"previewFileName"_s));
        view.resize(720, 480);
        view.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 20000));
        EXPECT_EQ(loaded, 1);
        EXPECT_EQ(kindName(view.kind()), kindName(kind));
        const auto* pages = view.findChild<QPdfView*>(u"previewPdf"_s);
        // Covers the damaged file too: no page view may be left behind when the result is a
        // placeholder.
        EXPECT_EQ(pages != nullptr, kind == Kind::Pdf);
        if (pages) {
            EXPECT_TRUE(pages->isVisible());
            EXPECT_EQ(pages->document()->pageCount(), 2);
        }
    }
}

TEST_F(QuickLookViewTest, AnImageClaimingAHugeSizeIsRefusedWithoutTheMemory) {
    const QString path = write(u"huge.png"_s, enormousPng());
    // Starts as a kind that the check below rejects, so the test cannot pass without the
    // assignment in the lambda.
    Kind kind = Kind::Image;
    // The view is made, loaded and destroyed inside the measured call, which is why its kind is
    // copied out before it goes.
    const qint64 growth = ResidentMemory::growthDuring([&] {
        QuickLookView view(path);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 10000));
        kind = view.kind();
    });
    EXPECT_EQ(kindName(kind), kindName(Kind::Placeholder));
    EXPECT_LT(growth, 64 * 1024 * 1024) << "40 GB were claimed";
}

TEST_F(QuickLookViewTest, ALongTextShowsItsFirstMegabyteWithTheNote) {
    struct Case {
        const char* what;
        QByteArray bytes;
        qsizetype shown; // characters
        bool note;
    };
    // One line is 37 bytes but 25 characters: twelve letters of two bytes, two spaces, ten digits
    // and the line break. The limit counts bytes and `shown` counts characters, so the expected
    // length of the 3 MiB row is found by decoding the cut prefix.
    const QByteArray line = "строка текста 0123456789\n"; // Cyrillic: two bytes a letter
    QByteArray three;
    while (three.size() < 3 * QuickLookView::textLimit)
        three += line;
    QByteArray lines;
    // Each line is 99 letters and a break, 100 bytes of ASCII, so bytes and characters agree. The
    // loop may run past the limit; `left` then trims to the exact size.
    while (lines.size() < QuickLookView::textLimit)
        lines += QByteArray(99, 'a') + '\n';
    const QByteArray exact = lines.left(QuickLookView::textLimit);
    // The limit falls inside a two-byte letter: it is left out, never shown broken.
    const QByteArray split = lines.left(QuickLookView::textLimit - 1) + "я";
    // A file of exactly textLimit bytes is whole and gets no note. The split row has textLimit + 1
    // bytes, since its last letter takes two, so it shows textLimit - 1 characters and the note.
    const Case cases[] = {
        {"3 MiB", three, QString::fromUtf8(three.left(QuickLookView::textLimit)).size(), true},
        {"exactly the limit", exact, QuickLookView::textLimit, false},
        {"a letter across the limit", split, QuickLookView::textLimit - 1, true},
        {"one line of a megabyte, without a break to wrap at", QByteArray(QuickLookView::textLimit, 'a'),
         QuickLookView::textLimit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round overwrites the same file, which works because the view of the round before is
        // destroyed at the end of the loop body.
        const QString file = write(u"long.txt"_s, c.bytes);
        QElapsedTimer shownIn;
        shownIn.start();
        QuickLookView view(file);
        view.resize(720, 480);
        view.show();
        // Paints the view into a pixmap at once, so the layout of the text falls inside the
        // measured time instead of waiting for a later paint event.
        view.grab();
        // Wrapping a megabyte without a break at word boundaries took Qt over a minute.
        EXPECT_LT(shownIn.elapsed(), 20'000);
        // There is no wait for loading here, unlike in the tests above: the text has to be in
        // place by the time the view has been shown and grabbed.
        const auto* text = view.findChild<QPlainTextEdit*>(u"previewText"_s);
        ASSERT_TRUE(text);
        const QString shown = text->toPlainText();
        EXPECT_EQ(shown.size(), c.shown);
        EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
        const auto* note = view.findChild<QLabel*>(u"previewTextCut"_s);
        // A missing label and a hidden one both count as no note.
        EXPECT_EQ(note && note->isVisible(), c.note);
        if (note) {
            EXPECT_EQ(note->text(), u"Показан только первый мегабайт файла."_s);
        }
    }
}

TEST_F(QuickLookViewTest, TheContentDecidesBeforeTheName) {
    struct Case {
        const char* what;
        QString name;
        QByteArray bytes;
        QString type;
    };
    // The first row holds just the opening sixteen bytes of a PNG, with no picture data, so its
    // type must come from the leading bytes alone. In the last row randomBytes sets the first byte
    // to 1 to match no known type, which leaves the extension to decide.
    const Case cases[] = {
        {"a picture named as text", u"a.txt"_s, QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"),
         u"image/png"_s},
        {"text named as a picture", u"b.png"_s, "just words\n", u"text/plain"_s},
        {"unknown bytes go by the name", u"c.mp3"_s, SampleFiles::randomBytes(64), u"audio/mpeg"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuickLookView::typeOf(write(c.name, c.bytes)).name(), c.type) << c.what;
}
