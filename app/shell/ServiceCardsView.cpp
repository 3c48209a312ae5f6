/*
 * Draws the service cards as clickable tiles and lays them out in a grid that reflows with the
 * width. ServiceCardsView::present() keeps a pool of ServiceTile buttons, hands changed cards to
 * them and lets arrange() place the shown ones. A click on a tile emits chosen() with that card's
 * actions and the tile itself as the control. The shown count and the column count drive both the
 * tile positions and the height reported to the parent layout, so the two have to stay in step.
 */
#include "ServiceCardsView.h"

#include "FramePieces.h"
#include "PanelPieces.h"
#include "RowGrid.h"
#include "Symbols.h"
#include "VelmoraTheme.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ServiceCards::spacing;
using ServiceCards::tileHeight;

namespace {

constexpr int padding = 14;
constexpr int verticalPadding = 11;

// The labels cover the button, so they let mouse events through; otherwise a click on the text or
// symbol would not reach the tile.
QLabel* passive(const QString& name, QWidget* parent) {
    QLabel* label = FramePieces::plainLabel(name, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Rounds up: 10 cards in 4 columns give (10 + 3) / 4 = 3 rows. No cards give 0 rows.
int rowsFor(qsizetype count, int columns) {
    return columns > 0 ? int((count + columns - 1) / columns) : 0;
}

} // namespace

ServiceTile::ServiceTile(QWidget* parent)
    : QAbstractButton(parent)
    , icon_(passive(u"serviceSymbol"_s, this))
    , title_(passive(u"serviceTitle"_s, this))
    , detail_(passive(u"serviceDetail"_s, this)) {
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab and not by click, so a mouse press does not bring up the focus outline
    // drawn in paintEvent().
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(tileHeight);
    setMinimumWidth(ServiceCards::minimumTileWidth);
    icon_->setFixedHeight(24);
    icon_->setWordWrap(false);
    title_->setWordWrap(false);
    title_->setProperty("mayTruncate", true);
    detail_->setProperty("secondary", true);
    PanelPieces::setSize(*detail_, PanelPieces::TextSize::Subheadline);
    const QFont caption = detail_->font();
    // Room for two wrapped lines, whatever the text: a line takes the font's full height, which its
    // negative leading makes more than the line spacing. A fixed height leaves the tile's layout
    // nothing to recompute when a text starts wrapping, which it could miss and cut the second line.
    const QFontMetrics metrics(caption);
    detail_->setFixedHeight(2 * std::max(metrics.height(), metrics.lineSpacing()));
    detail_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, verticalPadding, padding, verticalPadding);
    // Tighter than the rows of larger cards, so two lines of detail fit the fixed height.
    stack->setSpacing(3);
    stack->addWidget(icon_);
    stack->addWidget(title_);
    stack->addWidget(detail_);
    stack->addStretch(1);
}

void ServiceTile::present(const ServiceCards::Card& card) {
    card_ = card;
    setObjectName(u"serviceCard"_s + QString::number(card.code));
    // paintEvent() does not draw the button's own text; the visible title is the label that
    // fitTitle() fills.
    setText(card.title);
    setAccessibleName(card.title);
    icon_->setPixmap(Symbols::icon(card.symbol, VelmoraTheme::tint).pixmap(24, 24));
    FramePieces::setText(*detail_, card.detail);
    fitTitle();
}

void ServiceTile::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    fitTitle();
}

// Runs after a new card and after each resize. It measures the card's full title rather than the
// label's text, which may already be cut, so a tile that grows wider gets its whole title and
// larger size back.
void ServiceTile::fitTitle() {
    const int room = width() - 2 * padding;
    // A title too long for the tile steps down one size before it is cut.
    QFont font = PanelPieces::font(*title_, PanelPieces::TextSize::Title3, QFont::DemiBold);
    if (QFontMetrics(font).horizontalAdvance(card_.title) > room)
        font = PanelPieces::font(*title_, PanelPieces::TextSize::Headline);
    title_->setFont(font);
    FramePieces::setText(*title_, QFontMetrics(font).elidedText(card_.title, Qt::ElideRight, room));
}

void ServiceTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(hasFocus() ? QPen(VelmoraTheme::tint, 1) : Qt::NoPen);
    painter.setBrush(isDown() ? VelmoraTheme::surface : VelmoraTheme::card);
    // The half-pixel inset centres the one-pixel outline on the pixels at the edge, so the
    // widget's border does not clip it.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

ServiceCardsView::ServiceCardsView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"serviceCards"_s);
    // The height is fixed to the hint but depends on the width, so a parent layout has to ask
    // heightForWidth().
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Tiles are reused by position and surplus ones are hidden, not deleted: going from 10 cards to 8
// keeps 10 tiles, so tiles() can hold more than are shown.
void ServiceCardsView::present(const QList<ServiceCards::Card>& cards) {
    while (tiles_.size() < cards.size()) {
        auto* tile = new ServiceTile(this);
        // The card is read at the time of the click, so a tile that later gets another card needs
        // no new connection.
        connect(tile, &ServiceTile::clicked, this, [this, tile] { emit chosen(tile->card().actions, tile); });
        tiles_ << tile;
    }
    // A shorter list can leave the remaining tiles' cards equal, so the count is compared as well;
    // the height may still have to change.
    bool changed = shownCount_ != cards.size();
    shownCount_ = cards.size();
    for (qsizetype i = 0; i < tiles_.size(); ++i) {
        const bool used = i < cards.size();
        if (used && tiles_[i]->card() != cards[i]) {
            tiles_[i]->present(cards[i]);
            changed = true;
        }
        FramePieces::setVisible(*tiles_[i], used);
    }
    if (changed) {
        arrange();
        updateGeometry();
    }
}

int ServiceCardsView::heightForWidth(int width) const {
    const int rows = rowsFor(shownCount_, ServiceCards::columns(width));
    // Gaps stand only between rows: 3 rows take 3 * 104 + 2 * 10 = 332.
    return rows > 0 ? rows * tileHeight + (rows - 1) * spacing : 0;
}

QSize ServiceCardsView::sizeHint() const {
    return QSize(ServiceCards::minimumTileWidth, heightForWidth(width()));
}

QSize ServiceCardsView::minimumSizeHint() const {
    return QSize(ServiceCards::minimumTileWidth, heightForWidth(width()));
}

void ServiceCardsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Compared before arrange() overwrites columns_. Tiles are placed again on any resize because
    // their width follows the view's, but the height can change only with the number of columns.
    const bool reflow = ServiceCards::columns(event->size().width()) != columns_;
    arrange();
    if (reflow)
        updateGeometry();
}

void ServiceCardsView::arrange() {
    columns_ = ServiceCards::columns(width());
    const int tileWidth = RowGrid::tileWidth(width(), columns_, spacing);
    for (qsizetype i = 0; i < shownCount_; ++i) {
        // Fills row by row and relies on at least one column. With 4 columns, tile 5 lands in row
        // 1, column 1, at a top of 1 * (104 + 10) = 114.
        const int row = int(i) / columns_, column = int(i) % columns_;
        tiles_[i]->setGeometry(column * (tileWidth + spacing), row * (tileHeight + spacing), tileWidth,
                               tileHeight);
    }
}
