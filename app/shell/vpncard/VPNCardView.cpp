/*
 * Shows the whole VPN card and passes the user's choices on. Data runs one way: present() turns
 * the model into an Input, card() turns that into a Card kept in shown_, and the widgets are set
 * from it. A click takes its action out of shown_ and goes through choose(), which emits it and
 * then presents again, so the card ends up showing the model's state whether or not the choice was
 * accepted. Widgets are made once in the constructor; later changes are to text, tone, visibility
 * and enabled state. The server list is cached separately, because it is rebuilt only when its own
 * inputs change.
 */
#include "VPNCardView.h"

#include "CardPieces.h"
#include "EntryPick.h"
#include "FramePieces.h"
#include "Look.h"
#include "PanelPieces.h"
#include "RepairPrompt.h"
#include "ServerListRoutes.h"
#include "Symbols.h"
#include "Translation.h"
#include "VPNCardSections.h"
#include "VelmoraModel.h"
#include "VelmoraTheme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace VPNCardRoutes;
using FramePieces::setText;

namespace {

// Skips drawing when symbol and colour are the ones already shown. The size is not part of the
// remembered key, so a label has to be drawn at one size throughout: 20 for the connect symbol, 16
// for the others.
void setIcon(QLabel& label, const QString& symbol, const QColor& color, int size = 16) {
    const QString key = symbol + color.name();
    if (label.property("symbolKey").toString() == key)
        return;
    label.setProperty("symbolKey", key);
    label.setPixmap(Symbols::icon(symbol, color).pixmap(size, size));
}

// Starts at the default size of setIcon(); the connect symbol is enlarged to 20 afterwards to
// match its larger pixmap.
QLabel* iconLabel(const QString& name) {
    QLabel* label = FramePieces::plainLabel(name);
    label->setFixedSize(16, 16);
    return label;
}

QPushButton* button(const QString& name) {
    auto* b = new QPushButton;
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Shows `widget` in `tone` through the style sheet rule its `property` picks.
void setTone(QWidget& widget, const char* property, Tone tone) {
    // The property holds the tone's name, not a colour, so the style sheet decides the look.
    // Callers here use "tone", "bordered" and "filled" as properties.
    Look::setProperty(widget, property, CardPieces::toneName(tone));
}

} // namespace

// The model is held by reference and must outlive the view. The layout belongs to the view from
// the start, so widgets added to it directly get their parent at once.
VPNCardView::VPNCardView(VelmoraModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , repairPrompt_(new RepairPrompt(model, this)) {
    setObjectName(u"vpnCardContent"_s);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(22, 10, 22, 22);
    rows->setSpacing(20);

    power_ = new QToolButton;
    power_->setObjectName(u"powerButton"_s);
    power_->setFixedSize(136, 136);
    power_->setIconSize(QSize(66, 66));
    power_->setAutoRaise(true);
    power_->setCursor(Qt::PointingHandCursor);
    power_->setMask(QRegion(0, 0, 136, 136, QRegion::Ellipse)); // only the circle answers
    // The braces copy the action into a new list before choose() runs. That matters because
    // choose() ends in present(), which replaces shown_ while the handler is still running.
    connect(power_, &QToolButton::clicked, this, [this] { choose({shown_.power.action}, power_); });
    rows->addWidget(power_, 0, Qt::AlignHCenter);

    auto* status = new QVBoxLayout;
    status->setSpacing(5);
    status_ = CardPieces::label(u"vpnStatus"_s, Tone::Ink);
    status_->setAlignment(Qt::AlignHCenter);
    PanelPieces::setSize(*status_, PanelPieces::TextSize::Title);
    message_ = CardPieces::label(u"vpnMessage"_s, Tone::Secondary);
    message_->setAlignment(Qt::AlignHCenter);
    status->addWidget(status_);
    status->addWidget(message_);
    rows->addLayout(status);

    auto* paidBlock = new QVBoxLayout;
    paidBlock->setSpacing(6);
    paid_ = new QFrame;
    paid_->setObjectName(u"paidDays"_s);
    auto* capsule = new QHBoxLayout(paid_);
    capsule->setContentsMargins(14, 7, 14, 7);
    paidIcon_ = iconLabel(u"paidDaysSymbol"_s);
    paidText_ = CardPieces::label(u"paidDaysText"_s);
    paidText_->setWordWrap(false);
    PanelPieces::setSize(*paidText_, PanelPieces::TextSize::Body, QFont::DemiBold);
    capsule->addWidget(paidIcon_);
    capsule->addWidget(paidText_);
    sharedLine_ = CardPieces::label(u"sharedLine"_s, Tone::Secondary);
    sharedLine_->setAlignment(Qt::AlignHCenter);
    PanelPieces::setSize(*sharedLine_, PanelPieces::TextSize::Footnote);
    renew_ = button(u"renewSubscription"_s);
    // Reads two optionals without a check. This relies on present() showing the button only when
    // both paid and renew are set, from the same card that shown_ holds.
    connect(renew_, &QPushButton::clicked, this, [this] { choose({shown_.paid->renew->action}, renew_); });
    paidBlock->addWidget(paid_, 0, Qt::AlignHCenter);
    paidBlock->addWidget(sharedLine_);
    paidBlock->addWidget(renew_, 0, Qt::AlignHCenter);
    rows->addLayout(paidBlock);

    sections_ = new VPNCardSections;
    // Choices made in the sections take the same path as the card's own buttons, so they too are
    // followed by a fresh present().
    connect(sections_, &VPNCardSections::chosen, this, &VPNCardView::choose);
    rows->addWidget(sections_);

    auto* activation = FramePieces::group(u"activationRow"_s, 6);
    activation_ = activation->parentWidget();
    auto* activationLine = new QHBoxLayout;
    activationIcon_ = iconLabel(u"activationSymbol"_s);
    activationText_ = CardPieces::label(u"activationStatus"_s);
    activationText_->setAlignment(Qt::AlignLeft | Qt::AlignTop); // beside its symbol, not below it
    PanelPieces::setSize(*activationText_, PanelPieces::TextSize::Footnote);
    activationLine->addWidget(activationIcon_, 0, Qt::AlignTop);
    activationLine->addWidget(activationText_, 1);
    activate_ = button(u"activateMac"_s);
    // The fill is set once here; present() calls setTone() for the connect and renew buttons, but
    // not for this one.
    activate_->setProperty("filled", CardPieces::toneName(Tone::Tint));
    connect(activate_, &QPushButton::clicked, this, [this] { choose({shown_.activate->action}, activate_); });
    activation->addLayout(activationLine);
    activation->addWidget(activate_, 0, Qt::AlignLeft);
    rows->addWidget(activation_);

    connect_ = button(u"connectVPN"_s);
    connect_->setFixedHeight(46);
    // The button carries its own row of symbol, busy bar and title in place of a button text. This
    // is why present() has to supply the accessible name and the minimum width itself.
    auto* connectRow = new QHBoxLayout(connect_);
    connectRow->setSpacing(10);
    connectIcon_ = iconLabel(u"connectSymbol"_s);
    connectIcon_->setFixedSize(20, 20);
    connectBusy_ = new QProgressBar;
    connectBusy_->setObjectName(u"connectBusy"_s);
    connectBusy_->setRange(0, 0);
    connectBusy_->setTextVisible(false);
    connectBusy_->setFixedSize(20, 6);
    connectText_ = CardPieces::label(u"connectTitle"_s);
    connectText_->setWordWrap(false);
    PanelPieces::setSize(*connectText_, PanelPieces::TextSize::Title3, QFont::DemiBold);
    // Child widgets would otherwise take the mouse events that land on them; letting these through
    // makes the whole button react, its title and symbol included.
    for (QWidget* part : {static_cast<QWidget*>(connectIcon_), static_cast<QWidget*>(connectBusy_),
                          static_cast<QWidget*>(connectText_)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Equal stretches at both ends keep the contents centred whatever the title's length.
    connectRow->addStretch(1);
    connectRow->addWidget(connectIcon_);
    connectRow->addWidget(connectBusy_);
    connectRow->addWidget(connectText_);
    connectRow->addStretch(1);
    connect(connect_, &QPushButton::clicked, this, [this] { choose({shown_.connect.action}, connect_); });
    rows->addWidget(connect_);

    repair_ = button(u"repairService"_s);
    repair_->setProperty("bordered", CardPieces::toneName(Tone::Tint));
    connect(repair_, &QPushButton::clicked, this, [this] { choose({shown_.repair->action}, repair_); });
    // The prompt's answer brings its own action and does not read shown_.repair, so it works even
    // if the repair button has gone by then. The button still serves as the origin of the choice.
    connect(repairPrompt_, &RepairPrompt::answered, this,
            [this](const ShellAction& action) { choose({action}, repair_); });
    rows->addWidget(repair_, 0, Qt::AlignHCenter);

    offerText_ = CardPieces::label(u"offerText"_s, Tone::Secondary);
    offerText_->setAlignment(Qt::AlignHCenter);
    offer_ = button(u"getSubscription"_s);
    offer_->setProperty("filled", CardPieces::toneName(Tone::Tint));
    connect(offer_, &QPushButton::clicked, this, [this] { choose({shown_.offer->action}, offer_); });
    rows->addWidget(offerText_);
    rows->addWidget(offer_, 0, Qt::AlignHCenter);

    footer_ = CardPieces::label(u"vpnFooter"_s, Tone::Secondary);
    footer_->setAlignment(Qt::AlignHCenter);
    PanelPieces::setSize(*footer_, PanelPieces::TextSize::Footnote);
    maintenance_ = CardPieces::label(u"maintenanceLine"_s, Tone::Orange);
    maintenance_->setAlignment(Qt::AlignHCenter);
    // This text is fixed for the life of the view; present() just shows or hides the line.
    maintenance_->setText(L(u"Технические работы: новые подключения временно недоступны"_s));
    PanelPieces::setSize(*maintenance_, PanelPieces::TextSize::Footnote);
    rows->addWidget(footer_);
    rows->addWidget(maintenance_);

    // Comes last because present() touches nearly all the widgets made above.
    present();
}

// The emit must come before present(): with a directly connected receiver the model has then
// handled the choice, and the card shows the result.
void VPNCardView::choose(const QList<ShellAction>& actions, QWidget* origin) {
    emit chosen(actions, origin);
    // A refused choice leaves the model as it was: showing the model again puts the picker back.
    present();
}

// Can be called at any time to catch up with the model; it reads the state afresh and needs no
// hint of what changed.
void VPNCardView::present() {
    const Input input = VPNCardRoutes::inputOf(model_);
    // Stored before any widget is updated, so the click handlers and the visible buttons refer to
    // the same card.
    shown_ = card(input);
    const Card& c = shown_;

    CardPieces::apply(*power_, c.power, true);
    setTone(*power_, "tone", c.power.tone);

    setText(*status_, c.status);
    setText(*message_, c.message);
    FramePieces::setVisible(*message_, !c.message.isEmpty());

    FramePieces::setVisible(*paid_, c.paid.has_value());
    // The test of c.paid comes first and guards the access behind it; without paid days the
    // capsule, the shared line and the renew button are all hidden.
    FramePieces::setVisible(*sharedLine_, c.paid && !c.paid->sharedLine.isEmpty());
    FramePieces::setVisible(*renew_, c.paid && c.paid->renew);
    if (c.paid) {
        const QColor tone = CardPieces::color(c.paid->tone);
        setIcon(*paidIcon_, c.paid->symbol, tone);
        setText(*paidText_, c.paid->text);
        setTone(*paidText_, "tone", c.paid->tone);
        setTone(*paid_, "tone", c.paid->tone);
        setText(*sharedLine_, c.paid->sharedLine);
        if (c.paid->renew) {
            CardPieces::apply(*renew_, *c.paid->renew);
            setTone(*renew_, "bordered", c.paid->renew->tone);
        }
    }

    // The sections decide for the activation row and the connect button too: without them all
    // three are hidden and their contents are left as they were.
    const bool eligible = c.sections.has_value();
    FramePieces::setVisible(*sections_, eligible);
    FramePieces::setVisible(*activation_, eligible);
    FramePieces::setVisible(*connect_, eligible);
    if (eligible) {
        // Everything that decides whether the list is rebuilt. The ping state is not in Input, so
        // it comes straight from the model. Choosing another server changes the key and rebuilds
        // the list; a new status message alone does not.
        ListKey key{input.nodes,       input.selectedNodeID, model_.pickByPing(),
                    model_.pingBusy(), input.vpnActive,      model_.pingTick()};
        if (listKey_ != key) {
            // The ping of each node comes through the callback and is not compared itself. A
            // changed ping therefore reaches the list only when one of the key's values, such as
            // pingTick(), changes as well.
            list_ = ServerListRoutes::serverList(
                {key.nodes, key.selectedNodeID, key.pickByPing, key.pingBusy, key.vpnActive},
                [this](const VPNNode& node) { return model_.entryPick().ping(node); });
            // Moved only after the list is built, because the call above still reads the key's
            // fields.
            listKey_ = std::move(key);
        }
        // Runs on each pass, with a cached list as well, since the other section values may have
        // changed.
        sections_->present(*c.sections, list_);

        setIcon(*activationIcon_, c.activationSymbol, CardPieces::color(c.activationTone));
        setText(*activationText_, c.activationText);
        setTone(*activationText_, "tone", c.activationTone);
        FramePieces::setVisible(*activate_, c.activate.has_value());
        if (c.activate)
            CardPieces::apply(*activate_, *c.activate);

        FramePieces::setEnabled(*connect_, c.connect.enabled);
        // The visible title is a separate label inside the button, so the button is given the same
        // words for screen readers.
        connect_->setAccessibleName(c.connect.title);
        setTone(*connect_, "filled", c.connect.tone);
        setText(*connectText_, c.connect.title);
        setIcon(*connectIcon_, c.connect.symbol, Qt::white, 20);
        // The symbol and the busy bar swap places: exactly one of them is visible, and the hidden
        // one takes no room in the row.
        FramePieces::setVisible(*connectIcon_, !c.connectProgress);
        FramePieces::setVisible(*connectBusy_, c.connectProgress);
        // A push button sizes itself by its own text, which is empty here, and not by the layout
        // inside it. The width is taken after the title and visibility are set, so a longer title
        // widens the button instead of being cut off.
        connect_->setMinimumWidth(connect_->layout()->minimumSize().width());
    }
    // The repair and offer buttons depend on their own optionals and not on the sections, so they
    // are handled outside the block above.
    FramePieces::setVisible(*repair_, c.repair.has_value());
    if (c.repair)
        CardPieces::apply(*repair_, *c.repair);
    FramePieces::setVisible(*offerText_, c.offer.has_value());
    FramePieces::setVisible(*offer_, c.offer.has_value());
    setText(*offerText_, c.offerText);
    if (c.offer)
        CardPieces::apply(*offer_, *c.offer);
    setText(*footer_, c.footer);
    FramePieces::setVisible(*footer_, !c.footer.isEmpty());
    FramePieces::setVisible(*maintenance_, c.maintenance);
    // Called last, when shown_ and the repair button already match the model.
    repairPrompt_->follow();
}
