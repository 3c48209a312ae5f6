#pragma once

#include "MediaPlayback.h"

#include <QMimeType>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QPdfView;
class ShownPlayer;

// A look at one local file without handing it to another program: an image fitted to the view, a PDF's
// pages at the view's width, audio and video in a ShownPlayer (playing while on screen, stopped as the
// view goes), the text of anything that is text (markup and scripts included) as it stands, never
// rendered, or else a placeholder naming the file. The file is only read; an image is decoded and a PDF
// opened on a worker, the rest at once (a PDF's pages are drawn as they come into view, a text is bounded,
// a player reads as it plays).
class QuickLookView final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Image, Pdf, Media, Text, Placeholder };

    // Only so much of a text is read and shown.
    static constexpr qint64 textLimit = 1024 * 1024;
    // Images are decoded once, their longer side at most this.
    static constexpr int imageEdge = 2560;

    // The file's type by its content, or by its name when the content tells nothing.
    static QMimeType typeOf(const QString& file);
    // How a type is shown, should its file load.
    static Kind kindFor(const QMimeType& type);

    // `make` stands in for the application's player in tests.
    explicit QuickLookView(const QString& file, QWidget* parent = nullptr, MakePlayback make = {});
    ~QuickLookView() override;

    // What it shows: the placeholder also for a file that failed to load.
    Kind kind() const { return kind_; }
    // An image is still being decoded or a PDF opened: the view stands empty until loaded().
    bool loading() const { return loading_; }
    // The player of audio or video, once shown.
    MediaPlayback* playback() const;

signals:
    void loaded();

private:
    class PdfFile;

    bool showImage(const QString& file, const QMimeType& type);
    bool showPdf(const QString& file, const QMimeType& type);
    bool showMedia(const QString& file, const QMimeType& type, MakePlayback make);
    bool showText(const QString& file);
    void showPlaceholder(const QString& file, const QMimeType& type);
    // Ends loading() with `shown`, or with the placeholder when null.
    void finishLoading(QWidget* shown, Kind kind, const QString& file, const QMimeType& type);

    Kind kind_ = Kind::Placeholder;
    bool loading_ = false;
    std::shared_ptr<PdfFile> pdf_;
    QPointer<QPdfView> pages_;
    ShownPlayer* player_ = nullptr;
};
