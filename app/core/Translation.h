#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// The interface is written in Russian. Users whose first preferred language is not one of the region's
// twelve get English, translated fragment by fragment from the table "i18n-en.json". A key written with a
// leading "=" translates only a text that is that key whole: a word such as a country's name, which a
// portal's name inside a composed text may also be. A key written "context=text" (a context of small Latin
// letters and hyphens) translates the whole text `text` only where it is shown in that context: one Russian
// word that English says in two ways.
namespace I18n {

// True when the first preferred language begins with none of the twelve codes; an empty list means Russian.
bool englishFor(const QStringList& preferredLanguages);

// One translation table with its cache. Thread-safe.
class Translator {
public:
    // `tablePath` is read the first time a text needs translating; a missing or malformed table
    // leaves every text unchanged.
    Translator(bool english, QString tablePath);

    QString translate(const QString& text);
    // The table's "context=text" entry where there is one, else `text` translated as above.
    QString translate(const QString& text, QStringView context);

    // The English forms of the table's texts that contain any of `words`; none in Russian.
    QStringList formsOfTextsContaining(const QStringList& words);

    static constexpr qsizetype cacheLimit = 5000;

private:
    // A key of `map` as the scan tries it: a Cyrillic edge must not touch another letter.
    struct Key {
        QString text;
        bool cyrillicFirst = false;
        bool cyrillicLast = false;
    };
    struct Table {
        QHash<QString, QString> map;
        QHash<QString, QString> whole;     // keys that translate only a whole text
        QHash<QString, QString> inContext; // "context=text" keys, each only in its context
        // The keys of `map` by their first code unit, longest first: looked up where the text stands,
        // so loading the table costs no compilation before the first text shows.
        QHash<char16_t, QList<Key>> byFirst;
    };
    static Table load(const QString& path);
    // Where the earliest key fits at or after `from`, and which; the longest at one place.
    static std::optional<std::pair<qsizetype, const Key*>> nextKey(const Table& table, QStringView text,
                                                                   qsizetype from);

    const bool english_;
    const QString tablePath_;
    QMutex lock_;
    std::optional<Table> table_;
    QHash<QString, QString> done_;
};

// Whether this process shows English; fixed on first use.
bool english();

// The process-wide translation.
QString t(const QString& text);
QString t(const QString& text, QStringView context);

// The process-wide table's forms of the texts containing any of `words` (see Translator).
QStringList formsOfTextsContaining(const QStringList& words);

} // namespace I18n

// Every user-visible text passes through L().
inline QString L(const QString& text) {
    return I18n::t(text);
}

// A text whose English depends on where it is shown: `context` names the place (see I18n).
inline QString L(const QString& text, QStringView context) {
    return I18n::t(text, context);
}
