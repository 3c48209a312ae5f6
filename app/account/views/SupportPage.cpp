/*
 * Draws support as one of two views, both built in the constructor: the tickets with a form for a
 * new one, or an open ticket's thread with a reply field. present() computes a page from the
 * store, and its `thread` flag decides which view is visible and refreshed. The text fields are
 * bound to the store's own strings, and redraws write the computed texts back to them. Clicks pass
 * through choose(), which emits an action of the last computed state.
 */
#include "SupportPage.h"

#include "BindText.h"
#include "FittedTextEdit.h"
#include "FramePieces.h"
#include "OutsideTextLabel.h"
#include "PanelPieces.h"
#include "RowListView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace PanelPieces;

namespace {

constexpr int pageSpacing = 16;
// The form stands at its own width, not the page's; this is where its fields stop growing.
constexpr int formMaxWidth = 560;
// However short the window, a message or two stay in view above the reply field.
constexpr int threadMinHeight = 150;

// `bound` goes on to bindText() as a reference, so the caller has to pass the store's own field
// and not a copy of its text.
QLineEdit* field(const QString& name, Published<QString>& bound) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    bindText(*edit, bound);
    return edit;
}

} // namespace

SupportPage::SupportPage(NativeAccountStore& store, QWidget* parent)
    : AccountPage(parent)
    , store_(store) {
    setObjectName(u"supportPage"_s);
    // The thread takes whatever height the cabinet's page area has to give, beside anything that stretches
    // there too.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // This is the largest stretch a QSizePolicy can hold. The cabinet inserts pages without a
    // stretch of their own, so the policy's counts: beside the cabinet's spacer of 1, this page
    // gets 255 of 256 parts of the spare height.
    policy.setVerticalStretch(255);
    setSizePolicy(policy);
    auto* page = FramePieces::laidOut<QVBoxLayout>(*this, pageSpacing);
    title_ = title(u"supportTitle"_s, {}, TextSize::Title3);
    page->addWidget(title_);
    buildList(*page);
    buildThread(*page);
    // With the ticket list up, this spacer takes the spare height and keeps the list at the top.
    // With the thread up, the thread's stretch of 1 takes it all and the spacer, at 0, gets
    // nothing.
    page->addStretch(0);
    present();
}

void SupportPage::buildList(QVBoxLayout& page) {
    auto* list = FramePieces::group(u"supportList"_s, pageSpacing);
    // group() returns the inner layout; the widget around it is what present() shows or hides,
    // tickets and form together.
    list_ = list->parentWidget();

    tickets_ = new RowListView(RowListView::Natural);
    tickets_->setObjectName(u"supportTickets"_s);
    tickets_->setSpacing(pageSpacing);
    tickets_->setRows<SupportRoutes::Ticket>({
        .key = [](const SupportRoutes::Ticket& ticket) { return QString::number(ticket.id); },
        .make = [this] { return ticketRow(); },
        .update = showTicket,
        .name = [](const SupportRoutes::Ticket& ticket) { return ticket.text + u" · "_s + ticket.status; },
    });
    list->addWidget(tickets_);

    QFrame* form = card(u"supportForm"_s, 12);
    form->setMaximumWidth(formMaxWidth);
    auto* rows = form->layout();
    formTitle_ = title(u"supportFormTitle"_s, {}, TextSize::Title3);
    rows->addWidget(formTitle_);
    name_ = field(u"supportName"_s, store_.name);
    email_ = field(u"supportEmail"_s, store_.email);
    subject_ = field(u"supportSubject"_s, store_.subject);
    message_ = new FittedTextEdit(u"supportMessage"_s, 5, 12);
    bindText(*message_, store_.message);
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget* edit : {static_cast<QWidget*>(name_), static_cast<QWidget*>(email_),
                          static_cast<QWidget*>(subject_), static_cast<QWidget*>(message_)})
        rows->addWidget(edit);
    send_ = button(u"sendSupport"_s, {}, true);
    connect(send_, &QPushButton::clicked, this, [this] { choose(shown_.send, send_); });
    rows->addWidget(send_);
    rows->setAlignment(send_, Qt::AlignLeading); // a prominent button at its own width
    list->addWidget(form);
    page.addWidget(list_);

    // Each call puts its second widget right after the first, so the chain has to be set from
    // front to back. It comes after the widgets are laid out in the page, because Qt orders only
    // widgets of the same window.
    setTabOrder(tickets_, name_);
    setTabOrder(name_, email_);
    setTabOrder(email_, subject_);
    setTabOrder(subject_, message_);
    setTabOrder(message_, send_);
}

void SupportPage::buildThread(QVBoxLayout& page) {
    auto* thread = FramePieces::group(u"supportThread"_s, pageSpacing);
    thread_ = thread->parentWidget();

    auto* header = new QHBoxLayout;
    header_ = modelText(u"supportHeader"_s, TextSize::Headline);
    back_ = button(u"allTickets"_s, {});
    connect(back_, &QPushButton::clicked, this, [this] { choose(shown_.back, back_); });
    header->addWidget(header_, 1);
    header->addWidget(back_, 0, Qt::AlignVCenter);
    thread->addLayout(header);

    // A long thread: only the cards in view are widgets, so typing a reply under a thousand messages
    // stays as quick as under ten.
    messages_ = new RowListView(RowListView::Scrolling);
    messages_->setObjectName(u"supportMessages"_s);
    messages_->setSpacing(pageSpacing);
    messages_->setMinimumHeight(threadMinHeight);
    messages_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    messages_->setRows<SupportRoutes::Message>({
        .key = [](const SupportRoutes::Message& message) { return QString::number(message.id); },
        .make = [this] { return messageCard(); },
        .update = showMessage,
        .name = [](const SupportRoutes::Message& message) { return message.sender; },
    });
    // This row goes to the message list through setLeading() and not into the thread's layout. Its
    // container is kept so that present() can hide the row when there is nothing older to offer.
    auto* olderRow = FramePieces::group<QHBoxLayout>(u"olderMessagesRow"_s);
    olderRow_ = olderRow->parentWidget();
    older_ = button(u"olderMessages"_s, {});
    connect(older_, &QPushButton::clicked, this, [this] { choose(shown_.older, older_); });
    olderRow->addWidget(older_);
    olderRow->addStretch(1);
    messages_->setLeading(olderRow_);
    // Only the messages have a stretch here, so spare height goes to them and not to the reply
    // field or its button.
    thread->addWidget(messages_, 1);

    reply_ = new FittedTextEdit(u"supportReply"_s, 3, 10);
    bindText(*reply_, store_.replyDraft);
    thread->addWidget(reply_);
    replyButton_ = button(u"replySupport"_s, {});
    connect(replyButton_, &QPushButton::clicked, this, [this] { choose(shown_.reply, replyButton_); });
    thread->addWidget(replyButton_, 0, Qt::AlignLeading);
    page.addWidget(thread_, 1);

    setTabOrder(back_, messages_);
    setTabOrder(messages_, reply_);
    setTabOrder(reply_, replyButton_);
}

QWidget* SupportPage::ticketRow() {
    auto* row = new QPushButton;
    auto* line = FramePieces::laidOut<QHBoxLayout>(*row, 12);
    line->setContentsMargins(12, 8, 12, 8);
    QLabel* text = modelText(u"supportTicketText"_s);
    QLabel* status = note(u"supportTicketStatus"_s, {});
    status->setWordWrap(false);
    // The button takes the clicks; its labels only show.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    status->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(text, 1, Qt::AlignVCenter);
    line->addWidget(status, 0, Qt::AlignVCenter);
    // The row is looked up at the click, so the button opens the ticket it shows at that moment,
    // even if the list has been filled anew since the button was made. An index outside the
    // tickets does nothing.
    connect(row, &QPushButton::clicked, this, [this, row] {
        if (const qsizetype index = tickets_->rowOf(row); index >= 0 && index < shown_.tickets.size())
            choose(shown_.tickets.at(index).open, row);
    });
    return row;
}

void SupportPage::showTicket(QWidget& row, const SupportRoutes::Ticket& ticket) {
    row.setObjectName(u"supportTicket"_s + QString::number(ticket.index));
    FramePieces::setText(*row.findChild<QLabel*>(u"supportTicketText"_s), ticket.text);
    FramePieces::setText(*row.findChild<QLabel*>(u"supportTicketStatus"_s), ticket.status);
    // The row itself is the button, so disabling it also keeps the ticket from being opened.
    FramePieces::setEnabled(row, ticket.enabled);
}

QWidget* SupportPage::messageCard() {
    QFrame* card = PanelPieces::card(u"supportMessageCard"_s, 8, CardShape::Message);
    // The list gives the card the height its texts take at its width: all of it goes to them, however
    // long the message.
    card->layout()->setAlignment({});
    QLabel* sender = note(u"supportSender"_s, {}, TextSize::Caption);
    QLabel* files = note(u"supportFiles"_s, {}, TextSize::Caption);
    card->layout()->addWidget(sender);
    card->layout()->addWidget(PanelPieces::outsideText(u"supportBody"_s, TextSize::Body, true));
    card->layout()->addWidget(files);
    return card;
}

// The parts are found by the names messageCard() gave them, so both must use the same ones.
// Without attachments the files line is hidden and leaves no gap under the body.
void SupportPage::showMessage(QWidget& card, const SupportRoutes::Message& message) {
    FramePieces::setText(*card.findChild<QLabel*>(u"supportSender"_s), message.sender);
    card.findChild<OutsideTextLabel*>(u"supportBody"_s)->setFullText(message.body);
    auto* files = card.findChild<QLabel*>(u"supportFiles"_s);
    FramePieces::setText(*files, message.attachments);
    FramePieces::setVisible(*files, !message.attachments.isEmpty());
}

// The braces copy the action into a list before the signal goes out. `action` usually refers into
// shown_, so a redraw that replaces shown_ while the signal is handled cannot change what was
// emitted.
void SupportPage::choose(const AccountAction& action, QWidget* origin) {
    emit chosen({action}, origin);
}

void SupportPage::present() {
    SupportRoutes::Input input = SupportRoutes::inputOf(store_);
    // Every keystroke in the reply redraws the page. The cards of a long thread are made again only when
    // the store holds another list of messages: the same list gives the same cards.
    const QList<NativeAccountStore::Item> messages = input.messages;
    // This compares storage, not contents: copies of a QList share one block until one of them is
    // changed, so the test costs the same for ten messages as for a thousand. Because
    // cardsMadeFrom_ holds its own share, the block stays alive and no later list can turn up at
    // the same address. An equal list in new storage counts as another one and is drawn again.
    const bool sameThread = messages.isSharedWith(cardsMadeFrom_);
    if (sameThread)
        input.messages.clear();
    // After the clearing above, shown_.messages does not describe the cards on screen. It may be
    // read only when sameThread is false, as below.
    shown_ = SupportRoutes::page(input);
    const SupportRoutes::Page& state = shown_;
    FramePieces::setText(*title_, state.title);
    // Both containers follow the same flag with opposite signs, so one of them is hidden whenever
    // the other is shown.
    FramePieces::setVisible(*list_, !state.thread);
    FramePieces::setVisible(*thread_, state.thread);
    if (!state.thread) {
        tickets_->present(state.tickets);
        FramePieces::setVisible(*tickets_, !state.tickets.isEmpty());
        FramePieces::setText(*formTitle_, state.formTitle);
        name_->setPlaceholderText(state.namePlaceholder);
        email_->setPlaceholderText(state.emailPlaceholder);
        subject_->setPlaceholderText(state.subjectPlaceholder);
        message_->setPlaceholderText(state.messagePlaceholder);
        showText(*name_, state.name);
        showText(*email_, state.email);
        showText(*subject_, state.subject);
        showText(*message_, state.message);
        send_->setText(state.sendTitle);
        FramePieces::setEnabled(*send_, state.sendEnabled);
        // The thread's widgets are left as they were, hidden, and cardsMadeFrom_ is not touched.
        // Coming back to the same list of messages therefore finds its cards still in place, while
        // a different list is presented afresh.
        return;
    }
    FramePieces::setText(*header_, state.header);
    back_->setText(state.backTitle);
    FramePieces::setEnabled(*back_, state.backEnabled);
    older_->setText(state.olderTitle);
    FramePieces::setEnabled(*older_, state.olderEnabled);
    FramePieces::setVisible(*olderRow_, state.olderShown);
    if (!sameThread) {
        // Remembered only together with presenting the cards. If it were also updated while the
        // ticket list is up, opening the thread would find the same storage, skip the drawing and
        // leave the previous thread's cards in view.
        cardsMadeFrom_ = messages;
        messages_->present(state.messages);
    }
    reply_->setPlaceholderText(state.replyPlaceholder);
    showText(*reply_, state.replyDraft);
    replyButton_->setText(state.replyTitle);
    FramePieces::setEnabled(*replyButton_, state.replyEnabled);
}
