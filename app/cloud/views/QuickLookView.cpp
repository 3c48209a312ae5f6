#include "QuickLookView.h"

#include "ByteCount.h"
#include "FramePieces.h"
#include "Images.h"
#include "IsolatedName.h"
#include "NativeMediaAsset.h"
#include "PanelPieces.h"
#include "ShownPlayer.h"
#include "Symbols.h"
#include "Translation.h"
#include "VelmoraTheme.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QThread>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

// An image scaled down to fit, centred, never enlarged.
class FittedImage final : public QWidget {
public:
    explicit FittedImage(QImage image)
        : image_(std::move(image)) {
        setObjectName(u"previewImage"_s);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QSizeF natural = QSizeF(image_.size()) / devicePixelRatioF();
        QSizeF shown = natural.scaled(QSizeF(rect().size()), Qt::KeepAspectRatio);
        if (shown.width() > natural.width())
            shown = natural;
        QRectF target(QPointF(), shown);
        target.moveCenter(QRectF(rect()).center());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image_);
    }

private:
    QImage image_;
};

qsizetype longestLine(const QString& text) {
    qsizetype longest = 0;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return longest;
}

// Lines up to this long wrap at word boundaries.
constexpr qsizetype longLine = 10'000;

} // namespace

// A PDF opened on a worker. Its file and document are made on the view's thread and used by the worker
// alone until it is done, so nothing of it belongs to another thread.
class QuickLookView::PdfFile final : public QObject {
public:
    explicit PdfFile(const QString& path)
        : source_(path) {}

    // On the worker: whether the document stands with a page at least.
    bool open() {
        if (!source_.open(QIODevice::ReadOnly))
            return false;
        document_.load(&source_);
        return document_.status() == QPdfDocument::Status::Ready && document_.pageCount() > 0;
    }

    QPdfDocument* document() { return &document_; }

    // Shared by the view and the worker; deleted on the view's thread, whichever lets go last.
    static std::shared_ptr<PdfFile> make(const QString& path) {
        return {new PdfFile(path), [](PdfFile* file) {
                    if (file->thread() == QThread::currentThread())
                        delete file;
                    else
                        file->deleteLater();
                }};
    }

private:
    QFile source_;
    QPdfDocument document_;
};

QMimeType QuickLookView::typeOf(const QString& file) {
    const QMimeDatabase types;
    const QMimeType byContent = types.mimeTypeForFile(file, QMimeDatabase::MatchContent);
    if (!byContent.isDefault())
        return byContent;
    return types.mimeTypeForFile(file, QMimeDatabase::MatchExtension);
}

QuickLookView::Kind QuickLookView::kindFor(const QMimeType& type) {
    // Text first: SVG and HTML are text to read here, never pictures or pages to render.
    if (type.inherits(u"text/plain"_s))
        return Kind::Text;
    if (type.inherits(u"application/pdf"_s))
        return Kind::Pdf;
    if (type.name().startsWith(u"image/"_s))
        return Kind::Image;
    if (type.name().startsWith(u"audio/"_s) || type.name().startsWith(u"video/"_s))
        return Kind::Media;
    return Kind::Placeholder;
}

QuickLookView::QuickLookView(const QString& file, QWidget* parent, MakePlayback make)
    : QWidget(parent) {
    setObjectName(u"quickLook"_s);
    FramePieces::laidOut<QVBoxLayout>(*this, 8);
    const QMimeType type = typeOf(file);
    bool shown = false;
    switch (kindFor(type)) {
    case Kind::Image:
        shown = showImage(file, type);
        break;
    case Kind::Pdf:
        shown = showPdf(file, type);
        break;
    case Kind::Media:
        shown = showMedia(file, type, std::move(make));
        break;
    case Kind::Text:
        shown = showText(file);
        break;
    case Kind::Placeholder:
        break;
    }
    if (!shown)
        showPlaceholder(file, type);
}

QuickLookView::~QuickLookView() {
    // The pages go before the document they show.
    delete pages_.get();
}

MediaPlayback* QuickLookView::playback() const {
    return player_ ? player_->playback() : nullptr;
}

void QuickLookView::finishLoading(QWidget* shown, Kind kind, const QString& file, const QMimeType& type) {
    loading_ = false;
    if (shown) {
        layout()->addWidget(shown);
        shown->setVisible(true);
        kind_ = kind;
    } else {
        showPlaceholder(file, type);
    }
    emit loaded();
}

bool QuickLookView::showImage(const QString& file, const QMimeType& type) {
    // A large picture takes a while to decode: on a worker, while the view stands empty.
    loading_ = true;
    auto* decoding = new QFutureWatcher<std::optional<QImage>>(this);
    connect(decoding, &QFutureWatcherBase::finished, this, [this, decoding, file, type] {
        decoding->deleteLater();
        const std::optional<QImage> image = decoding->result();
        finishLoading(image ? new FittedImage(*image) : nullptr, Kind::Image, file, type);
    });
    decoding->setFuture(QtConcurrent::run([file] { return Images::decodeFile(file, imageEdge); }));
    kind_ = Kind::Image;
    return true;
}

bool QuickLookView::showPdf(const QString& file, const QMimeType& type) {
    // A large or damaged file takes a while to open (a broken cross-reference table is rebuilt from the
    // whole file): on a worker, while the view stands empty.
    loading_ = true;
    pdf_ = PdfFile::make(file);
    auto* opening = new QFutureWatcher<bool>(this);
    connect(opening, &QFutureWatcherBase::finished, this, [this, opening, file, type] {
        opening->deleteLater();
        if (opening->result()) {
            pages_ = new QPdfView;
            pages_->setObjectName(u"previewPdf"_s);
            pages_->setDocument(pdf_->document());
            pages_->setPageMode(QPdfView::PageMode::MultiPage);
            pages_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        } else {
            pdf_.reset();
        }
        finishLoading(pages_, Kind::Pdf, file, type);
    });
    opening->setFuture(QtConcurrent::run([pdf = pdf_] { return pdf->open(); }));
    kind_ = Kind::Pdf;
    return true;
}

bool QuickLookView::showMedia(const QString& file, const QMimeType& type, MakePlayback make) {
    const NativeMediaAsset asset{QUuid::createUuid(), file, QFileInfo(file).fileName(), type.name()};
    player_ = new ShownPlayer(asset, std::move(make));
    layout()->addWidget(player_);
    kind_ = Kind::Media;
    return true;
}

bool QuickLookView::showText(const QString& file) {
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = source.read(textLimit);
    if (head.isNull() && source.error() != QFileDevice::NoError)
        return false;
    const bool cut = !source.atEnd();
    // A character cut at the limit stays in the decoder rather than showing as a broken one.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(head);
    if (cut) {
        QLabel* note = PanelPieces::note(u"previewTextCut"_s, L(u"Показан только первый мегабайт файла."_s));
        layout()->addWidget(note);
        layout()->setContentsMargins(0, 8, 0, 0);
        note->setContentsMargins(16, 0, 16, 0);
    }
    auto* view = new QPlainTextEdit;
    view->setObjectName(u"previewText"_s);
    view->setReadOnly(true);
    // Finding word breaks in a line of a million letters (minified code, encoded data) takes Qt over a
    // minute; such a text wraps anywhere instead.
    if (longestLine(text) > longLine)
        view->setWordWrapMode(QTextOption::WrapAnywhere);
    view->setFont(PanelPieces::codeFont(PanelPieces::font(*view, PanelPieces::TextSize::Body).pointSize()));
    view->setPlainText(text);
    layout()->addWidget(view);
    kind_ = Kind::Text;
    return true;
}

void QuickLookView::showPlaceholder(const QString& file, const QMimeType& type) {
    kind_ = Kind::Placeholder;
    const QFileInfo info(file);
    auto* icon = new QLabel;
    icon->setObjectName(u"previewIcon"_s);
    QIcon themed = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (themed.isNull())
        themed = Symbols::icon(u"doc"_s, VelmoraTheme::secondaryText);
    icon->setPixmap(themed.pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    QLabel* name = FramePieces::plainLabel(u"previewFileName"_s);
    PanelPieces::setSize(*name, PanelPieces::TextSize::Title3);
    name->setText(isolatedName(info.fileName()));
    QLabel* kind = FramePieces::plainLabel(u"previewFileType"_s);
    kind->setProperty("tone", u"secondary"_s);
    kind->setText(type.comment().isEmpty() || type.comment() == type.name()
                      ? type.name()
                      : u"%1 (%2)"_s.arg(type.comment(), type.name()));
    QLabel* size = FramePieces::plainLabel(u"previewFileSize"_s);
    size->setProperty("tone", u"secondary"_s);
    size->setText(byteCount(info.size()));
    auto* box = qobject_cast<QVBoxLayout*>(layout());
    box->setContentsMargins(24, 24, 24, 24);
    box->addStretch(1);
    box->addWidget(icon);
    for (QLabel* label : {name, kind, size}) {
        label->setAlignment(Qt::AlignCenter);
        box->addWidget(label);
    }
    box->addStretch(1);
}
