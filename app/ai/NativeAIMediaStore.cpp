// The AI media store's state, the values read from the section's data, the action guard and the JSON
// operations: reload, generate and buy.
#include "NativeAIMediaStore.h"

#include "AIGuard.h"
#include "JsonFieldReader.h"
#include "PaymentLink.h"
#include "TextRules.h"
#include "Translation.h"
#include "UrlOpener.h"

#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using Failure = NativeHubClient::Failure;

namespace {

// A number cut toward zero; 0 for anything that is not a number.
qint64 cut(const QJsonValue& value) {
    if (!value.isDouble())
        return 0;
    // toInteger returns its default when the number has no exact qint64 form, so the lowest value
    // doubles as the "not exact" mark. A real lowest value also falls through, and the range check
    // below returns it correctly.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    if (const qint64 exact = value.toInteger(lowest); exact != lowest)
        return exact;
    const double number = value.toDouble();
    if (std::isnan(number))
        return 0;
    // Out-of-range values are clamped before the cast, because converting a double that qint64
    // cannot hold is undefined. So 2.9 gives 2, -2.9 gives -2 and 1e19 gives the largest qint64.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (number >= limit)
        return std::numeric_limits<qint64>::max();
    if (number <= -limit)
        return lowest;
    return qint64(number);
}

// The objects of `data[key]` when it is an array of objects only, else none.
QList<QJsonObject> objects(const QJsonObject& data, const QString& key) {
    // One element that is not an object empties the whole list instead of being skipped. A missing
    // key reads as an empty array.
    QList<QJsonObject> list;
    for (const QJsonValue& value : data.value(key).toArray()) {
        if (!value.isObject())
            return {};
        list.append(value.toObject());
    }
    return list;
}

} // namespace

NativeAIMediaStore::NativeAIMediaStore(PortalAccount& account, QString kind, AIServices services,
                                       QObject* parent)
    : AIPreview(parent)
    , kind(std::move(kind))
    , client_(account)
    , services_(services) {
    // Rebuilds both lists whenever `data` is set, so recent() and packs() hand out stored lists
    // without parsing. A result whose id is not a number stays in the list with id 0.
    data.setObserver([this](const QJsonObject&) {
        QList<Item> recent;
        for (const QJsonObject& row : objects(data(), u"recent"_s))
            recent.append({cut(row.value(u"id")), row});
        QList<Pack> packs;
        // A pack counts only with a whole count and a whole amount, both above 0; other rows are
        // skipped one by one.
        for (const QJsonObject& row : objects(data(), u"packs"_s)) {
            const std::optional<qint64> count = JsonFieldReader::wholeNumber(row.value(u"count"));
            const std::optional<qint64> amount = JsonFieldReader::wholeNumber(row.value(u"amount"));
            if (count && amount && *count > 0 && *amount > 0)
                packs.append({*count, *amount});
        }
        recent_ = std::move(recent);
        packs_ = std::move(packs);
    });
}

// Also when nobody cleared the preview: the window content that held the store went away.
NativeAIMediaStore::~NativeAIMediaStore() {
    if (const std::optional<NativeMediaAsset> shown = preview())
        QFile::remove(shown->file);
}

QList<qint64> NativeAIMediaStore::durations() const {
    QList<qint64> list;
    // Unlike the two stored lists, this is read from `data` at each call. Rows without whole
    // `seconds` are left out.
    for (const QJsonObject& row : objects(data(), u"durations"_s))
        if (const std::optional<qint64> value = JsonFieldReader::wholeNumber(row.value(u"seconds")))
            list.append(*value);
    return list;
}

qint64 NativeAIMediaStore::balance() const {
    return cut(data().value(u"balance"));
}

bool NativeAIMediaStore::waiting() const {
    for (const Item& item : recent())
        if (item.value.value(u"status").toString() == u"processing")
            return true;
    return false;
}

QString NativeAIMediaStore::sectionPath() const {
    return u"/api/miniapp/ai/"_s + kind;
}

QCoro::Task<> NativeAIMediaStore::run(Action action) {
    // load, generate and buy all pass through here and share one `busy` and one `note`. A lambda's
    // captures live in the Action object, not in the coroutine frame, so the action has to stay
    // alive until its task ends.
    return guardedRun(*this, busy, note, client_, std::move(action));
}

// Actions already running call this directly; going through load() would meet the `busy` they hold
// themselves and be dropped.
QCoro::Task<> NativeAIMediaStore::reload() {
    const QPointer<NativeAIMediaStore> self(this);
    const QString path = sectionPath();
    const QJsonObject reply = co_await client_.json(path);
    // The store may be destroyed during the wait, so `self` is tested before any member, `client_`
    // included.
    if (!self || !client_.valid())
        co_return;
    data.set(reply);
    if (kind != u"videos")
        co_return;
    // Keeps the chosen length among those offered: with 5 and 10 on offer, a chosen 8 becomes 5.
    // With none offered it falls back to 10, which generate() still refuses because the list does
    // not contain it.
    const QList<qint64> offered = durations();
    if (!offered.contains(seconds()))
        seconds.set(offered.isEmpty() ? 10 : offered.first());
}

QCoro::Task<> NativeAIMediaStore::load() {
    return run([this] { return reload(); });
}

QCoro::Task<> NativeAIMediaStore::generate() {
    return run([this]() -> QCoro::Task<> {
        const QPointer<NativeAIMediaStore> self(this);
        // Length is measured after trimming, so two letters padded with spaces are still refused,
        // and nothing is sent.
        const QString text = TextRules::trimmed(prompt());
        if (TextRules::characterCount(text) < 3)
            throw Failure(L(u"Опишите результат хотя бы в трёх символах."_s));
        QJsonObject body{{u"prompt"_s, text}};
        const bool videos = kind == u"videos";
        if (!videos) {
            body.insert(u"fmt"_s, format());
        } else {
            if (!durations().contains(seconds()))
                throw Failure(L(u"Выберите длительность ролика."_s));
            body.insert(u"seconds"_s, seconds());
            if (photo())
                body.insert(u"image"_s, *photo());
        }
        const QString path = sectionPath() + u"/generate"_s;
        co_await client_.json(path, u"POST"_s, body);
        if (!self)
            co_return;
        // Reached only when the request did not throw, so a failed one keeps the prompt and photo
        // for another try. An image prompt stays even after success.
        if (videos) {
            prompt.set({});
            photo.set(std::nullopt);
        }
        note.set(videos ? L(u"Видео готовится. Результат появится в истории."_s)
                        : L(u"Изображение готово."_s));
        co_await reload();
    });
}

QCoro::Task<> NativeAIMediaStore::buy(Pack pack) {
    return run([this, pack]() -> QCoro::Task<> {
        const QPointer<NativeAIMediaStore> self(this);
        // Fetches the current prices before ordering. Packs compare by count and amount, so a pack
        // of 10 chosen at 100 roubles is no longer found once it costs 120, and the purchase stops
        // before the POST.
        co_await reload();
        if (!self)
            co_return;
        if (!packs().contains(pack))
            throw Failure(L(u"Стоимость изменилась. Выберите пакет заново."_s));
        const QString path = sectionPath() + u"/buy"_s;
        // Only the count is sent; the amount served the comparison above.
        const QJsonObject body{{u"count"_s, pack.id}};
        const QJsonObject reply = co_await client_.json(path, u"POST"_s, body);
        if (!self)
            co_return;
        const QJsonValue link = reply.value(u"pay_url");
        // The order already exists at this point, so a missing or refused link is reported as a
        // created request and not as a failed purchase. A `pay_url` that is not a string is
        // checked as an empty one.
        const std::optional<QUrl> page = PaymentLink::checked(link.isString() ? link.toString() : QString());
        if (!page)
            throw Failure(L(
                u"Заявка создана. Ссылка оплаты пока недоступна; проверьте статус перед повторной оплатой."_s));
        services_.urls.open(*page);
        note.set(L(u"После оплаты обновите баланс."_s));
    });
}

void NativeAIMediaStore::clearPreview() {
    // Copies the asset first, since its file path is needed for the removal before the field is
    // emptied.
    if (const std::optional<NativeMediaAsset> shown = preview())
        QFile::remove(shown->file);
    preview.set(std::nullopt);
}
