#include "SyncPaths.h"

#include "FileNameBytes.h"
#include "Translation.h"

#include <QUuid>

namespace SyncPaths {
namespace {

// Below U+0300 no character composes with another, so such text is already in the composed form.
bool plainlyComposed(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x0300)
            return false;
    }
    return true;
}

// UTF-16 orders surrogates (astral characters) before U+E000..U+FFFF; scalar values do not. "/" ranks
// below everything else, so that what a folder holds comes right after it: a blank, "!", "(", "-" or "."
// sort before "/", and "Docs 2" or "Docs.zip" would otherwise stand between "Docs" and "Docs/a.txt".
char32_t rank(char16_t unit) {
    if (unit == u'/')
        return 0;
    if (unit >= 0xD800)
        return unit >= 0xE000 ? unit - 0x800 + 1 : unit + 0x2000 + 1;
    return unit + 1;
}

const QString temporaryPrefix = QStringLiteral(".vcsync-");

} // namespace

QString temporaryName() {
    return temporaryPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool isTemporaryName(QStringView name) {
    if (!name.startsWith(temporaryPrefix) || name.size() != temporaryPrefix.size() + 36)
        return false;
    const QStringView uuid = name.mid(temporaryPrefix.size());
    for (qsizetype i = 0; i < uuid.size(); ++i) {
        const char16_t c = uuid[i].unicode();
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

QString key(const QString& spelling) {
    return plainlyComposed(spelling) ? spelling : spelling.normalized(QString::NormalizationForm_C);
}

bool ignored(QStringView name) {
    return name.startsWith(u'.') || name.startsWith(u"~$") || name == u"Icon\r" || name.endsWith(u".tmp") ||
           name.endsWith(u".crdownload") || name.endsWith(u".download");
}

bool isExcluded(const QString& path, const QSet<QString>& set) {
    if (set.isEmpty())
        return false;
    QString prefix;
    for (const QStringView component : QStringView(path).split(u'/', Qt::SkipEmptyParts)) {
        if (!prefix.isEmpty())
            prefix += u'/';
        prefix += component;
        if (set.contains(prefix))
            return true;
    }
    return false;
}

bool under(const QString& path, const QSet<QString>& set) {
    if (set.isEmpty())
        return false;
    for (qsizetype slash = path.indexOf(u'/'); slash >= 0; slash = path.indexOf(u'/', slash + 1)) {
        if (set.contains(path.left(slash)))
            return true;
    }
    return false;
}

QString parent(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

QString name(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool precedes(const QString& a, const QString& b) {
    const qsizetype common = std::min(a.size(), b.size());
    const char16_t* x = reinterpret_cast<const char16_t*>(a.constData());
    const char16_t* y = reinterpret_cast<const char16_t*>(b.constData());
    for (qsizetype i = 0; i < common; ++i) {
        if (x[i] != y[i])
            return rank(x[i]) < rank(y[i]);
    }
    return a.size() < b.size();
}

QString copyName(const QString& name, int number) {
    // An extension is what follows the last dot, unless that dot starts the name.
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    QString stem = hasExtension ? name.left(dot) : name;
    QString extension = hasExtension ? name.mid(dot) : QString();
    QString suffix = L(QStringLiteral(" (копия с компьютера)"));
    if (number > 1)
        suffix += QStringLiteral(" (%1)").arg(number);
    // An extension too long to keep apart is shortened with the rest.
    if (FileNameBytes::size(suffix) + FileNameBytes::size(extension) >= FileNameBytes::limit) {
        stem = name;
        extension.clear();
    }
    const qsizetype room =
        FileNameBytes::limit - FileNameBytes::size(suffix) - FileNameBytes::size(extension);
    if (FileNameBytes::size(stem) > room)
        stem.truncate(FileNameBytes::fittingStart(stem, room));
    return stem + suffix + extension;
}

} // namespace SyncPaths
