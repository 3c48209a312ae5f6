#pragma once

#include <QPlainTextEdit>

// A plain-text field that grows with its text, wrapped lines counted, from `minLines` to `maxLines`
// lines and scrolls beyond. It reports only the user's edits, so a view that shows its store's text with
// setText never writes it back. With a limit it never holds more user-perceived characters than that:
// an edit that goes over keeps the text's beginning and leaves the cursor where the user typed. The Tab
// key moves the focus on, as in a form.
class FittedTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    FittedTextEdit(const QString& name, int minLines, int maxLines, QWidget* parent = nullptr);

    // At most `characters` user-perceived characters from the next edit on; 0 for no limit.
    void setLimit(qsizetype characters);

    // Shows `text`, cut to the limit, without emitting edited(). The text shown already leaves the cursor
    // and the undo history as they are.
    void setText(const QString& text);

signals:
    // The user changed the text: typing, pasting, cutting, undoing.
    void edited(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void userChanged();
    void fit();

    int minLines_;
    int maxLines_;
    qsizetype limit_ = 0;
    bool quiet_ = false; // the text changes from code
};
