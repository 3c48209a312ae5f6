// The device-state document is read and written without building its history as a JSON object: every
// form a JSON writer may give it must still read as QJsonDocument reads it, and nothing else may.
#include "ChatDeviceState.h"
#include "ChatStateSample.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The reference reader: the whole document through QJsonDocument.
std::optional<ChatDeviceState> viaJsonObject(const QByteArray& document) {
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(document, &error);
    // QJsonDocument also accepts an array at the top level, so a clean parse is not enough: `[]`
    // has to be turned away here, before fromJson judges the members.
    if (error.error != QJsonParseError::NoError || !parsed.isObject())
        return std::nullopt;
    return ChatDeviceState::fromJson(parsed.object());
}

// A small document with `history` as its history member's text, after the other members.
QByteArray withHistory(const QByteArray& history) {
    QJsonObject head = sampleChatState().toJson();
    head.remove("history");
    QByteArray document = QJsonDocument(head).toJson(QJsonDocument::Compact);
    // Compact output ends in `}` with nothing after it, so dropping one byte reopens the object.
    // The history is then spliced in as raw text, which lets the tests place repeated keys or
    // broken syntax there that a QJsonObject could not hold. The comma is valid because the other
    // members are still in front of it.
    document.chop(1);
    return document + ",\"history\":" + history + "}";
}

} // namespace

TEST(ChatStateDocument, WrittenFormsOfEveryWriterReadAsTheyWere) {
    const ChatDeviceState state = sampleChatState();
    ChatDeviceState many = state;
    // The running number keeps the 1000 keys distinct, while payload lengths cycle through 0 to 4
    // bytes, so that base64 text with two, one and no padding characters all occur. For i = 8 the
    // key is "1:8" and the payload is three bytes of value 8.
    for (int i = 0; i < 1000; ++i)
        many.history.insert(QString::number(i % 7) + u':' + QString::number(i), QByteArray(i % 5, char(i)));
    // Payloads far larger than the writer's first guess of an entry's size.
    ChatDeviceState large = state;
    // Payloads grow from 1 byte to 19001 bytes; the last one takes 25336 base64 characters.
    for (int i = 0; i < 20; ++i)
        large.history.insert(u"9:"_s + QString::number(i), QByteArray(1000 * i + 1, char('a' + i)));
    struct Case {
        const char* name;
        QByteArray document;
        ChatDeviceState expected;
    };
    const Case cases[] = {
        {"this writer", state.document(), state},
        {"this writer, many entries", many.document(), many},
        {"this writer, large payloads", large.document(), large},
        {"this writer, empty state", ChatDeviceState{}.document(), ChatDeviceState{}},
        {"whole object, compact (the earlier writer)",
         QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact), state},
        {"whole object, indented", QJsonDocument(state.toJson()).toJson(QJsonDocument::Indented), state},
        {"history first, spaces, escaped keys and values",
         R"( { "history" : { "1:2" : "eyJ0ZXh0Ijoi0L/RgNC40LLQtdGCIn0=" , "\u043a\u043b\u044e\u0447":"\u0065A==",
             "1:10":"AP8B", "q\"b\\s\n\u0001":"" }, "identity":"aWRlbnRpdHktZGVy", "token":"token-0123456789abcdef",
             "device":"dev-1", "user":7, "recovery":"ab-cd", "current":5,
             "prekeys":{"5":{"der":"cHJla2V5LWRlcg==","created":1700000000.25,"uploaded":true}} } )",
         state},
        {"a repeated history key keeps its last value", withHistory(R"({"1:2":"AA==","1:2":"eA=="})"),
         [] {
             // withHistory dropped the sample's own entries, so the expected state holds just this
             // one, from the later value `eA==`.
             ChatDeviceState s = sampleChatState();
             s.history = {{u"1:2"_s, "x"}};
             return s;
         }()},
        {"escaped slash in a value", withHistory(R"({"k":"\/w=="})"),
         [] {
             // The escape has to be undone before base64 is decoded: `\/w==` becomes `/w==`, which
             // is the single byte ff.
             ChatDeviceState s = sampleChatState();
             s.history = {{u"k"_s, QByteArray("\xff", 1)}};
             return s;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both readers are held to the same expected state, so a fault common to the two still
        // shows up.
        EXPECT_EQ(ChatDeviceState::fromDocument(c.document), c.expected);
        EXPECT_EQ(viaJsonObject(c.document), c.expected) << "the reference reader agrees";
    }
}

TEST(ChatStateDocument, MalformedDocumentsDoNotRead) {
    const QByteArray good = sampleChatState().document();
    // Valid JSON with the other members intact, so the absent history is the one reason to refuse
    // it.
    QByteArray missingHistory = QJsonDocument([] {
                                    QJsonObject o = sampleChatState().toJson();
                                    o.remove("history");
                                    return o;
                                }())
                                    .toJson(QJsonDocument::Compact);
    struct Case {
        const char* name;
        QByteArray document;
        // When true, the comparison with the reference reader is skipped and only fromDocument has
        // to refuse.
        bool qtAccepts = false; // QJsonDocument is laxer here; no JSON writer makes such text
    };
    // The closing brace that withHistory adds matters in two cases. In the unterminated history it
    // closes the history and leaves the document open; in the unterminated value the string
    // swallows both braces. The last three cases use `good.mid(1)`, which drops the opening brace
    // so that a bad member can go first: text outside the history must be checked as well.
    const Case cases[] = {
        {"empty", ""},
        {"an array", "[]"},
        {"cut short", good.left(good.size() - 1)},
        {"cut inside the history", good.left(good.size() - 10)},
        {"trailing text", good + "x"},
        {"a second document", good + "{}"},
        {"no history", missingHistory},
        {"history not an object", withHistory(R"(["AA=="])")},
        {"history null", withHistory("null")},
        {"a value not a string", withHistory(R"({"k":1})")},
        {"a value null", withHistory(R"({"k":null})")},
        {"unpadded base64", withHistory(R"({"k":"eA"})")},
        {"base64 with a line break", withHistory(R"({"k":"eHh4\neHh4"})")},
        {"base64 with a raw line break", withHistory("{\"k\":\"eHh4\neHh4\"}")},
        {"URL-safe base64", withHistory(R"({"k":"-_-_"})")},
        {"non-ASCII in a value", withHistory("{\"k\":\"\xc3\xa9\xc3\xa9\"}")},
        {"a raw control character in a key", withHistory("{\"a\x01\":\"AA==\"}"), true},
        {"invalid UTF-8 in a key", withHistory("{\"\xff\":\"AA==\"}")},
        {"an unknown escape", withHistory(R"({"\x41":"AA=="})"), true},
        {"a short \\u escape", withHistory(R"({"\u41":"AA=="})")},
        {"a key not a string", withHistory(R"({1:"AA=="})")},
        {"a missing colon", withHistory(R"({"k" "AA=="})")},
        {"a trailing comma", withHistory(R"({"k":"AA==",})")},
        {"a missing comma", withHistory(R"({"k":"AA==" "j":"AA=="})")},
        {"an unterminated history", withHistory(R"({"k":"AA==")")},
        {"an unterminated value", withHistory(R"({"k":"AA==})")},
        {"a bad member beside the history", "{\"user\":tru," + good.mid(1)},
        {"a number with a leading zero beside the history", "{\"x\":01," + good.mid(1)},
        {"an unclosed array beside the history", "{\"x\":[1," + good.mid(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChatDeviceState::fromDocument(c.document), std::nullopt);
        if (!c.qtAccepts) {
            EXPECT_EQ(viaJsonObject(c.document), std::nullopt) << "the reference reader refuses it too";
        }
    }
    // QJsonDocument keeps one of two "history" members; this reader refuses the document outright.
    EXPECT_EQ(ChatDeviceState::fromDocument(withHistory(R"({"k":"AA=="},"history":{})")), std::nullopt);
}

// The vault has the document written straight into the buffer it seals: what stands between the room is
// the document itself, byte for byte, whatever the keys need (escapes, UTF-8, nothing at all).
TEST(ChatStateDocument, FramedDocumentIsTheDocumentBetweenItsRoom) {
    ChatDeviceState odd = sampleChatState();
    // The payload starts with a zero byte, so its length is given explicitly; read as a C string
    // it would be empty.
    for (const QString& key : {u"a\"b"_s, u"c\\d"_s, u"line\nbreak\u0001"_s, u"ключ"_s, u""_s, u"7:99"_s})
        odd.history.insert(key, QByteArray("\x00\xff\x10", 3));
    const ChatDeviceState states[] = {sampleChatState(), odd, ChatDeviceState{}};
    for (const ChatDeviceState& state : states) {
        const QByteArray document = state.document();
        // Room on both sides, only after and only before. With 12 and 16, a document of 100 bytes
        // gives a frame of 128 with the document at offset 12.
        for (const auto& [before, after] : {std::pair<qsizetype, qsizetype>{12, 16}, {0, 5}, {3, 0}}) {
            SCOPED_TRACE(testing::Message() << document.size() << " bytes, room " << before << '/' << after);
            const QByteArray framed = state.framedDocument(before, after);
            // This must stop the test on failure, because sliced() requires its range to lie
            // inside the array. What the room itself contains is not compared.
            ASSERT_EQ(framed.size(), before + document.size() + after);
            EXPECT_EQ(framed.sliced(before, document.size()), document);
        }
        EXPECT_EQ(ChatDeviceState::fromDocument(document), state);
    }
}
