#include "DesktopDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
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

QDialogButtonBox::ButtonRole boxRole(DialogRequest::Role role) {
    switch (role) {
    case DialogRequest::Role::Cancel:
        return QDialogButtonBox::RejectRole;
    case DialogRequest::Role::Destructive:
        return QDialogButtonBox::DestructiveRole;
    case DialogRequest::Role::Accept:
        return QDialogButtonBox::AcceptRole;
    }
    return QDialogButtonBox::InvalidRole;
}

// The button Return chooses: the accept button, but the cancel button beside one that destroys
// something, so a destruction always takes a deliberate click. -1 when there is none.
qsizetype returnButton(const QList<DialogRequest::Role>& roles) {
    if (roles.contains(DialogRequest::Role::Destructive))
        return roles.indexOf(DialogRequest::Role::Cancel);
    return roles.indexOf(DialogRequest::Role::Accept);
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

    layout->addSpacing(layout->spacing());
    if (!request.buttons.isEmpty() && request.roles.size() == request.buttons.size())
        layout->addWidget(orderedButtons(request));
    else
        layout->addLayout(buttonRow(request.buttons));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (!fields_.isEmpty())
        fields_.first()->setFocus();
}

QHBoxLayout* DesktopDialog::buttonRow(const QStringList& buttons) {
    // The default button sits at the right end, as desktop dialogs place it; Return always chooses it.
    const QStringList titles = buttons.isEmpty() ? QStringList{u"OK"_s} : buttons;
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (qsizetype i = titles.size() - 1; i >= 0; --i) {
        QPushButton* button = addButton(titles[i], i);
        button->setDefault(i == 0);
        row->addWidget(button);
    }
    return row;
}

QDialogButtonBox* DesktopDialog::orderedButtons(const DialogRequest& request) {
    // The box places each button where the running desktop's dialogs put that role.
    auto* box = new QDialogButtonBox(this);
    box->setObjectName(u"dialogButtons"_s);
    const qsizetype byReturn = returnButton(request.roles);
    for (qsizetype i = 0; i < request.buttons.size(); ++i) {
        QPushButton* button = addButton(request.buttons[i], i);
        button->setDefault(i == byReturn);
        box->addButton(button, boxRole(request.roles[i]));
    }
    return box;
}

QPushButton* DesktopDialog::addButton(const QString& title, qsizetype index) {
    auto* button = new QPushButton(literal(title), this);
    button->setObjectName(u"dialogButton%1"_s.arg(index));
    // Only the default button answers Return, whichever button has the focus.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, index] { done(int(index) + 1); });
    return button;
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

DialogAnswer DesktopDialogs::run(const DialogRequest& request, QObject& owner) {
    DesktopDialog dialog(request, window_);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Whoever asked is gone: the question is void, and nobody is left to take an answer.
    const QPointer<QObject> asking(&owner);
    const QMetaObject::Connection gone =
        QObject::connect(&owner, &QObject::destroyed, &dialog, [&dialog] { dialog.done(QDialog::Rejected); });
    dialog.exec();
    QObject::disconnect(gone);
    DialogAnswer answer = dialog.answer();
    if (!asking)
        answer.button = -1;
    return answer;
}
