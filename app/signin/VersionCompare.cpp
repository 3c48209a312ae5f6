#include "VersionCompare.h"

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The run of digits starting at `i`, without its leading zeros; `i` moves past the run.
QStringView digitRun(QStringView text, qsizetype& i) {
    while (i < text.size() && text[i] == u'0')
        ++i;
    const qsizetype start = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return text.mid(start, i - start);
}

} // namespace

std::strong_ordering compareVersions(QStringView a, QStringView b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Values of any length: the longer run without leading zeros is the larger number.
            const QStringView x = digitRun(a, i);
            const QStringView y = digitRun(b, j);
            if (x.size() != y.size())
                return x.size() <=> y.size();
            if (const int order = x.compare(y); order != 0)
                return order <=> 0;
            continue;
        }
        if (a[i] != b[j])
            return a[i].unicode() <=> b[j].unicode();
        ++i;
        ++j;
    }
    return (a.size() - i) <=> (b.size() - j);
}
