/*
 * Turns the stored selective-routing choice into the list for the helper and into a line for the
 * interface. Both results read the presets through knownPresets() and the own sites through
 * SelectiveServices::clean(), so stale indices and junk text are filtered in the same way for
 * each. The stored values themselves stay as they were written.
 */
#include "SelectiveSettings.h"

#include "SelectiveServices.h"
#include "VPNText.h"

using namespace Qt::StringLiterals;

bool SelectiveSettings::on() const {
    return defaults_.boolValue(onKey).value_or(false);
}

void SelectiveSettings::setOn(bool on) {
    defaults_.setBool(onKey, on);
}

// The defaults replace only a missing value; an empty list that comes back stays empty.
QList<qint64> SelectiveSettings::presets() const {
    return defaults_.intListValue(presetsKey).value_or(defaultPresets);
}

void SelectiveSettings::setPresets(const QList<qint64>& presets) {
    defaults_.setIntList(presetsKey, presets);
}

QString SelectiveSettings::own() const {
    return defaults_.stringValue(ownKey).value_or(QString());
}

void SelectiveSettings::setOwn(const QString& own) {
    defaults_.setString(ownKey, own);
}

// The range check protects the at() calls in forService() and summary(), which require a valid
// index.
QList<qint64> SelectiveSettings::knownPresets() const {
    QList<qint64> known;
    for (qint64 index : presets())
        if (index >= 0 && index < SelectiveServices::presetCount)
            known.append(index);
    return known;
}

std::optional<QStringList> SelectiveSettings::forService() const {
    if (!on())
        return std::nullopt;
    const QList<qint64> chosen = knownPresets();
    QStringList candidates;
    for (qint64 index : chosen)
        candidates += SelectiveServices::domains().at(index);
    candidates += SelectiveServices::clean(own());
    candidates.removeDuplicates(); // keeps the first occurrence and the order

    const bool telegram = chosen.contains(SelectiveServices::telegramPreset);
    // Room for ",tg:" at the end; the whole joined text must stay below the wire limit, or the
    // helper would refuse the start instead of using what fits.
    const qsizetype reserved = telegram ? SelectiveServices::telegramMarker.size() + 1 : 0;
    QStringList list;
    qsizetype used = 0;
    for (const QString& host : candidates) {
        // Counts the comma before every name but the first: "youtube.com" takes 11 bytes, then
        // "youtu.be" takes 8 + 1, which makes 20.
        const qsizetype added = host.toUtf8().size() + (list.isEmpty() ? 0 : 1);
        // Stops at the first name that does not fit, so the end of the list is lost first, and
        // that is where the own sites are. With Telegram 4 bytes are reserved, and the joined text
        // reaches 19,999 bytes at most.
        if (used + added + reserved >= wireLimitBytes)
            break;
        list.append(host);
        used += added;
    }
    if (telegram)
        list.append(SelectiveServices::telegramMarker);
    if (list.isEmpty())
        return std::nullopt;
    return list;
}

QString SelectiveSettings::summary() const {
    const QStringList titles = SelectiveServices::names();
    QStringList chosen;
    for (qint64 index : knownPresets())
        chosen.append(titles.at(index));
    const QString base = chosen.isEmpty() ? vpnText(u"Сервисы не выбраны"_s) : chosen.join(u", "_s);
    // Counts the hosts that clean() accepts, not the words typed. The call needs this->, since the
    // local variable already hides the method in its own initializer.
    const qsizetype own = SelectiveServices::clean(this->own()).size();
    if (own == 0)
        return base;
    return vpnText(base + u" + свои сайты: "_s + QString::number(own));
}
