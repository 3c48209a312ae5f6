/*
 * Shows a text in a window of its own, built around a read-only plain text edit with a close
 * button under it. The edit displays the form OutsideText::inParts makes of the text and keeps the
 * original beside it, so that copying can go back from displayed positions to the original
 * characters.
 */
#include "OutsideTextReader.h"

#include "FramePieces.h"
#include "OutsideText.h"
#include "Translation.h"

#include <QDialog>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

class ReaderText final : public QPlainTextEdit {
public:
    explicit ReaderText(const QString& text)
        : full_(text)
        , shown_(OutsideText::inParts(text)) {
        setObjectName(u"outsideTextReaderText"_s);
        setReadOnly(true);
        setUndoRedoEnabled(false);
        setTabChangesFocus(true);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setPlainText(shown_.text);
    }

protected:
    // The selection's positions count in the displayed text, so they are mapped through shown_ to
    // full_; the two must come from the same text for the result to match.
    QMimeData* createMimeDataFromSelection() const override {
        const QTextCursor cursor = textCursor();
        auto* data = new QMimeData;
        data->setText(OutsideText::original(shown_, full_, cursor.selectionStart(), cursor.selectionEnd()));
        return data;
    }

private:
    const QString full_;
    const OutsideText::Shown shown_;
};

} // namespace

void OutsideTextReader::open(QWidget& from, const QString& text) {
    auto* dialog = new QDialog(from.window());
    dialog->setObjectName(u"outsideTextReader"_s);
    // open() returns at once and keeps no pointer: closing deletes the dialog, and its edit and
    // button with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(L(u"Текст целиком"_s));
    auto* column = FramePieces::laidOut<QVBoxLayout>(*dialog, 12, 12);
    auto* reader = new ReaderText(text);
    column->addWidget(reader, 1);
    auto* close = new QPushButton(L(u"Закрыть"_s));
    close->setObjectName(u"outsideTextReaderClose"_s);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    column->addWidget(close, 0, Qt::AlignRight);
    dialog->resize(720, 560);
    dialog->show();
    reader->setFocus();
}
