#include "DesktopDialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Wide enough that a sentence or two wraps into a few lines, as an alert's text does.
constexpr int textWidth = 360;

QLabel* plainLabel(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setMinimumWidth(textWidth);
    return label;
}

// Buttons and check boxes read "&" as a shortcut mark; doubled, it is shown as written.
QString literal(QString text) {
    return text.replace(u'&', u"&&"_s);
}

} // namespace

DesktopDialog::DesktopDialog(const DialogRequest& request, QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"dialog"_s);
    auto* layout = new QVBoxLayout(this);

    QLabel* message = plainLabel(request.message, u"dialogMessage"_s, this);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    if (!request.informativeText.isEmpty())
        layout->addWidget(plainLabel(request.informativeText, u"dialogInformativeText"_s, this));

    // An accessory of a given size holds its rows in a block of its own; otherwise they join the column.
    QWidget* rowsParent = this;
    QVBoxLayout* rows = layout;
    if (request.accessorySize.isValid()) {
        rowsParent = new QWidget(this);
        rowsParent->setObjectName(u"dialogAccessory"_s);
        rowsParent->setFixedWidth(request.accessorySize.width());
        rowsParent->setMinimumHeight(request.accessorySize.height());
        rows = new QVBoxLayout(rowsParent);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(5);
        layout->addWidget(rowsParent);
    }

    for (qsizetype i = 0; i < request.checkBoxes.size(); ++i) {
        auto* box = new QCheckBox(literal(request.checkBoxes[i].label), rowsParent);
        box->setObjectName(u"dialogCheckBox%1"_s.arg(i));
        box->setChecked(request.checkBoxes[i].checked);
        rows->addWidget(box);
        checkBoxes_.append(box);
    }

    for (qsizetype i = 0; i < request.fields.size(); ++i) {
        const DialogRequest::Field& wanted = request.fields[i];
        if (!wanted.label.isEmpty()) {
            QLabel* label = plainLabel(wanted.label, u"dialogFieldLabel%1"_s.arg(i), rowsParent);
            if (rowsParent != this)
                label->setMinimumWidth(std::min(textWidth, request.accessorySize.width()));
            rows->addWidget(label);
        }
        QWidget* field = nullptr;
        if (wanted.multiline) {
            auto* lines = new QPlainTextEdit(wanted.text, rowsParent);
            lines->setPlaceholderText(wanted.placeholder);
            lines->setTabChangesFocus(true);
            field = lines;
        } else {
            auto* line = new QLineEdit(wanted.text, rowsParent);
            line->setPlaceholderText(wanted.placeholder);
            if (wanted.masked)
                line->setEchoMode(QLineEdit::Password);
            field = line;
        }
        field->setObjectName(u"dialogField%1"_s.arg(i));
        field->setAccessibleName(wanted.label.isEmpty() ? wanted.placeholder : wanted.label);
        if (wanted.size.width() >= 0)
            field->setFixedWidth(wanted.size.width());
        // The asked height is a floor: a taller font must not clip the text.
        if (wanted.size.height() >= 0)
            field->setFixedHeight(std::max(wanted.size.height(), field->minimumSizeHint().height()));
        rows->addWidget(field);
        fields_.append(field);
    }
    if (rows != layout)
        rows->addStretch();

    // The default button sits at the right end, as desktop dialogs place it; Return always chooses it.
    const QStringList titles = request.buttons.isEmpty() ? QStringList{u"OK"_s} : request.buttons;
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (qsizetype i = titles.size() - 1; i >= 0; --i) {
        auto* button = new QPushButton(literal(titles[i]), this);
        button->setObjectName(u"dialogButton%1"_s.arg(i));
        button->setAutoDefault(false);
        button->setDefault(i == 0);
        connect(button, &QPushButton::clicked, this, [this, i] { done(int(i) + 1); });
        row->addWidget(button);
    }
    layout->addSpacing(layout->spacing());
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (!fields_.isEmpty())
        fields_.first()->setFocus();
}

DialogAnswer DesktopDialog::answer() const {
    DialogAnswer answer;
    answer.button = result() - 1; // done(index + 1) per button; 0 (Rejected) when closed
    for (const QCheckBox* box : checkBoxes_)
        answer.checked.append(box->isChecked());
    for (const QWidget* field : fields_) {
        if (const auto* lines = qobject_cast<const QPlainTextEdit*>(field))
            answer.texts.append(lines->toPlainText());
        else
            answer.texts.append(static_cast<const QLineEdit*>(field)->text());
    }
    return answer;
}

DialogAnswer DesktopDialogs::run(const DialogRequest& request) {
    DesktopDialog dialog(request, window_);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.exec();
    return dialog.answer();
}
