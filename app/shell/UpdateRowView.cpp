/*
 * Lays out the home page's last row and fills it from a computed Row. Only the version and the
 * report button change afterwards; the note and the check button keep their construction texts.
 * Clicks leave as `chosen`, together with the button they came from.
 */
#include "UpdateRowView.h"

#include "FramePieces.h"
#include "Look.h"
#include "PanelPieces.h"
#include "Translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// A flat button with the hand cursor, so that it reads as a link in the row.
QPushButton* borderless(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    PanelPieces::setSize(*button, PanelPieces::TextSize::Subheadline);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

UpdateRowView::UpdateRowView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"updateRow"_s);
    auto* row = FramePieces::laidOut<QHBoxLayout>(*this, 10);
    version_ = FramePieces::plainLabel(u"version"_s, this);
    // The version must stay on one line, however narrow the row gets.
    version_->setWordWrap(false);
    version_->setProperty("secondary", true);
    PanelPieces::setSize(*version_, PanelPieces::TextSize::Subheadline);
    report_ = borderless(u"reportProblem"_s, L(u"🆘 Не работает"_s), this);
    Look::preferEmojiFont(*report_);
    connect(report_, &QPushButton::clicked, this,
            [this] { emit chosen({ShellAction{ShellAction::ReportProblem}}, report_); });
    QLabel* note = FramePieces::plainLabel(u"updateNote"_s, this);
    note->setText(L(u"Обновления проверяются автоматически"_s));
    note->setProperty("secondary", true);
    PanelPieces::setSize(*note, PanelPieces::TextSize::Subheadline);
    note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPushButton* check = borderless(u"checkUpdates"_s, L(u"Проверить обновления"_s), this);
    // `check` is captured by value because it is a local pointer, while the report button is
    // reached through its member.
    connect(check, &QPushButton::clicked, this,
            [this, check] { emit chosen({ShellAction{ShellAction::CheckForUpdates}}, check); });
    row->addWidget(version_);
    row->addWidget(report_);
    // This stretch and the note have equal factors and share the spare width, which pushes the
    // check button to the right edge.
    row->addStretch(1);
    row->addWidget(note, 1);
    row->addWidget(check);
}

void UpdateRowView::present(const UpdateRowRoutes::Row& row) {
    FramePieces::setText(*version_, row.version);
    FramePieces::setVisible(*report_, row.reportShown);
    // The text is set only when it differs, which spares a needless layout pass on redraws.
    if (report_->text() != row.report)
        report_->setText(row.report);
    FramePieces::setEnabled(*report_, row.reportEnabled);
}
