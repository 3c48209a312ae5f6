/*
 * Draws the sidebar from a plain value and turns clicks and keys into one signal that carries
 * actions and the control they came from. The constructor builds the fixed parts once, and
 * present() then keeps a copy of the given value and pushes it into the labels, buttons, keys and
 * row widgets. Keys, the refresh button and row clicks look up their actions in what was presented
 * last, so they follow the picture on screen. Drawing and measuring share the row widgets, which
 * is why the constructor first presents a full sidebar, takes its width, and then presents an
 * empty one.
 */
#include "SidebarView.h"

#include "FramePieces.h"
#include "Look.h"
#include "PanelPieces.h"
#include "RowListView.h"
#include "Symbols.h"
#include "Translation.h"
#include "VelmoraTheme.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using SidebarRoutes::Row;

namespace {

// Lets the mouse through, so a click on the label lands on the button it lies on, and keeps the
// text on one line.
QLabel* passiveLabel(const QString& name, QWidget* parent) {
    QLabel* label = FramePieces::plainLabel(name, parent);
    label->setWordWrap(false);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Measured by the font alone: asking a label for its size hint would polish it under the application's
// style sheet, which then restores that moment's font and colour over later ones.
int textWidth(const QLabel& label, const QString& text) {
    return QFontMetrics(label.font()).horizontalAdvance(text);
}

// Serves both as the row list's key and as the widget's object name, so two rows of one list need
// different results: a tab with shortcut 3 gives sideTab3, and two tabs with shortcut 0 would
// collide. A cloud section is told apart by the text of its last action, so it must carry at least
// one action.
QString rowName(const Row& row) {
    if (row.kind == Row::Divider)
        return u"sideDivider"_s;
    if (row.kind == Row::CloudSection)
        return u"cloudSection."_s + row.actions.last().text;
    return u"sideTab"_s + QString::number(row.shortcut);
}

} // namespace

SideRow::SideRow(QWidget* parent)
    : QAbstractButton(parent)
    , icon_(passiveLabel(u"sideIcon"_s, this))
    , title_(passiveLabel(u"sideTitle"_s, this))
    , sub_(passiveLabel(u"sideSub"_s, this))
    , badge_(passiveLabel(u"sideBadge"_s, this)) {
    setCursor(Qt::PointingHandCursor);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(title_);
    texts->addWidget(sub_);
    auto* line = new QHBoxLayout(this);
    line->setSpacing(10);
    line->addWidget(icon_);
    // The stretch gives the texts all spare width and so pushes the badge to the right edge.
    line->addLayout(texts, 1);
    line->addWidget(badge_);
    badge_->setText(u"VPN"_s);
    PanelPieces::setSize(*badge_, PanelPieces::TextSize::Caption2, QFont::Bold);
    PanelPieces::setSize(*sub_, PanelPieces::TextSize::Caption);
    sub_->setProperty("secondary", true);
    sub_->setProperty("mayTruncate", true);
}

// Can run again and again on one widget, so whatever depends on the kind of row or its selection
// is set anew here. The row is kept because painting, measuring and the click handler read it
// later.
void SideRow::present(const Row& row) {
    row_ = row;
    setObjectName(rowName(row));
    const bool divider = row.kind == Row::Divider;
    const bool cloud = row.kind == Row::CloudSection;
    // A disabled button takes neither clicks nor focus, which leaves the divider a mere line.
    setEnabled(!divider);
    setFocusPolicy(divider ? Qt::NoFocus : Qt::TabFocus);
    setText(row.title);
    setAccessibleName(row.title);
    for (QLabel* label : {icon_, title_, sub_, badge_})
        FramePieces::setVisible(*label, !divider);
    if (divider) {
        setFixedHeight(9);
        return;
    }
    // Undoes the fixed height of the divider branch. Without this a widget that had shown a
    // divider would stay 9 high with a title in it.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    layout()->setContentsMargins(cloud ? 30 : 10, cloud ? 6 : 8, 10, cloud ? 6 : 8);
    layout()->setSpacing(cloud ? 9 : 10);
    // Three looks: a selected row is tinted, an unselected cloud section is soft, an unselected
    // tab has plain ink. The title gets its colour by name through a property, while the icon is a
    // pixmap and must be made in the actual colour, so both choices have to stay in step.
    const bool soft = cloud && !row.selected;
    const QColor text = row.selected ? VelmoraTheme::tint : soft ? VelmoraTheme::softInk : VelmoraTheme::ink;
    Look::setProperty(*title_, "tone", row.selected ? u"tint"_s : soft ? u"softInk"_s : u"ink"_s);
    const int symbol = cloud ? 12 : 15;
    // A fixed width keeps titles aligned whatever the symbol's shape, and it also sets the minimum
    // width that neededWidth() adds up.
    icon_->setFixedWidth(cloud ? 18 : 22);
    icon_->setPixmap(Symbols::icon(row.symbol, text).pixmap(symbol, symbol));
    PanelPieces::setSize(*title_, cloud ? PanelPieces::TextSize::Body : PanelPieces::TextSize::Headline,
                         cloud && !row.selected ? QFont::Normal : QFont::DemiBold);
    FramePieces::setText(*title_, row.title);
    FramePieces::setText(*sub_, row.sub);
    FramePieces::setVisible(*sub_, !row.sub.isEmpty());
    FramePieces::setVisible(*badge_, !row.badge.isEmpty());
    // The labels repaint themselves, but the selection's background is painted by the row and has
    // to be asked for.
    update();
}

// Adds up the parts of the row's line as present() last set them, so it has to be called after
// present(). The second line is left out, since it may be truncated. A divider needs nothing and
// gives 0, which never wins the caller's maximum.
int SideRow::neededWidth() const {
    if (row_.kind == Row::Divider)
        return 0;
    const QMargins margins = layout()->contentsMargins();
    // For a tab this is 10 + 10 for the margins, 22 for the icon and 10 for the gap, so a title 80
    // wide needs 132. A badge text 25 wide adds 10 + 25 + 10 and makes it 177.
    int need = margins.left() + margins.right() + icon_->minimumWidth() + layout()->spacing() +
               textWidth(*title_, row_.title);
    // The badge's padding of 5 on either side comes from its style sheet.
    if (!row_.badge.isEmpty())
        need += layout()->spacing() + textWidth(*badge_, row_.badge) + 10;
    return need;
}

// Paints just what lies behind the labels, which are child widgets and draw themselves on top
// afterwards.
void SideRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (row_.kind == Row::Divider) {
        painter.setPen(QPen(VelmoraTheme::srgb(0.12, 0.13, 0.23, 0.12), 1));
        // At a height of 9 the line runs at 4.5, the middle of a pixel row, so it stays one sharp
        // pixel despite antialiasing.
        painter.drawLine(QPointF(10, height() / 2.0), QPointF(width() - 10, height() / 2.0));
        return;
    }
    const bool cloud = row_.kind == Row::CloudSection;
    if (row_.selected) {
        QColor back = VelmoraTheme::tint;
        back.setAlphaF(cloud ? 0.07f : 0.12f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(back);
        painter.drawRoundedRect(QRectF(rect()), cloud ? 8 : 9, cloud ? 8 : 9);
    }
    if (hasFocus()) {
        painter.setPen(QPen(VelmoraTheme::tint, 1));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so the half-pixel inset keeps the whole outline inside
        // the widget. On the bare edge its outer half would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    }
}

SidebarView::SidebarView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"sidebar"_s);
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(VelmoraTheme::sidebarWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(VelmoraTheme::sidebarInset, 0, VelmoraTheme::sidebarInset, 0);
    column->setSpacing(2);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 18, 8, 14);
    header->setSpacing(9);
    auto* shield = passiveLabel(u"productSymbol"_s, this);
    shield->setPixmap(Symbols::icon(u"shield.lefthalf.filled"_s, VelmoraTheme::tint).pixmap(22, 22));
    auto* product = passiveLabel(u"productName"_s, this);
    product->setText(u"VelmoraHub"_s);
    PanelPieces::setSize(*product, PanelPieces::TextSize::Title3);
    maxBadge_ = passiveLabel(u"maxBadge"_s, this);
    maxBadge_->setText(u"MAX"_s);
    PanelPieces::setSize(*maxBadge_, PanelPieces::TextSize::Caption, QFont::Black);
    header->addWidget(shield);
    header->addWidget(product);
    header->addWidget(maxBadge_);
    header->addStretch(1);
    column->addLayout(header);

    rows_ = new RowListView(RowListView::Natural);
    rows_->setSpacing(2);
    rows_->setRows<Row>({
        .key = rowName,
        .make =
            [this] {
                auto* row = new SideRow;
                // The actions are read at the time of the click, not when the row is made, because
                // present() may give the same widget a new row later.
                connect(row, &SideRow::clicked, this, [this, row] { emit chosen(row->row().actions, row); });
                return row;
            },
        .update = [](QWidget& row, const Row& shown) { static_cast<SideRow&>(row).present(shown); },
        .name = [](const Row& row) { return row.title; },
    });
    column->addWidget(rows_);
    // Takes the spare height, which holds the VPN block and the footer at the bottom.
    column->addStretch(1);

    vpn_ = new QPushButton(this);
    vpn_->setObjectName(u"vpnBlock"_s);
    vpn_->setFlat(true);
    auto* vpnLine = FramePieces::laidOut<QHBoxLayout>(*vpn_, 8, 10);
    vpnDot_ = passiveLabel(u"vpnDot"_s, vpn_);
    vpnDot_->setFixedSize(9, 9);
    vpnTitle_ = passiveLabel(u"vpnBlockTitle"_s, vpn_);
    PanelPieces::setSize(*vpnTitle_, PanelPieces::TextSize::Headline);
    vpnButton_ = passiveLabel(u"vpnBlockButton"_s, vpn_);
    PanelPieces::setSize(*vpnButton_, PanelPieces::TextSize::Subheadline, QFont::Bold);
    vpnButton_->setProperty("tone", u"tint"_s);
    vpnLine->addWidget(vpnDot_);
    vpnLine->addWidget(vpnTitle_, 1);
    vpnLine->addWidget(vpnButton_);
    // A push button works out its size from its own text and icon, and this one has neither.
    // Without the layout's height as a minimum the labels inside could be squeezed.
    vpn_->setMinimumHeight(vpnLine->sizeHint().height());
    connect(vpn_, &QPushButton::clicked, this,
            [this] { emit chosen({ShellAction{ShellAction::ToggleVPN}}, vpn_); });
    column->addWidget(vpn_);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(6, 8, 6, 14);
    name_ = passiveLabel(u"accountName"_s, this);
    name_->setProperty("secondary", true);
    name_->setProperty("mayTruncate", true);
    PanelPieces::setSize(*name_, PanelPieces::TextSize::Subheadline);
    name_->setMinimumWidth(0);
    // With its size hint ignored, a long account name takes what the two buttons leave over
    // instead of pushing them out of the fixed width.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    refresh_ = new QToolButton(this);
    refresh_->setObjectName(u"refresh"_s);
    refresh_->setAutoRaise(true);
    refresh_->setIcon(Symbols::icon(u"arrow.clockwise"_s, VelmoraTheme::ink));
    refresh_->setToolTip(L(u"Обновить"_s));
    refresh_->setAccessibleName(L(u"Обновить"_s));
    connect(refresh_, &QToolButton::clicked, this, [this] { emit chosen(shown_.footer.refresh, refresh_); });
    logout_ = new QPushButton(L(u"Выйти"_s, u"sign-out"), this);
    logout_->setObjectName(u"logout"_s);
    logout_->setFlat(true);
    PanelPieces::setSize(*logout_, PanelPieces::TextSize::Subheadline);
    connect(logout_, &QPushButton::clicked, this,
            [this] { emit chosen({ShellAction{ShellAction::Logout}}, logout_); });
    footer->addWidget(name_, 1);
    footer->addWidget(refresh_);
    footer->addWidget(logout_);
    column->addLayout(footer);

    // Window-wide, so they work while a web page or a text field has the focus.
    for (int digit = 1; digit <= 8; ++digit) {
        auto* key = new QAction(this);
        // present() reads the digit back from the last character of this name, so the name must
        // end in it and the digits must stay below 10.
        key->setObjectName(u"shortcut"_s + QString::number(digit));
        key->setShortcut(QKeySequence(u"Ctrl+"_s + QString::number(digit)));
        key->setShortcutContext(Qt::WindowShortcut);
        connect(key, &QAction::triggered, this, [this, digit] { chooseShortcut(digit); });
        addAction(key);
        // The order counts: present() treats the first eight as the digit keys and the last one as
        // the VPN key.
        shortcuts_ << key;
    }
    auto* vpnKey = new QAction(this);
    vpnKey->setObjectName(u"shortcutVPN"_s);
    vpnKey->setShortcut(QKeySequence(QString::fromLatin1(SidebarRoutes::vpnShortcut)));
    vpnKey->setShortcutContext(Qt::WindowShortcut);
    connect(vpnKey, &QAction::triggered, this, [this] {
        // The key has no visible control to hide or grey out, so it checks the shown block itself:
        // no block, or a disabled one, means nothing is sent.
        if (shown_.vpn && shown_.vpn->enabled)
            emit chosen({ShellAction{ShellAction::ToggleVPN}}, vpn_);
    });
    addAction(vpnKey);
    shortcuts_ << vpnKey;
    // Every row it can show, made now, so they come first in the window's tab order.
    SidebarRoutes::State all;
    all.tab = 9;
    all.signedIn = all.vpnActive = all.isMax = true;
    present(SidebarRoutes::sidebar(all));
    // The frame's width, or wider where a translation's titles need more: a title is never cut.
    setFixedWidth(std::max(VelmoraTheme::sidebarWidth, widthOfEverything()));
    // Starts out with no rows, no VPN block and these keys disabled until a real state is
    // presented.
    present(SidebarRoutes::Sidebar{});
}

// Takes the widest row or the VPN block, whichever is wider, and adds the column's side insets.
// With rows up to 150, a block of 170 and insets of 10 on either side the result is 190.
int SidebarView::widthOfEverything() const {
    int need = 0;
    for (qsizetype i = 0; i < rows_->count(); ++i)
        if (const auto* row = static_cast<const SideRow*>(rows_->rowWidget(i)))
            need = std::max(need, row->neededWidth());
    const QLayout& line = *vpn_->layout();
    const QMargins margins = line.contentsMargins();
    // Three parts in one line make two gaps. The dot's fixed size makes its width valid even
    // before any layout has run.
    need = std::max(need, margins.left() + margins.right() + 2 * line.spacing() + vpnDot_->width() +
                              textWidth(*vpnTitle_, vpnTitle_->text()) +
                              textWidth(*vpnButton_, vpnButton_->text()));
    const QMargins inset = layout()->contentsMargins();
    return need + inset.left() + inset.right();
}

// Sends the actions of the first tab row with this digit, as if it had been clicked. An index into
// the shown rows also serves for the row widgets, because present() hands the list over unchanged.
// Cloud sections are passed over, and a digit without a tab does nothing.
void SidebarView::chooseShortcut(int digit) {
    for (qsizetype i = 0; i < shown_.rows.size(); ++i) {
        const Row& row = shown_.rows.at(i);
        if (row.kind == Row::Tab && row.shortcut == digit)
            return emit chosen(row.actions, rows_->rowWidget(i));
    }
}

void SidebarView::present(const SidebarRoutes::Sidebar& sidebar) {
    shown_ = sidebar;
    FramePieces::setVisible(*maxBadge_, sidebar.maxBadge);
    rows_->present(sidebar.rows);
    FramePieces::setVisible(*rows_, !sidebar.rows.isEmpty());
    for (QAction* key : std::as_const(shortcuts_).first(8)) {
        const int digit = key->objectName().back().digitValue();
        // A digit key is live just while a tab with that digit is shown; a disabled action's
        // shortcut does not fire. With tabs 1 to 3 on show, Ctrl+4 to Ctrl+8 are off.
        key->setEnabled(std::any_of(sidebar.rows.cbegin(), sidebar.rows.cend(), [digit](const Row& row) {
            return row.kind == Row::Tab && row.shortcut == digit;
        }));
    }
    shortcuts_.last()->setEnabled(sidebar.vpn && sidebar.vpn->enabled);

    FramePieces::setVisible(*vpn_, sidebar.vpn.has_value());
    // Without a block the old texts stay in the hidden button and are overwritten before it is
    // shown again.
    if (sidebar.vpn) {
        const SidebarRoutes::VPNBlock& block = *sidebar.vpn;
        FramePieces::setText(*vpnTitle_, block.title);
        FramePieces::setText(*vpnButton_, block.button);
        Look::setProperty(*vpnTitle_, "tone", u"ink"_s);
        Look::setProperty(*vpnDot_, "on", block.on);
        vpn_->setToolTip(block.tooltip);
        vpn_->setAccessibleName(block.title);
        FramePieces::setEnabled(*vpn_, block.enabled);
    }
    FramePieces::setText(*name_, sidebar.footer.name);
    FramePieces::setEnabled(*refresh_, sidebar.footer.refreshEnabled);
    FramePieces::setVisible(*logout_, sidebar.footer.logoutShown);
    FramePieces::setEnabled(*logout_, sidebar.footer.logoutEnabled);
}
