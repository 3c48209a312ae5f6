/*
 * Builds the server list as plain values. `group` puts each node into one of four groups by words
 * in its name, `clean` makes the name to show, and the caller's `ping` supplies the latency.
 * `serverList` then orders each group on its own, turns its entries into rows and adds the texts
 * and actions of the order and measure buttons.
 */
#include "ServerListRoutes.h"

#include "TextRules.h"
#include "Translation.h"
#include "VelmoraTheme.h"

#include <QCollator>
#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

namespace ServerListRoutes {
namespace {

// Searches the Russian word first: server names come from the subscription and are never translated.
qsizetype findDedicated(const QString& text, QString* found) {
    const QString russian = u"Выделенное"_s;
    // The word that matched goes back in `found`, because the caller cuts by its length and the
    // translation may be longer or shorter; a miss leaves `found` untouched.
    for (const QString& word : {russian, L(russian)}) {
        if (const qsizetype at = text.indexOf(word); at >= 0) {
            *found = word;
            return at;
        }
    }
    return -1;
}

} // namespace

const QStringList& groups() {
    // The order must match the numbers `group` returns, which index this list. The titles are
    // translated on the first call and kept.
    static const QStringList titles{L(u"Основное"_s), L(u"Выделенное"_s), L(u"Если интернет ограничен"_s),
                                    L(u"Если вы за границей"_s)};
    return titles;
}

int group(const QString& name) {
    const QString lower = name.toLower();
    // The first match wins: a name with both "выделен" and "как дома" belongs to group 1.
    if (lower.contains(u"выделен"_s))
        return 1;
    if (lower.contains(u"vovuz ed ozura"_s))
        return 2;
    if (lower.contains(u"как дома"_s))
        return 3;
    return 0;
}

QString clean(const QString& name) {
    QString stripped = name;
    stripped.remove(u"🟢"_s).remove(u"🔴"_s);
    const QString t = TextRules::trimmedBlanks(stripped);
    QString word;
    const qsizetype at = findDedicated(t, &word);
    if (at < 0)
        return t;
    // For "🟢 NL Выделенное-2" `t` is "NL Выделенное-2", `before` is "NL" and `after` is "-2", so
    // the result is "NL " and the translated word, without the number. Text that follows the word
    // in another way, as in "Выделенное NL", leaves the trimmed name as it is.
    const QString before = TextRules::trimmedBlanks(t.left(at));
    const QString after = t.mid(at + word.size());
    const QString prefix = before.isEmpty() ? QString() : before + u' ';
    if (after.toLower().startsWith(u"hyster"_s))
        return prefix + L(u"Выделенное · Hysteria"_s);
    if (after.isEmpty() || after.startsWith(u'-'))
        return prefix + L(u"Выделенное"_s);
    return t;
}

VPNCardRoutes::Tone color(std::optional<int> ping) {
    using VPNCardRoutes::Tone;
    if (!ping)
        return Tone::Secondary;
    // Both limits are inclusive: 100 is green, 101 and 250 are amber, 251 is red.
    if (*ping <= 100)
        return Tone::Green;
    if (*ping <= 250)
        return Tone::Amber;
    return Tone::Red;
}

ServerList serverList(const Input& input, const Ping& ping) {
    ServerList list;
    list.orderTitle = input.pickByPing ? L(u"По пингу ⇅"_s) : L(u"По алфавиту ⇅"_s);
    list.orderAction = ShellAction{ShellAction::FlipPickByPing, {}};

    struct Entry {
        const VPNNode* node;
        std::optional<int> ping;
        QString name;
    };
    std::array<QList<Entry>, 4> grouped;
    for (const VPNNode& node : input.nodes)
        grouped[group(node.name)].append(Entry{&node, ping(node), clean(node.name)});

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (int g = 0; g < 4; ++g) {
        QList<Entry>& entries = grouped[g];
        if (entries.isEmpty())
            continue;
        if (input.pickByPing)
            std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                // Servers without a measurement count as INT_MAX and so go last; the stable sort
                // leaves equal pings in the order of `input.nodes`.
                return a.ping.value_or(INT_MAX) < b.ping.value_or(INT_MAX);
            });
        else
            std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
                return collator.compare(a.name, b.name) < 0;
            });
        Section section{groups()[g].toUpper(), {}};
        for (const Entry& entry : entries) {
            const VPNNode& node = *entry.node;
            Row row;
            row.id = node.id;
            row.name = entry.name;
            // Read from the raw name, since `clean` has taken the circle out of `entry.name`.
            row.dimmed = node.name.contains(u"🔴"_s);
            // A node with a `whitelistBundle` shows "Авто" even when it was measured, while its
            // tone still follows the ping.
            row.latency = !node.whitelistBundle.isEmpty() ? L(u"Авто"_s)
                          : entry.ping                    ? L(QString::number(*entry.ping) + u" мс"_s)
                                                          : u"—"_s;
            row.latencyTone = color(entry.ping);
            row.selected = node.id == input.selectedNodeID;
            row.action = ShellAction{ShellAction::ChooseServer, {}, 0, node.id};
            section.rows.append(row);
        }
        list.sections.append(section);
    }

    list.measureTitle = input.pingBusy ? L(u"Проверяю…"_s) : L(u"Проверить пинг"_s);
    list.measureEnabled = !input.vpnActive && !input.pingBusy;
    if (input.vpnActive)
        list.measureHelp = L(u"При включённом VPN пинг не замерить честно — показаны последние замеры"_s);
    list.measureAction = ShellAction{ShellAction::RemeasurePings, {}};
    return list;
}

} // namespace ServerListRoutes
