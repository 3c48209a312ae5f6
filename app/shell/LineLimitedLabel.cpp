#include "LineLimitedLabel.h"

#include "FramePieces.h"
#include "OutsideText.h"

#include <QTextLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

LineLimitedLabel::LineLimitedLabel(const QString& name, int lines, QWidget* parent)
    : QLabel(parent)
    , lines_(std::max(1, lines)) {
    setObjectName(name);
    FramePieces::makePlain(*this);
    setWordWrap(false);
    setProperty("mayTruncate", true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void LineLimitedLabel::setFullText(const QString& text) {
    if (text == full_)
        return;
    full_ = text;
    laidOut_ = OutsideText::bounded(text);
    setAccessibleName(text);
    setText(fitted(contentsRect().width()));
    updateGeometry();
}

QString LineLimitedLabel::fitted(int width) const {
    if (width <= 0)
        return laidOut_;
    // A character that takes room is at least a pixel wide, so the lines show at most a character per
    // pixel: the rest is cut before it is laid out (a text of zero-width marks only ends sooner).
    const qsizetype room = qsizetype(lines_) * (width + 1);
    const QString text = laidOut_.size() > room ? laidOut_.left(room) + OutsideText::ellipsis : laidOut_;
    // The lines before the last as the text wraps; the rest on the last line, cut short where it runs over.
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    int rest = 0;
    while (shown.size() < lines_ - 1) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        shown.append(text.mid(line.textStart(), line.textLength()).trimmed());
        rest = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (rest >= text.size())
        return shown.join(u'\n');
    shown.append(fontMetrics().elidedText(text.mid(rest).trimmed(), Qt::ElideRight, width));
    return shown.join(u'\n');
}

int LineLimitedLabel::heightForWidth(int width) const {
    const int rows =
        int(fitted(width - contentsMargins().left() - contentsMargins().right()).count(u'\n')) + 1;
    return rows * fontMetrics().lineSpacing() + contentsMargins().top() + contentsMargins().bottom();
}

QSize LineLimitedLabel::sizeHint() const {
    return {fontMetrics().averageCharWidth() * 12, heightForWidth(width() > 0 ? width() : 400)};
}

QSize LineLimitedLabel::minimumSizeHint() const {
    return {0, fontMetrics().lineSpacing()};
}

void LineLimitedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    const QString text = fitted(contentsRect().width());
    if (text != this->text())
        setText(text);
}
