/*
 * Brings each way of closing to finish(), which tears down the content and then reports to the
 * caller. The button goes through reject() to done(), and the destructor covers a sheet destroyed
 * while open; finished_ makes the second arrival harmless.
 */
#include "PreviewSheet.h"

#include "FramePieces.h"
#include "IsolatedName.h"
#include "PanelPieces.h"
#include "Translation.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PreviewSheet::PreviewSheet(QWidget& parent, const QString& name, QWidget* content,
                           std::function<void()> closed, QSize minimum)
    : QDialog(&parent)
    , name_(isolatedName(name))
    , title_(FramePieces::plainLabel(u"previewName"_s))
    , close_(PanelPieces::button(u"previewClose"_s, L(u"Закрыть"_s)))
    , content_(content)
    , closed_(std::move(closed)) {
    setObjectName(u"previewSheet"_s);
    setWindowTitle(name_);
    setMinimumSize(minimum);
    resize(minimum);
    // The name stands on one line, elided to the room the button leaves.
    title_->setWordWrap(false);
    title_->setProperty("mayTruncate", true);
    // Ignoring the label's width hint lets it shrink below its text, so a long name cannot widen
    // the sheet.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    PanelPieces::setSize(*title_, PanelPieces::TextSize::Headline);
    // Otherwise Enter in the dialog could press this button and close the sheet.
    close_->setAutoDefault(false);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(12);
    header->addWidget(title_, 1);
    header->addWidget(close_);
    auto* column = FramePieces::laidOut<QVBoxLayout>(*this, 0);
    column->addLayout(header);
    column->addWidget(content, 1);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    // The label gets its text only from elideName(), run at each resize of the label.
    title_->installEventFilter(this);
}

PreviewSheet::~PreviewSheet() {
    finish();
}

void PreviewSheet::done(int result) {
    QDialog::done(result);
    finish();
    // Deferred, since done() can be running inside a click signal from the sheet's own button.
    deleteLater();
}

void PreviewSheet::finish() {
    // Marked before any work, so a callback that closes or deletes the sheet again returns here at
    // once.
    if (std::exchange(finished_, true))
        return;
    // Hidden, the content's player pauses; destroyed, it lets go of the file. Only then the caller may
    // remove it.
    if (content_) {
        content_->hide();
        delete content_;
    }
    // Moved into a local first, so the member is already empty during the call and the captures
    // are released right after it.
    if (const std::function<void()> closed = std::exchange(closed_, nullptr))
        closed();
}

bool PreviewSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_ && event->type() == QEvent::Resize)
        elideName();
    return QDialog::eventFilter(watched, event);
}

void PreviewSheet::elideName() {
    const int room = std::max(0, title_->contentsRect().width());
    // Elides from the full name_, not the label's text, so a widened sheet regains the letters it
    // had cut.
    FramePieces::setText(*title_, QFontMetrics(title_->font()).elidedText(name_, Qt::ElideRight, room));
}
