#pragma once

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>

// The interface is written in Russian. Users whose first preferred language is not one of the region's
// twelve get English, translated fragment by fragment from the table "i18n-en.json". A key written with a
// leading "=" translates only a text that is that key whole: a word such as a country's name, which a
// portal's name inside a composed text may also be.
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

    // The English forms of the table's texts that contain any of `words`; none in Russian.
    QStringList formsOfTextsContaining(const QStringList& words);

    static constexpr qsizetype cacheLimit = 5000;

private:
    struct Table {
        QHash<QString, QString> map;
        QHash<QString, QString> whole; // keys that translate only a whole text
        std::optional<QRegularExpression> rx;
    };
    static Table load(const QString& path);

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

// The process-wide table's forms of the texts containing any of `words` (see Translator).
QStringList formsOfTextsContaining(const QStringList& words);

} // namespace I18n

// Every user-visible text passes through L().
inline QString L(const QString& text) {
    return I18n::t(text);
}
