// Pictures of the cloud browser in every section at the window's two sizes, each walked for clipped
// texts, unnamed controls and labels that would read markup.
#include "CloudViewFixture.h"
#include "DesktopDialogs.h"
#include "PlainTexts.h"
#include "ScreenshotCheck.h"

#include <QBuffer>
#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// A photo of its own colours, so that the pictures show where each thumbnail lands and how it is cut.
QByteArray photo(int index) {
    // A fresh QImage holds undefined pixels; the gradient fill below covers the whole rectangle,
    // so none of them reach the PNG.
    QImage picture(320, 200, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 320, 200);
    // Hues step by 47 degrees and wrap at 360, the limit fromHsv accepts: index 7 starts at 329,
    // index 8 at 376 - 360 = 16. The nine photos used here therefore start at nine different hues.
    gradient.setColorAt(0, QColor::fromHsv((index * 47) % 360, 140, 230));
    gradient.setColorAt(1, QColor::fromHsv((index * 47 + 120) % 360, 170, 140));
    painter.fillRect(picture.rect(), gradient);
    // A half-transparent circle with equal radii, off the centre: a stretched thumbnail turns it
    // into an ellipse, and a cropped one shifts or cuts it.
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(230, 70), 34, 34);
    // Painting has to be finished before the image is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Fills the fake cloud once, in the constructor, so that each section has something to show. Both
// window sizes then run over this same content, which is why the test must not change it for good.
class CloudBrowserPictures : public CloudViewTest {
protected:
    CloudBrowserPictures() {
        QJsonArray photos;
        for (int i = 0; i < 9; ++i) {
            // Names run from IMG_4100 to IMG_4108. The thumbnail is registered under the very text
            // the row carries as its name; the test waits for nine thumbnails and would time out
            // if the two differed.
            const QString path = u"Фото/IMG_"_s + QString::number(4100 + i) + u".jpg"_s;
            photos.append(QJsonObject{{u"name"_s, path}});
            browser.setThumbnail(path, photo(i));
        }
        browser.setAlbum(u"all"_s, photos);
        // The second title holds a tag and an ampersand, so a label that reads markup or takes "&"
        // as a shortcut shows up in the walk.
        browser.setAlbums({QJsonObject{{u"id"_s, u"1"_s}, {u"title"_s, u"Отпуск на море, июль"_s}},
                           QJsonObject{{u"id"_s, u"2"_s}, {u"title"_s, u"<b>Семья & друзья"_s}}});
        cloud.putFile(u"Документы/План поездки.txt"_s, "plan");
        // A name far wider than a tile, to put the clipping check to work.
        cloud.putFile(
            u"Документы/Очень длинное название отчёта за первый квартал с приложениями и таблицами.pdf"_s,
            "pdf");
        // With the two files above, this makes the three rows the test expects in "Документы".
        cloud.makeFolder(u"Документы/Сканы"_s);
        browser.addTrash(u"Старый черновик.docx"_s, "old");
        browser.addTrash(u"IMG_0001.jpg"_s, "old");
        browser.setPlans({QJsonObject{{u"id"_s, u"p100"_s}, {u"gb"_s, 100}, {u"price"_s, 199}},
                          QJsonObject{{u"id"_s, u"p1000"_s}, {u"gb"_s, 1000}, {u"price"_s, 699}}});
        // 10 GiB, 10737418240 bytes, which does not fit in 32 bits; the LL makes the whole product
        // 64-bit.
        cloud.setQuota(10LL * 1024 * 1024 * 1024);
    }

    // Saves the browser as "cloud-<name>-<width>" and walks it.
    void picture(const QString& name, QWidget& window) {
        // Uses the window's real width, so the two sizes do not overwrite each other's pictures.
        const QString file = u"cloud-"_s + name + u'-' + QString::number(window.width());
        // A failed ASSERT leaves only this helper; the test goes on with its next section.
        ASSERT_FALSE(ScreenshotCheck::save(window, file, window.size()).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(window), QStringList()) << file.toStdString();
        EXPECT_EQ(ScreenshotCheck::unnamedControls(window), QStringList()) << file.toStdString();
        EXPECT_EQ(labelsNotPlain(window), QStringList()) << file.toStdString();
    }
    // The section at its top, as the picker leaves it.
    void section(const QString& key) {
        // Cleared before the section changes, because that change starts a load, which would
        // otherwise list the folder left over from an earlier step.
        cloudStore->folder.set({});
        dispatcher.perform(ShellAction::withText(ShellAction::CloudSection, key));
        settleLoad();
    }
};

TEST_F(CloudBrowserPictures, EverySectionAtBothSizes) {
    for (const QSize size : {QSize(1080, 700), QSize(900, 600)}) {
        SCOPED_TRACE(size.width());
        // The store outlives the view: the first pass ends inside "Документы", and without this
        // the second would open its photos with the back row showing.
        cloudStore->folder.set({});
        make(u"photos"_s, size);
        showAndLoad();
        // Thumbnails arrive after the listing, so the end of the load is not enough to wait for.
        // On failure the counts and the fake's log tell which of the two stopped.
        ASSERT_TRUE(QTest::qWaitFor([&] { return cloudStore->thumbnails().size() == 9; }, 5000))
            << cloudStore->thumbnails().size() << " " << cloudStore->items().size() << " "
            << browser.log().join(u'\n').toStdString();
        redraw();
        picture(u"photos"_s, *view);

        // Without thumbnails: failed, or not yet come.
        cloudStore->thumbnails.set({});
        redraw();
        picture(u"photos-without-thumbnails"_s, *view);

        section(u"files"_s);
        cloudStore->folder.set(u"Документы"_s);
        // Setting the field alone brings no listing; the refresh press loads the folder.
        view->findChild<QPushButton*>(u"cloudRefresh"_s)->click();
        settleLoad();
        ASSERT_EQ(cloudStore->items().size(), 3);
        // Rows show names as they stand (a "/" in the name would make it a folder at the fake).
        cloudStore->items.set(cloudStore->items() +
                              QList{CloudItem{u"9"_s, u"<b>x</b>"_s, u"Документы/<b>x</b>"_s, false, {}}});
        redraw();
        bool literal = false;
        // Hidden tiles are found as well, so only a visible label counts.
        for (const QLabel* label : view->findChildren<QLabel*>(u"tileTitle"_s))
            literal = literal || (label->isVisible() && label->text() == u"<b>x</b>"_s);
        EXPECT_TRUE(literal);
        picture(u"files-in-folder"_s, *view);

        section(u"albums"_s);
        picture(u"albums"_s, *view);

        section(u"shares"_s);
        // Rows set by hand: one with a link and one with only a token, so both kinds appear in the
        // picture.
        cloudStore->items.set(
            {CloudItem{u"0"_s,
                       u"План поездки.txt"_s,
                       u"Документы/План поездки.txt"_s,
                       false,
                       {{u"token"_s, u"t1"_s}, {u"url"_s, u"https://cloud.example.test/s/t1"_s}}},
             CloudItem{u"1"_s, u"Сканы"_s, u"Документы/Сканы"_s, false, {{u"token"_s, u"t2"_s}}}});
        cloudStore->note.set({});
        redraw();
        picture(u"shares"_s, *view);

        section(u"trash"_s);
        picture(u"trash"_s, *view);

        section(u"storage"_s);
        picture(u"storage"_s, *view);

        section(u"files"_s);
        cloudStore->folder.set(u"Документы"_s);
        view->findChild<QPushButton*>(u"cloudRefresh"_s)->click();
        settleLoad();
        // Set only after the load has settled, and taken back below, since the next pass uses the
        // same store.
        cloudStore->busy.set(true);
        cloudStore->note.set(u"Не удалось выполнить действие."_s);
        redraw();
        picture(u"busy-with-note"_s, *view);
        cloudStore->busy.set(false);

        // The deletion dialog as the desktop shows it.
        seams.dialogs.requests.clear();
        // Answer 1 is the second button, the cancelling one, so nothing is deleted and the second
        // size finds the same three rows.
        seams.dialogs.answers = {DialogAnswer{1, {}, {}}};
        cloudStore->confirmation.set(cloudStore->items().at(0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !seams.dialogs.requests.isEmpty(); }, 5000));
        // Built from the recorded request, the first since the list was cleared above.
        DesktopDialog dialog(seams.dialogs.requests.at(0));
        // Named by the size of the pass, as the dialog's own width need not differ between the
        // two.
        const QString name = u"cloud-deletion-"_s + QString::number(size.width());
        ASSERT_FALSE(ScreenshotCheck::save(dialog, name).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(dialog), QStringList());
        view.reset();
    }
}
