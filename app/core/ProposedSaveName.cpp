/*
 * Reduces an outside name to its last path component, drops direction controls and shortens the
 * rest to the byte limit, falling back to a translated default name.
 */
#include "ProposedSaveName.h"

#include "DirectionControls.h"
#include "FileNameBytes.h"
#include "Translation.h"

#include <QStringView>

QString proposedSaveName(const QString& name) {
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1) == u'/')
        --end;
    // "a/b.txt/" has 8 characters: the trailing slash makes end 7, the slash at 1 makes start 2,
    // leaving "b.txt". Without a slash, -1 + 1 gives 0.
    const qsizetype start = end > 0 ? name.lastIndexOf(u'/', end - 1) + 1 : 0;
    QString plain;
    plain.reserve(end - start);
    for (const QChar c : QStringView(name).sliced(start, end - start)) {
        if (c.isNull())
            return L(QStringLiteral("Файл"));
        if (!DirectionControls::opensOrCloses(c.unicode()) && !DirectionControls::isMark(c.unicode()))
            plain += c;
    }

    QString kept = plain;
    if (FileNameBytes::size(plain) > FileNameBytes::limit) {
        // Before the extension where that leaves room for a character of the name, else the name's start.
        const qsizetype dot = plain.lastIndexOf(u'.');
        // A dot at index 0 starts no extension, so ".profile" counts wholly as a name.
        const QStringView extension = dot > 0 ? QStringView(plain).sliced(dot) : QStringView();
        const qsizetype room = FileNameBytes::limit - FileNameBytes::size(extension);
        const QStringView base =
            !extension.isEmpty() && room > 0
                ? QStringView(plain).left(FileNameBytes::fittingStart(QStringView(plain).left(dot), room))
                : QStringView();
        kept = base.isEmpty() ? plain.left(FileNameBytes::fittingStart(plain, FileNameBytes::limit))
                              : base.toString().append(extension);
    }
    // Checked last, since both the filtering and the cut can leave nothing.
    if (kept.isEmpty() || kept == u"." || kept == u"..")
        return L(QStringLiteral("Файл"));
    return kept;
}
