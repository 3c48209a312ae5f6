/*
 * Pins the exact bytes that EngineJson::write makes from a QJsonObject: indentation, member order,
 * escapes, number forms and the final newline. The number test parses its input from text first,
 * so it also depends on how Qt's parser keeps large values.
 */
#include "EngineJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QByteArray writeParsed(const QByteArray& json) {
    return EngineJson::write(QJsonDocument::fromJson(json).object());
}

TEST(EngineJson, PrettyPrintsWithMembersSortedByCodeUnit) {
    // Z precedes the lower-case names, and rule_set precedes rules because '_' (5F) is below 's'
    // (73). Empty containers stay on one line.
    const QJsonObject document{
        {"rules", QJsonArray{QJsonObject{{"b", true}, {"a", false}}, QJsonArray{}}},
        {"rule_set", QJsonObject{}},
        {"server_port", 443},
        {"server", "x"},
        {"Z", QJsonValue::Null},
    };
    EXPECT_EQ(EngineJson::write(document), QByteArray(R"({
  "Z": null,
  "rule_set": {},
  "rules": [
    {
      "a": false,
      "b": true
    },
    []
  ],
  "server": "x",
  "server_port": 443
}
)"));
}

TEST(EngineJson, OrdersKeysByUtf16CodeUnitNotCodePoint) {
    // U+1F600 is the surrogate pair D83D DE00, which sorts before U+FFFF by code unit.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString last = QString(QChar(0xFFFF));
    const QByteArray out = EngineJson::write(QJsonObject{{last, 1}, {emoji, 2}});
    EXPECT_LT(out.indexOf(emoji.toUtf8()), out.indexOf(last.toUtf8()));
}

TEST(EngineJson, EscapesStrings) {
    struct Case {
        QString text;
        QByteArray written;
    };
    // In the mixed surrogate row, D83D DE00 is a pair and is written as UTF-8, while the lone D800
    // before it and DC00 after it are escaped. 7F is written as it is.
    const Case cases[] = {
        {"/dns-query", R"("\/dns-query")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {QString(QChar(0x01)) + QChar(0x1F), R"("\u0001\u001f")"},
        {QString::fromUtf8("рф 🇷🇺"), "\"" + QByteArray("рф 🇷🇺") + "\""},
        {QString(QChar(0xD800)) + "x", R"("\ud800x")"},
        {QString(QChar(0xD800)) + QChar(0xD83D) + QChar(0xDE00) + QChar(0xDC00),
         "\"\\ud800" + QByteArray("😀") + "\\udc00\""},
        {"\x7f", "\"\x7f\""},
    };
    for (const Case& c : cases) {
        const QByteArray out = EngineJson::write(QJsonObject{{"k", c.text}});
        EXPECT_EQ(out, "{\n  \"k\": " + c.written + "\n}\n") << c.written.toStdString();
        // What is written reads back as the same text.
        EXPECT_EQ(QJsonDocument::fromJson(out).object().value("k").toString(), c.text);
    }
}

TEST(EngineJson, WritesWholeNumbersWithoutFraction) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it must stay an integer
    // throughout. The value of g exceeds 64 bits and comes out as the shortest digits of its
    // double, filled up with zeros.
    EXPECT_EQ(
        writeParsed(
            R"({"a":1400,"b":-3,"c":2.5,"d":9007199254740993,"e":1e2,"f":0.1,"g":123456789012345678901})"),
        QByteArray(R"({
  "a": 1400,
  "b": -3,
  "c": 2.5,
  "d": 9007199254740993,
  "e": 100,
  "f": 0.1,
  "g": 123456789012345680000
}
)"));
}

} // namespace
