/*
 * Builds the image or video section and the pack confirmation as plain values of a media store's
 * fields. One function, media(), serves both kinds and branches on the kind for titles, units and
 * the picker's options. Packs and result cards are handed over as lazy rows: a small source value
 * plus functions that make one row from it. The actions on the buttons are carried out by
 * AIMediaCalls::perform(), which must read their number and text the way they are packed here.
 */
#include "AIMediaRoutes.h"

#include "TextRules.h"
#include "Translation.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace AIMediaRoutes {

namespace {

using Role = DialogRequest::Role;

// The shortest prompt worth a generation, in user-perceived characters.
constexpr qsizetype shortestPrompt = 3;

// An action on the pack itself, so a reload that reorders the packs cannot put another one in its place.
AIAction packAction(AICall kind, const NativeAIMediaStore::Pack& pack) {
    // The number holds the pack's id and the text its price, so a pack of 10 for 199 travels as 10
    // and "199"; packOf() in AIMediaCalls.cpp unpacks them in the same way.
    AIAction action = AIAction::of(kind, QString::number(pack.amount));
    action.number = pack.id;
    return action;
}

// The value in each action is what the store's format becomes when chosen, and media() finds the
// chosen option by comparing the two.
QList<Option> formats() {
    const std::pair<QString, QString> table[] = {
        {L(u"Изображение"_s), {}},  {L(u"Превью YouTube"_s), u"yt"_s}, {L(u"Обложка поста"_s), u"post"_s},
        {L(u"Квадрат"_s), u"sq"_s}, {L(u"Сторис"_s), u"story"_s},
    };
    QList<Option> options;
    for (const auto& [title, value] : table)
        options.append({title, AIAction::of(AICall::ChooseFormat, value)});
    return options;
}

// Used only for results that are not done. The order matters: while a video is processing, an
// error text beside it is ignored, and the general failure line comes last, when the portal gave
// no reason.
QString statusLine(const QJsonObject& value, const QString& status) {
    if (status == u"processing")
        return L(u"Видео готовится…"_s);
    if (const QString error = value.value(u"error").toString(); !error.isEmpty())
        return error; // the portal's, unchanged
    return L(u"Не удалось создать видео"_s);
}

// What the pack buttons are made of: the packs and the unit they count in.
struct Packs {
    QList<NativeAIMediaStore::Pack> packs;
    QString unit;
    // Checks whether both lists share the same data rather than comparing packs, so the cost does
    // not grow with the list. Equal lists loaded separately count as different.
    bool same(const Packs& other) const { return packs.isSharedWith(other.packs) && unit == other.unit; }
};

// What the result cards are made of.
struct Results {
    QList<NativeAIMediaStore::Item> recent;
    QString kind;
    bool busy = false;
    std::map<qint64, QImage> thumbnails;
    // Covers every input card() reads; a new one must be added here too, or a change in it would
    // go unnoticed. Pictures are compared by cache key, without touching their pixels.
    bool same(const Results& other) const {
        return recent.isSharedWith(other.recent) && kind == other.kind && busy == other.busy &&
               std::ranges::equal(thumbnails, other.thumbnails, [](const auto& a, const auto& b) {
                   return a.first == b.first && a.second.cacheKey() == b.second.cacheKey();
               });
    }
};

// Runs for one row at a time; the index must lie within `recent`.
Card card(const Results& input, qsizetype index) {
    const NativeAIMediaStore::Item& item = input.recent.at(index);
    Card card;
    card.id = item.id;
    card.index = index;
    card.picture = input.kind != u"videos";
    if (card.picture) {
        if (const auto found = input.thumbnails.find(item.id); found != input.thumbnails.end())
            card.thumbnail = found->second;
        card.placeholder = L(u"Изображение"_s);
    }
    card.prompt = item.value.value(u"prompt").toString();
    const QJsonValue status = item.value.value(u"status");
    // A result whose status is missing or is not a string counts as done and gets its buttons
    // instead of a status line.
    const QString statusText = status.isString() ? status.toString() : u"done"_s;
    card.done = statusText == u"done";
    if (!card.done)
        card.status = statusLine(item.value, statusText);
    card.openTitle = L(u"Просмотр"_s);
    card.open = AIAction::of(AICall::OpenResult, item.id);
    card.saveTitle = L(u"Скачать"_s);
    card.save = AIAction::of(AICall::SaveResult, item.id);
    card.buttonsEnabled = !input.busy;
    card.thumbnailCall = AIAction::of(AICall::Thumbnail, item.id);
    return card;
}

} // namespace

// Filled by position, in the order of Input's fields. The photo is reduced to whether there is
// one, since the section shows nothing of the picture itself.
Input inputOf(const NativeAIMediaStore& store) {
    return {store.kind,      store.balance(),           store.busy(), store.prompt(),    store.format(),
            store.seconds(), store.photo().has_value(), store.note(), store.durations(), store.packs(),
            store.recent(),  store.thumbnails()};
}

Media media(const Input& input) {
    Media shown;
    shown.videos = input.kind == u"videos";
    shown.title = shown.videos ? L(u"Видео"_s) : L(u"Изображения"_s);
    shown.balance = L(u"Баланс: "_s + QString::number(input.balance));
    if (shown.videos)
        shown.balance += L(u" сек"_s);
    shown.refreshTitle = L(u"Обновить"_s);
    shown.refreshEnabled = !input.busy;

    shown.promptPlaceholder = L(u"Опишите результат"_s);
    shown.promptEnabled = !input.busy;
    shown.pickerEnabled = !input.busy;
    if (shown.videos) {
        shown.pickerLabel = L(u"Длительность"_s);
        // The size before the append is the index the option is about to get: with durations 5 and
        // 10 and 10 seconds chosen, the second pass sets 1. With no match the choice stays at -1.
        for (const qint64 length : input.durations) {
            if (length == input.seconds)
                shown.chosenOption = int(shown.options.size());
            shown.options.append(
                {L(QString::number(length) + u" сек"_s), AIAction::of(AICall::ChooseSeconds, length)});
        }
        shown.photoTitle = input.photo ? L(u"Заменить фотографию"_s) : L(u"Добавить фотографию"_s);
        shown.removePhotoShown = input.photo;
        shown.removePhotoTitle = L(u"Убрать фото"_s);
    } else {
        shown.pickerLabel = L(u"Формат"_s);
        shown.options = formats();
        for (qsizetype index = 0; index < shown.options.size(); ++index)
            if (shown.options.at(index).choose.text == input.format)
                shown.chosenOption = int(index);
    }
    shown.progress = input.busy;
    shown.generateTitle = shown.videos ? L(u"Создать видео"_s) : L(u"Нарисовать"_s);
    // Spaces around the prompt do not count: "  ab " has two characters and keeps the button off.
    shown.generateEnabled =
        !input.busy && TextRules::characterCount(TextRules::trimmed(input.prompt)) >= shortestPrompt;
    shown.note = input.note;

    shown.packs = LazyRows<PackButton>(
        Packs{input.packs, shown.videos ? L(u" сек"_s) : L(u" изображений"_s)}, input.packs.size(),
        [](const Packs&, qsizetype) { return QString(); }, // by position, as chosen
        [](const Packs& packs, qsizetype index) {
            // The pack's id is also the quantity it sells, which is why the title prints it as the
            // number of images or seconds.
            const NativeAIMediaStore::Pack& pack = packs.packs.at(index);
            return PackButton{index,
                              u"＋ "_s + QString::number(pack.id) + packs.unit + u" · "_s +
                                  QString::number(pack.amount) + u" ₽"_s,
                              packAction(AICall::AskBuyPack, pack)};
        });
    shown.packsEnabled = !input.busy;
    // Each card's key is its result's id, so it stays the same when new results shift the
    // positions. The source holds the busy flag and thumbnails too, because the cards depend on
    // them.
    shown.cards = LazyRows<Card>(
        Results{input.recent, input.kind, input.busy, input.thumbnails}, input.recent.size(),
        [](const Results& results, qsizetype index) { return QString::number(results.recent.at(index).id); },
        &card);
    return shown;
}

// The confirming action carries the pack itself, since perform() empties `selectedPack` before it
// buys and reads the pack from the action. Buttons, roles and actions must keep the same order.
std::optional<Dialog> purchase(const std::optional<NativeAIMediaStore::Pack>& pack) {
    if (!pack)
        return std::nullopt;
    Dialog dialog;
    dialog.request.message = L(u"Подтвердите оплату"_s);
    dialog.request.buttons = {L(u"Оплатить "_s + QString::number(pack->amount) + u" ₽"_s), L(u"Отмена"_s)};
    dialog.request.roles = {Role::Accept, Role::Cancel};
    dialog.buttons = {packAction(AICall::BuyPack, *pack), AIAction::of(AICall::CancelPack)};
    dialog.dismissed = AIAction::of(AICall::CancelPack);
    return dialog;
}

} // namespace AIMediaRoutes
