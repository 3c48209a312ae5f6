/*
 * Builds the card's widgets once and afterwards only changes their texts, icons and visibility.
 * The constructor lays out the rows and wires the buttons, then presents an empty card; each later
 * call of present replaces shown_ and redraws from the new card. Opening the cloud and uploading
 * carry fixed actions, while the folder button takes its action from shown_, so its meaning
 * follows the card last presented. A click changes nothing here: it leaves through chosen,
 * together with the button it came from.
 */
#include "CloudCardView.h"

#include "ElidedButton.h"
#include "FramePieces.h"
#include "PanelPieces.h"
#include "Symbols.h"
#include "Translation.h"
#include "VelmoraTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Sets the "secondary" property at creation, so the label carries it before it is first shown.
QLabel* secondary(const QString& name, PanelPieces::TextSize size, QWidget* parent) {
    QLabel* label = FramePieces::plainLabel(name, parent);
    label->setProperty("secondary", true);
    PanelPieces::setSize(*label, size);
    return label;
}

} // namespace

CloudCardView::CloudCardView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"cloudCardContent"_s);
    auto* rows = FramePieces::laidOut<QVBoxLayout>(*this, 14, 22);

    auto* title = new QHBoxLayout;
    auto* symbol = new QLabel(this);
    symbol->setObjectName(u"cloudSymbol"_s);
    symbol->setPixmap(Symbols::icon(u"icloud.fill"_s, VelmoraTheme::tint).pixmap(28, 28));
    QLabel* name = FramePieces::plainLabel(u"cloudTitle"_s, this);
    name->setText(u"Velmora Cloud"_s);
    PanelPieces::setSize(*name, PanelPieces::TextSize::Title2);
    title->addWidget(symbol);
    title->addWidget(name, 1);
    rows->addLayout(title);

    teaser_ = secondary(u"cloudTeaser"_s, PanelPieces::TextSize::Body, this);
    rows->addWidget(teaser_);
    auto* figures = FramePieces::group(u"cloudFigures"_s, 6);
    // The group's layout sits on a holder widget. Keeping that holder lets present hide the usage,
    // bar and file count in one call.
    figures_ = figures->parentWidget();
    usage_ = FramePieces::plainLabel(u"cloudUsage"_s, figures_);
    PanelPieces::setSize(*usage_, PanelPieces::TextSize::Headline);
    bar_ = new QProgressBar(figures_);
    bar_->setObjectName(u"cloudBar"_s);
    // QProgressBar counts in whole numbers, so the fraction from 0 to 1 is drawn in thousandths.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    files_ = secondary(u"cloudFiles"_s, PanelPieces::TextSize::Subheadline, figures_);
    figures->addWidget(usage_);
    figures->addWidget(bar_);
    figures->addWidget(files_);
    rows->addWidget(figures_);

    auto* folder = new QHBoxLayout;
    folder->setSpacing(8);
    folderSymbol_ = new QLabel(this);
    folderSymbol_->setObjectName(u"folderSymbol"_s);
    folderText_ = secondary(u"folderState"_s, PanelPieces::TextSize::Subheadline, this);
    folder->addWidget(folderSymbol_, 0, Qt::AlignTop);
    folder->addWidget(folderText_, 1);
    rows->addLayout(folder);

    open_ = new QPushButton(Symbols::icon(u"photo.on.rectangle"_s, Qt::white), L(u"Открыть облако"_s), this);
    open_->setObjectName(u"openCloud"_s);
    open_->setProperty("prominent", true);
    open_->setMinimumHeight(32);
    connect(open_, &QPushButton::clicked, this, [this] { emit chosen({ShellAction::selectTab(9)}, open_); });
    rows->addWidget(open_);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(8);
    upload_ = new ElidedButton(u"uploadToCloud"_s, this);
    upload_->setIcon(Symbols::icon(u"icloud.and.arrow.up"_s, VelmoraTheme::ink));
    upload_->setFullText(L(u"Загрузить"_s));
    connect(upload_, &QPushButton::clicked, this,
            [this] { emit chosen({ShellAction{ShellAction::UploadToCloud}}, upload_); });
    folder_ = new ElidedButton(u"syncFolder"_s, this);
    // Reads shown_ at the moment of the click, so one connection serves both opening the folder
    // and turning sync on.
    connect(folder_, &QPushButton::clicked, this, [this] { emit chosen({shown_.folderAction}, folder_); });
    // Two buttons share the card's width equally, each with a narrower inner margin.
    for (ElidedButton* button : {upload_, folder_}) {
        button->setMinimumHeight(30);
        button->setProperty("paired", true);
        pair->addWidget(button, 1);
    }
    rows->addLayout(pair);

    QLabel* hint = secondary(u"dropHintText"_s, PanelPieces::TextSize::Caption, this);
    hint->setText(L(u"Перетащите файлы или папки в окно — они загрузятся в облако."_s));
    rows->addWidget(hint);
    // Puts the card in its not-loaded form before real data arrives: without figures, the figures
    // block is hidden.
    present(CloudCardRoutes::Card{});
}

void CloudCardView::present(const CloudCardRoutes::Card& card) {
    // Kept for the folder button, whose click can come long after this call.
    shown_ = card;
    FramePieces::setText(*teaser_, card.teaser);
    FramePieces::setVisible(*teaser_, !card.figures);
    FramePieces::setVisible(*figures_, card.figures.has_value());
    // Without figures the labels keep their former texts, unseen because their holder is hidden.
    if (card.figures) {
        FramePieces::setText(*usage_, card.figures->usage);
        FramePieces::setVisible(*bar_, card.figures->bar.has_value());
        // A bar of 0.2567 becomes 256, as the conversion drops the fraction. A missing bar is set
        // to 0 while hidden, so no old value remains in it.
        bar_->setValue(int(card.figures->bar.value_or(0) * 1000));
        FramePieces::setText(*files_, card.figures->files);
    }
    folderSymbol_->setPixmap(Symbols::icon(card.folderSymbol, VelmoraTheme::tint).pixmap(16, 16));
    FramePieces::setText(*folderText_, card.folderText);
    folder_->setFullText(card.folderButton);
    folder_->setIcon(Symbols::icon(card.folderButtonSymbol, VelmoraTheme::ink));
}
