/*
 * Checks that Russian interface texts are turned into English through a JSON table, and that a
 * text stays as it is when no key applies, the table cannot be used or the mode is Russian. Each
 * translator test writes its own table into a temporary folder, builds a translator from that path
 * and compares whole results. Further tests cover the choice of language, the cache limit, use
 * from several threads and the table built into the program.
 */
#include "Translation.h"

#include "TextCases.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

class TranslatorTest : public ::testing::Test {
protected:
    QString writeTable(const QByteArray& json) {
        const QString path = dir.filePath(u"i18n-en.json"_s);
        QFile file(path);
        // Each table of a test goes to the same path, so the old one must be truncated, or a
        // shorter table would keep the tail of a longer one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
        // The file closes as it leaves scope, which flushes the JSON before the caller opens the
        // path.
        return path;
    }

    // The overload for raw bytes stays separate because a QJsonObject cannot express malformed
    // JSON.
    QString writeTable(const QJsonObject& table) { return writeTable(QJsonDocument(table).toJson()); }

    QTemporaryDir dir;
};

} // namespace

TEST(I18nLanguage, FirstPreferredLanguageChoosesEnglish) {
    struct Case {
        QStringList languages;
        bool english;
    };
    // The first entry alone decides: "ru, en" stays Russian and "en, ru" is English. Region and
    // letter case are ignored, an empty list means Russian, and "C" means English.
    const Case cases[] = {
        {{u"ru-RU"_s}, false}, {{u"uk-UA"_s}, false}, {{u"kk"_s}, false},          {{u"ba"_s}, false},
        {{u"BE"_s}, false},    {{}, false},           {{u"tt-RU"_s}, false},       {{u"en-US"_s}, true},
        {{u"de-DE"_s}, true},  {{u"C"_s}, true},      {{u"ru"_s, u"en"_s}, false}, {{u"en"_s, u"ru"_s}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages.join(u',').toStdString());
        EXPECT_EQ(I18n::englishFor(c.languages), c.english);
    }
}

TEST_F(TranslatorTest, KeysMatchLongestFirstAndNeverInsideWords) {
    I18n::Translator tr(true, writeTable(QJsonObject{
                                  {u"Подключить"_s, u"Connect"_s},
                                  {u"Подключить VPN"_s, u"Connect VPN"_s},
                                  {u"Да"_s, u"Yes"_s},
                                  {u"да"_s, u"yes"_s},
                                  {u"Ошибка:"_s, u"Error:"_s},
                                  {u"5 дней"_s, u"5 days"_s},
                              }));
    // A key that starts or ends with a letter must not touch another letter there, so "Да" is not
    // found in "Дата", nor "да" in "вода". Other edges have no such limit: "Ошибка:" may be
    // followed by a letter and "5 дней" may follow one. Matching respects case, so "ДА" stays.
    const TextCase cases[] = {
        {u"Подключить VPN"_s, u"Connect VPN"_s},
        {u"Подключить сейчас"_s, u"Connect сейчас"_s},
        {u"Да"_s, u"Yes"_s},
        {u"«Да»"_s, u"«Yes»"_s},
        {u"Дата"_s, u"Дата"_s},
        {u"вода"_s, u"вода"_s},
        {u"ДА"_s, u"ДА"_s},
        {u"Ошибкаx"_s, u"Ошибкаx"_s},
        {u"Ошибка:сеть"_s, u"Error:сеть"_s},
        {u"через5 дней"_s, u"через5 days"_s},
        {u"Да, 42 раза, Иван"_s, u"Yes, 42 раза, Иван"_s},
        {u"VPN"_s, u"VPN"_s},
        {u"їє"_s, u"їє"_s},
        {u""_s, u""_s},
    };
    expectEachText([&tr](const QString& text) { return tr.translate(text); }, cases);
}

// A name that a portal may also send stands in the table for itself alone, never inside a composed text.
TEST_F(TranslatorTest, WholeTextKeysTranslateOnlyThemselves) {
    I18n::Translator tr(true, writeTable(QJsonObject{
                                  {u"=Германия"_s, u"Germany"_s},
                                  {u"Подключено: "_s, u"Connected: "_s},
                              }));
    // The leading "=" marks the key and is not part of the text it matches, so a literal
    // "=Германия" stays. One trailing space already makes a different text.
    const TextCase cases[] = {
        {u"Германия"_s, u"Germany"_s},
        {u"Подключено: Германия"_s, u"Connected: Германия"_s},
        {u"Германия "_s, u"Германия "_s},
        {u"=Германия"_s, u"=Германия"_s},
    };
    expectEachText([&tr](const QString& text) { return tr.translate(text); }, cases);
}

// One Russian word that English says in two ways: the context's own key where the text is shown whole in
// that context, the ordinary translation everywhere else.
TEST_F(TranslatorTest, AContextKeyTranslatesOnlyItsWholeTextInItsContext) {
    const QString table = writeTable(QJsonObject{
        {u"sign-out=Выйти"_s, u"Sign out"_s},
        {u"Выйти"_s, u"Leave"_s},
        {u"Выйти из подписки?"_s, u"Leave the subscription?"_s},
    });
    I18n::Translator tr(true, table);
    // The context must be equal, not just a prefix, so "sign" falls back to "Leave". In the last
    // case the key's own spelling comes in as plain text, and only the ordinary word inside it is
    // translated.
    const struct {
        QString text;
        QString context;
        QString english;
    } cases[] = {
        {u"Выйти"_s, u"sign-out"_s, u"Sign out"_s},
        {u"Выйти"_s, {}, u"Leave"_s},
        {u"Выйти"_s, u"sign"_s, u"Leave"_s},
        {u"Выйти из подписки?"_s, u"sign-out"_s, u"Leave the subscription?"_s},
        {u"sign-out=Выйти"_s, {}, u"sign-out=Leave"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.context + u' ' + c.text).toStdString());
        EXPECT_EQ(tr.translate(c.text, c.context), c.english);
    }
    // Russian mode ignores the table even where a context key would fit.
    EXPECT_EQ(I18n::Translator(false, table).translate(u"Выйти"_s, u"sign-out"), u"Выйти"_s);
}

// A table too large for one expression still translates, and the longest key still wins where keys of
// different lengths start at one place.
TEST_F(TranslatorTest, ALargeTableTranslatesLongestFirst) {
    QJsonObject table{{u"Подключить"_s, u"Connect"_s},
                      {u"Подключить VPN сейчас же"_s, u"Connect VPN right now"_s}};
    // The keys differ only in their number, so a text finds its translation only if the right one
    // of 3000 similar keys is matched.
    for (int i = 0; i < 3000; ++i)
        table.insert(u"Длинный пример строки номер %1 для таблицы"_s.arg(i), u"Long sample line %1"_s.arg(i));
    I18n::Translator tr(true, writeTable(table));
    // The numbers 7, 1500 and 2999 lie far apart in the table, and each sample text needs two keys
    // in one pass. The joining "и" has no key and stays.
    const TextCase cases[] = {
        {u"Подключить VPN сейчас же"_s, u"Connect VPN right now"_s},
        {u"Подключить, Длинный пример строки номер 2999 для таблицы."_s,
         u"Connect, Long sample line 2999."_s},
        {u"Длинный пример строки номер 7 для таблицы и Длинный пример строки номер 1500 для таблицы"_s,
         u"Long sample line 7 и Long sample line 1500"_s},
    };
    expectEachText([&tr](const QString& text) { return tr.translate(text); }, cases);
}

TEST_F(TranslatorTest, RussianModeAndBrokenTablesLeaveTextsAlone) {
    const QString good = writeTable(QJsonObject{{u"Да"_s, u"Yes"_s}});
    EXPECT_EQ(I18n::Translator(false, good).translate(u"Да"_s), u"Да");
    EXPECT_EQ(I18n::Translator(true, dir.filePath(u"missing.json"_s)).translate(u"Да"_s), u"Да");

    // In turn: a value that is not a string, an array instead of an object, and a missing closing
    // brace. In the first, "Да" has a proper entry and still stays Russian, so one bad value
    // rejects the whole table.
    const QByteArray broken[] = {
        R"({"Да": "Yes", "Нет": 5})",
        R"(["Да", "Yes"])",
        R"({"Да": "Yes")",
    };
    for (const QByteArray& json : broken) {
        SCOPED_TRACE(json.toStdString());
        EXPECT_EQ(I18n::Translator(true, writeTable(json)).translate(u"Да"_s), u"Да");
    }
}

TEST_F(TranslatorTest, CacheIsCappedButTranslationGoesOn) {
    I18n::Translator tr(true, writeTable(QJsonObject{{u"Осталось"_s, u"Left"_s}}));
    // Each number makes a new text, so the last ten come when the cache has no room left for them.
    for (int i = 0; i < I18n::Translator::cacheLimit + 10; ++i)
        ASSERT_EQ(tr.translate(u"Осталось "_s + QString::number(i)), u"Left "_s + QString::number(i));
    // The result must be the same whether this early text comes from the cache or is worked out
    // again.
    EXPECT_EQ(tr.translate(u"Осталось 1"_s), u"Left 1");
}

TEST_F(TranslatorTest, ThreadsTranslateAtOnce) {
    I18n::Translator tr(true, writeTable(QJsonObject{{u"Один"_s, u"One"_s}, {u"Два"_s, u"Two"_s}}));
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t) {
        // `t` is copied because the loop changes it while the thread runs; the rest is shared by
        // reference and outlives the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // Gives each thread its own numbers, thread 1 taking 1, 5, 9 and so on, so the
                // four threads put 2000 different texts through one translator.
                const QString n = QString::number(i * 4 + t);
                if (tr.translate(u"Один "_s + n + u" Два"_s) != u"One "_s + n + u" Two"_s)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(ShippedTable, CompilesAndTranslates) {
    I18n::Translator tr(true, u":/i18n/i18n-en.json"_s);
    // One translated text is enough to show that the table loaded, since a rejected table would
    // leave it in Russian.
    EXPECT_EQ(tr.translate(u"Некорректная подписка: слишком большой ответ"_s),
              u"Invalid subscription: response too large");
}
