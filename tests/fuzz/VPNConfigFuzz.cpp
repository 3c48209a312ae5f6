/*
 * The fuzzer's entry point parses the input into nodes, and generate() runs up to eight of them
 * through the routing modes with the DNS tunnel off and on. Each document made goes to check(),
 * which decodes it and walks it with SortedJsonCheck; one that fails traps, which the fuzzer
 * reports as a crash. A VPNError counts as a permitted refusal and is caught at each stage.
 * VPNConfig::selective is global state, so it is reset before nodes are generated, or one input's
 * list would affect the next.
 */
#include "DirectWhitelistGroup.h"
#include "VPNConfig.h"
#include "VPNError.h"
#include "VPNParser.h"

#include <QStringDecoder>
#include <cstddef>
#include <cstdint>

// Feeds arbitrary subscription text through the parser and the generator: no crash, and every
// generated document must be valid UTF-8 JSON whose object members are strictly sorted by key.
namespace {

// A strict JSON reader that checks the order of members as it goes; independent of the writer.
class SortedJsonCheck {
public:
    explicit SortedJsonCheck(const QString& text)
        : s_(text) {}

    bool document() {
        skipBlanks();
        if (!value(0))
            return false;
        skipBlanks();
        // The text must be used up: "{} x" holds a good value but fails here.
        return i_ == s_.size();
    }

private:
    bool value(int depth) {
        // The outermost value has depth 0, so depth 64 is still read and 65 is refused, which
        // bounds the recursion.
        if (depth > 64 || i_ >= s_.size())
            return false;
        const QChar c = s_.at(i_);
        if (c == u'{')
            return object(depth);
        if (c == u'[')
            return array(depth);
        if (c == u'"') {
            QString ignored;
            return string(ignored);
        }
        // isDigit() also takes digits outside ASCII, such as U+0661; number() then refuses them
        // because digits() knows only 0 to 9.
        if (c == u'-' || c.isDigit())
            return number();
        return literal(u"true") || literal(u"false") || literal(u"null");
    }

    bool object(int depth) {
        ++i_;
        skipBlanks();
        if (peek(u'}'))
            return true;
        QString previous;
        // An empty key is legal as the first member, but compared with the empty previous it would
        // look like a duplicate.
        bool first = true;
        while (true) {
            skipBlanks();
            QString key;
            if (i_ >= s_.size() || s_.at(i_) != u'"' || !string(key))
                return false;
            // Keys are compared with their escapes decoded, so "a10" must come before "a9", and
            // "B" before "a".
            if (!first && !(previous < key)) // code-unit order, no duplicates
                return false;
            first = false;
            previous = key;
            skipBlanks();
            if (!peek(u':'))
                return false;
            skipBlanks();
            if (!value(depth + 1))
                return false;
            skipBlanks();
            if (peek(u'}'))
                return true;
            // After a comma the loop demands another key, so a trailing comma as in {"a":1,} is
            // refused.
            if (!peek(u','))
                return false;
        }
    }

    bool array(int depth) {
        ++i_;
        skipBlanks();
        if (peek(u']'))
            return true;
        while (true) {
            skipBlanks();
            if (!value(depth + 1))
                return false;
            skipBlanks();
            if (peek(u']'))
                return true;
            if (!peek(u','))
                return false;
        }
    }

    bool string(QString& out) {
        // Steps over the opening quote, which the callers have already seen.
        ++i_;
        while (i_ < s_.size()) {
            const char16_t c = s_.at(i_++).unicode();
            if (c == u'"')
                return true;
            if (c < 0x20)
                return false;
            if (c == u'/') // the engine documents escape every slash
                return false;
            if (c != u'\\') {
                out.append(QChar(c));
                continue;
            }
            if (i_ >= s_.size())
                return false;
            const char16_t e = s_.at(i_++).unicode();
            // The two strings pair up by index: "n" is at 5 in the first, and the line feed is at
            // 5 in the second.
            static const QString simple = QStringLiteral("\"\\/bfnrt");
            static const QString meaning = QStringLiteral("\"\\/\b\f\n\r\t");
            if (const qsizetype k = simple.indexOf(QChar(e)); k >= 0) {
                out.append(meaning.at(k));
            } else if (e == u'u' && i_ + 4 <= s_.size()) {
                bool ok = false;
                const uint code = s_.mid(i_, 4).toUInt(&ok, 16);
                if (!ok)
                    return false;
                // Each escape adds one UTF-16 unit, so the two halves of a surrogate pair, escaped
                // one after the other, join into one character.
                out.append(QChar(char16_t(code)));
                i_ += 4;
            } else {
                return false;
            }
        }
        return false;
    }

    bool number() {
        const qsizetype start = i_;
        peek(u'-');
        // A leading zero stands alone: for "012" only the 0 is taken, and the caller fails on the
        // "12" left over.
        if (peek(u'0')) {
        } else if (!digits()) {
            return false;
        }
        if (peek(u'.') && !digits())
            return false;
        if (peek(u'e') || peek(u'E')) {
            if (!peek(u'+'))
                peek(u'-');
            if (!digits())
                return false;
        }
        return i_ > start;
    }

    bool digits() {
        const qsizetype start = i_;
        while (i_ < s_.size() && s_.at(i_) >= u'0' && s_.at(i_) <= u'9')
            ++i_;
        return i_ > start;
    }

    bool literal(QStringView word) {
        // mid() stops at the end of the text, so a cut-off "tru" simply differs. A mismatch leaves
        // the position alone, which lets value() try the next word.
        if (QStringView(s_).mid(i_, word.size()) != word)
            return false;
        i_ += word.size();
        return true;
    }

    bool peek(char16_t c) {
        if (i_ < s_.size() && s_.at(i_) == QChar(c)) {
            ++i_;
            return true;
        }
        return false;
    }

    void skipBlanks() {
        while (i_ < s_.size() &&
               (s_.at(i_) == u' ' || s_.at(i_) == u'\n' || s_.at(i_) == u'\t' || s_.at(i_) == u'\r'))
            ++i_;
    }

    // Held by reference, so the text must outlive the reader, as the local in check() does.
    const QString& s_;
    qsizetype i_ = 0;
};

void check(const QByteArray& document) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(document);
    // Bad bytes decode to replacement characters, which are legal inside a JSON string, so the
    // decoder's own error flag must be asked too.
    if (utf8.hasError() || !SortedJsonCheck(text).document())
        __builtin_trap();
}

void generate(const VPNNode& node) {
    for (VPNRoutingMode mode : VPNRoutingMode::allCases()) {
        for (bool dnsTunnel : {false, true}) {
            // Caught inside the loops, so one refused combination does not skip the others.
            try {
                check(VPNConfig::make(node, mode, dnsTunnel));
            } catch (const VPNError&) {
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<VPNNode> nodes;
    try {
        nodes = VPNParser::parse(body);
    } catch (const VPNError&) {
        return 0;
    }
    // The body's first line, cleaned, doubles as a selective list, so that layer is fuzzed too.
    VPNConfig::selective.reset();
    // "sel:a.com,b.com" followed by a line feed at index 15 gives the 11 characters after the
    // prefix, split into two entries.
    if (body.startsWith("sel:"))
        VPNConfig::selective = QString::fromUtf8(body.mid(4, body.indexOf('\n') - 4)).split(u',');
    QStringList links;
    for (const VPNNode& node : nodes)
        links.append(node.id);
    for (const VPNNode& node : nodes.mid(0, 8)) {
        generate(node);
        // The other servers of the body become a direct-server group where the server takes one.
        try {
            // The group takes the first four links of the body, which include the node's own when
            // it is among them.
            generate(DirectWhitelistGroup::attach(node, links.mid(0, 4)));
        } catch (const VPNError&) {
        }
    }
    return 0;
}
