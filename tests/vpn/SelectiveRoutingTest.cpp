#include "MemoryUserDefaults.h"
#include "SelectiveServices.h"
#include "SelectiveSettings.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SelectiveServices, CatalogueShape) {
    ASSERT_EQ(SelectiveServices::names().size(), 12);
    ASSERT_EQ(SelectiveServices::domains().size(), 12);
    const QList<qsizetype> counts{8, 10, 6, 11, 5, 4, 6, 4, 5, 4, 2, 6};
    QStringList all;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(SelectiveServices::domains().at(i).size(), counts.at(i)) << i;
        all += SelectiveServices::domains().at(i);
    }
    // Every suffix is one the cleaning rules keep unchanged.
    EXPECT_EQ(SelectiveServices::clean(all.join(',')), all);
    EXPECT_EQ(SelectiveServices::telegramIPs().size(), 10);
}

TEST(SelectiveServices, CleanStripsSchemesPathsAndWildcards) {
    EXPECT_EQ(
        SelectiveServices::clean("HTTPS://WWW.Example.COM/path?q=1,*.cdn.example.net;\tword example.org"),
        QStringList({"example.com", "cdn.example.net", "example.org"}));
    struct Case {
        QString text;
        QStringList kept;
    };
    const Case cases[] = {
        {"example.com:8080", {}},             // a port is no host name
        {QString::fromUtf8("пример.рф"), {}}, // non-Latin script
        {"www.com", {}},                      // one label left
        {"-bad.example good-.example a-b.example", {"a-b.example"}},
        {"http://www.www.example.com", {"www.example.com"}}, // one www label only
        {"a.b\r\nc.d  a.b", {"a.b", "c.d"}},
        {QString(250, 'a') + ".com", {}},           // over 253 characters
        {QString::fromUtf8("\u2028a.example"), {}}, // a line separator is not trimmed away
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectiveServices::clean(c.text), c.kept) << c.text.toStdString();
}

TEST(SelectiveServices, CleanKeepsTheFirst200DistinctNames) {
    QStringList names;
    for (int i = 0; i < 250; ++i)
        names.append(QStringLiteral("site%1.example").arg(i));
    names.insert(1, "site0.example");
    const QStringList kept = SelectiveServices::clean(names.join(' '));
    ASSERT_EQ(kept.size(), 200);
    EXPECT_EQ(kept.first(), "site0.example");
    EXPECT_EQ(kept.at(1), "site1.example");
    EXPECT_EQ(kept.last(), "site199.example");
}

class SelectiveSettingsTest : public ::testing::Test {
protected:
    MemoryUserDefaults defaults;
    SelectiveSettings settings{defaults};

    void choose(const QList<qint64>& presets, const QString& own = {}) {
        settings.setOn(true);
        settings.setPresets(presets);
        settings.setOwn(own);
    }
};

TEST_F(SelectiveSettingsTest, DefaultsWhenNothingIsStored) {
    EXPECT_FALSE(settings.on());
    EXPECT_EQ(settings.presets(), QList<qint64>({0, 1, 2, 3}));
    EXPECT_EQ(settings.own(), "");
    EXPECT_EQ(settings.forService(), std::nullopt);
}

TEST_F(SelectiveSettingsTest, CorruptStoredValuesReadAsDefaults) {
    defaults.rawSet(SelectiveSettings::onKey, "yes");
    defaults.rawSet(SelectiveSettings::presetsKey, QJsonArray{2, "5"});
    defaults.rawSet(SelectiveSettings::ownKey, 42);
    EXPECT_FALSE(settings.on());
    EXPECT_EQ(settings.presets(), QList<qint64>({0, 1, 2, 3}));
    EXPECT_EQ(settings.own(), "");
    defaults.rawSet(SelectiveSettings::presetsKey, QJsonObject{});
    EXPECT_EQ(settings.presets(), QList<qint64>({0, 1, 2, 3}));
}

TEST_F(SelectiveSettingsTest, OffGivesNothingWhateverIsChosen) {
    choose({2}, "a.example");
    settings.setOn(false);
    EXPECT_EQ(settings.forService(), std::nullopt);
}

TEST_F(SelectiveSettingsTest, TelegramSuffixesThenOwnSitesThenTheMarker) {
    choose({2}, "my.example\nT.ME");
    QStringList expected = SelectiveServices::domains().at(2);
    expected += {"my.example", "tg:"};
    EXPECT_EQ(settings.forService(), expected);
}

TEST_F(SelectiveSettingsTest, PresetsInStoredOrderEachDomainOnce) {
    choose({10, 1, 1, 99, -1});
    EXPECT_EQ(settings.forService(),
              SelectiveServices::domains().at(10) + SelectiveServices::domains().at(1));
    EXPECT_EQ(settings.summary(), "LinkedIn, Instagram, Facebook, WhatsApp, Instagram, Facebook, WhatsApp");
}

TEST_F(SelectiveSettingsTest, EmptyChoiceGivesNothingButOneOwnSiteIsAList) {
    choose({});
    EXPECT_EQ(settings.forService(), std::nullopt);
    choose({12, 40});
    EXPECT_EQ(settings.forService(), std::nullopt);
    choose({12}, "one.example");
    EXPECT_EQ(settings.forService(), QStringList{"one.example"});
}

TEST_F(SelectiveSettingsTest, Summary) {
    choose({0, 2}, "a.example b.example, c.example not-a-host");
    EXPECT_EQ(settings.summary(), "YouTube, Telegram + свои сайты: 3");
    choose({});
    EXPECT_EQ(settings.summary(), "Сервисы не выбраны");
    choose({}, "a.example");
    EXPECT_EQ(settings.summary(), "Сервисы не выбраны + свои сайты: 1");
}

// The start request refuses a selective text of 20,000 bytes or more; what the application hands
// over must stay below that, keeping the list's head and the marker.
TEST_F(SelectiveSettingsTest, ListStaysBelowTheWireLimit) {
    QStringList own;
    for (int i = 0; i < 200; ++i)
        own.append(QString(120, QChar('a' + i % 26)) + QStringLiteral("%1.example").arg(i));
    choose({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, own.join('\n'));
    const std::optional<QStringList> list = settings.forService();
    ASSERT_TRUE(list);
    const QByteArray joined = list->join(',').toUtf8();
    EXPECT_LT(joined.size(), SelectiveSettings::wireLimitBytes);
    EXPECT_GT(joined.size(), SelectiveSettings::wireLimitBytes - 140);
    EXPECT_EQ(list->last(), "tg:");
    EXPECT_EQ(list->first(), "youtube.com");
    EXPECT_EQ(list->at(71), own.first()); // all 71 preset suffixes, then the own sites in order
}

TEST(SelectiveSettingsStore, ChoicePersistsInTheUserDefaultsFile) {
    QTemporaryDir root;
    const QString path = root.filePath("user-defaults.json");
    {
        FileUserDefaults defaults(path);
        SelectiveSettings settings(defaults);
        settings.setOn(true);
        settings.setPresets({5, 2});
        settings.setOwn("own.example");
    }
    FileUserDefaults defaults(path);
    SelectiveSettings settings(defaults);
    EXPECT_TRUE(settings.on());
    EXPECT_EQ(settings.presets(), QList<qint64>({5, 2}));
    const QStringList expected = SelectiveServices::domains().at(5) + SelectiveServices::domains().at(2) +
                                 QStringList({"own.example", "tg:"});
    EXPECT_EQ(settings.forService(), expected);
}

} // namespace
