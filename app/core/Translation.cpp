/*
 * Replaces Russian text with English from a JSON table, for the process-wide translator behind t()
 * or for a Translator built on its own. A text is looked up in the cache, then among the
 * whole-text keys, and is otherwise scanned from left to right, with each key found replaced and
 * the rest copied. The table is loaded once, on first need, and lock_ guards both it and the
 * cache. Lookups by context come before all this and fall back to it.
 */
#include "Translation.h"

#include "TextRules.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutexLocker>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace I18n {
namespace {

// А..я, Ё and ё: the 66 letters that make a text worth translating.
bool isCyrillicLetter(char32_t c) {
    return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451;
}

bool hasCyrillicLetter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isCyrillicLetter(c.unicode()); });
}

// A key written "context=text": small Latin letters and hyphens before its first "=".
bool inContext(const QString& key) {
    // Only the first "=" divides context from text, so the text may hold more of them. A capital
    // or a digit before it makes the key an ordinary one.
    const qsizetype sign = key.indexOf(u'=');
    return sign > 0 && std::all_of(key.begin(), key.begin() + sign,
                                   [](QChar c) { return (c >= u'a' && c <= u'z') || c == u'-'; });
}

} // namespace

bool englishFor(const QStringList& preferredLanguages) {
    static const char* const russianRegion[] = {"ru", "uk", "be", "kk", "hy", "uz",
                                                "ky", "tg", "az", "ka", "tt", "ba"};
    const QString first = preferredLanguages.isEmpty() ? u"ru"_s : preferredLanguages.first().toLower();
    // Compared as a prefix of the lowercased tag, so "ru-RU" counts as "ru".
    return std::none_of(std::begin(russianRegion), std::end(russianRegion),
                        [&](const char* code) { return first.startsWith(QLatin1StringView(code)); });
}

Translator::Translator(bool english, QString tablePath)
    : english_(english)
    , tablePath_(std::move(tablePath)) {}

Translator::Table Translator::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return {};

    Table table;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A single value that is not a string discards the whole table, and texts then stay in
        // Russian.
        if (!it.value().isString())
            return {};
        if (it.key().startsWith(u'='))
            table.whole.insert(it.key().mid(1), it.value().toString());
        else if (inContext(it.key()))
            table.inContext.insert(it.key(), it.value().toString());
        else
            table.map.insert(it.key(), it.value().toString());
    }

    // Longest keys first, so the scan tries the longest key that fits at each position first.
    QList<std::pair<qsizetype, QString>> keys;
    keys.reserve(table.map.size());
    for (auto it = table.map.cbegin(); it != table.map.cend(); ++it)
        keys.append({TextRules::characterCount(it.key()), it.key()});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });

    // Appending in sorted order leaves each list in byFirst longest first, which nextKey relies
    // on. An empty key has no first unit to file it under, and it would match without moving the
    // scan forward.
    for (const auto& [length, key] : keys) {
        if (key.isEmpty())
            continue;
        // The edges are judged by whole code points, while the list is chosen by the first UTF-16
        // unit, the same unit nextKey reads from the text.
        const QList<uint> codes = key.toUcs4();
        table.byFirst[key.front().unicode()].append(
            {key, isCyrillicLetter(codes.constFirst()), isCyrillicLetter(codes.constLast())});
    }
    return table;
}

std::optional<std::pair<qsizetype, const Translator::Key*>>
Translator::nextKey(const Table& table, QStringView text, qsizetype from) {
    // A key never matches inside a Russian word: a Cyrillic edge of the key must not touch another letter.
    const auto letterAt = [&](qsizetype i) {
        // A position outside the text counts as no letter, so a key may stand at the very start or
        // end.
        return i >= 0 && i < text.size() && isCyrillicLetter(text[i].unicode());
    };
    for (qsizetype at = from; at < text.size(); ++at) {
        const auto keys = table.byFirst.constFind(text[at].unicode());
        if (keys == table.byFirst.cend())
            continue;
        // The key "день" is refused in "деньги", where "г" follows it, but fits in "день 5". The
        // pointer returned leads into the table, so it is valid only while the table stays
        // unchanged.
        for (const Key& key : *keys)
            if (text.mid(at).startsWith(key.text) && !(key.cyrillicFirst && letterAt(at - 1)) &&
                !(key.cyrillicLast && letterAt(at + key.text.size())))
                return std::pair{at, &key};
    }
    return std::nullopt;
}

QString Translator::translate(const QString& text) {
    // Decided before the lock, so Russian users and texts without Cyrillic never wait for it or
    // load the table.
    if (!english_ || text.isEmpty() || !hasCyrillicLetter(text))
        return text;

    QMutexLocker locker(&lock_);
    if (const auto cached = done_.constFind(text); cached != done_.cend())
        return *cached;
    if (!table_)
        table_ = load(tablePath_);
    if (const auto whole = table_->whole.constFind(text); whole != table_->whole.cend())
        return *whole;
    if (table_->byFirst.isEmpty())
        return text;

    QString result;
    result.reserve(text.size());
    qsizetype position = 0;
    // With "день" as "day", the text "1 день" is found at 2: "1 " is copied, "day" is added and
    // the position moves to 6, the end. Replacements go to the result only and are not scanned
    // again.
    while (const auto found = nextKey(*table_, text, position)) {
        const auto [at, key] = *found;
        result += QStringView(text).mid(position, at - position);
        result += table_->map.value(key->text);
        position = at + key->text.size();
    }
    result += QStringView(text).mid(position);

    // A full cache drops nothing: texts beyond the limit are simply translated anew each time.
    if (done_.size() < cacheLimit)
        done_.insert(text, result);
    return result;
}

QString Translator::translate(const QString& text, QStringView context) {
    if (english_ && !context.isEmpty()) {
        // The lock ends with this block, because translate(text) below takes the same
        // non-recursive mutex.
        QMutexLocker locker(&lock_);
        if (!table_)
            table_ = load(tablePath_);
        const auto found = table_->inContext.constFind(context.toString() + u'=' + text);
        if (found != table_->inContext.cend())
            return *found;
    }
    return translate(text);
}

QStringList Translator::formsOfTextsContaining(const QStringList& words) {
    if (!english_)
        return {};
    QMutexLocker locker(&lock_);
    if (!table_)
        table_ = load(tablePath_);
    QStringList forms;
    // Only the fragment keys are searched, not the whole-text or context keys. The forms come in
    // the hash's order, which is unspecified.
    for (auto it = table_->map.cbegin(); it != table_->map.cend(); ++it)
        if (std::any_of(words.begin(), words.end(),
                        [&](const QString& word) { return it.key().contains(word); }))
            forms.append(it.value());
    return forms;
}

bool english() {
    static const bool value = englishFor(QLocale::system().uiLanguages());
    return value;
}

namespace {
Translator& processTranslator() {
    static Translator translator(english(), u":/i18n/i18n-en.json"_s);
    return translator;
}
} // namespace

QString t(const QString& text) {
    return processTranslator().translate(text);
}

QString t(const QString& text, QStringView context) {
    return processTranslator().translate(text, context);
}

QStringList formsOfTextsContaining(const QStringList& words) {
    return processTranslator().formsOfTextsContaining(words);
}

} // namespace I18n
