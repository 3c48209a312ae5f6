/*
 * Supplies the fixed tables behind selective routing and reduces free text to host names. A preset
 * is nothing but a position: names() and domains() are parallel lists, and a title is tied to its
 * suffixes by index alone. Telegram additionally has address ranges, which are matched by
 * destination address instead of by name. clean() uses none of the tables; it splits the text,
 * strips each piece, tests what is left against a host-name pattern and collects the survivors.
 */
#include "SelectiveServices.h"

#include "VPNText.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace SelectiveServices {

// Built anew on each call, so the titles passed through vpnText() are produced again every time.
// The list needs exactly presetCount entries, because SelectiveSettings checks an index against
// that constant before using it here.
QStringList names() {
    return {u"YouTube"_s,  u"Instagram, Facebook, WhatsApp"_s,
            u"Telegram"_s, vpnText(u"ChatGPT, Claude и другие ИИ"_s),
            u"Discord"_s,  u"X (Twitter)"_s,
            u"TikTok"_s,   u"Spotify"_s,
            u"Netflix"_s,  u"Twitch"_s,
            u"LinkedIn"_s, vpnText(u"Google (поиск, Play, почта)"_s)};
}

// Built on the first call and shared by reference afterwards. Stored settings hold bare indices,
// so a new preset belongs at the end; inserting one earlier would silently change what users have
// chosen and move Telegram away from telegramPreset.
const QList<QStringList>& domains() {
    static const QList<QStringList> domains{
        {u"youtube.com"_s, u"youtu.be"_s, u"googlevideo.com"_s, u"ytimg.com"_s, u"ggpht.com"_s,
         u"youtube-nocookie.com"_s, u"youtubei.googleapis.com"_s, u"youtubekids.com"_s},
        {u"instagram.com"_s, u"facebook.com"_s, u"whatsapp.com"_s, u"cdninstagram.com"_s, u"fbcdn.net"_s,
         u"whatsapp.net"_s, u"fb.me"_s, u"wa.me"_s, u"messenger.com"_s, u"threads.net"_s},
        {u"telegram.org"_s, u"telegram.me"_s, u"t.me"_s, u"telegra.ph"_s, u"cdn-telegram.org"_s,
         u"telesco.pe"_s},
        {u"chatgpt.com"_s, u"openai.com"_s, u"oaistatic.com"_s, u"oaiusercontent.com"_s, u"claude.ai"_s,
         u"anthropic.com"_s, u"gemini.google.com"_s, u"perplexity.ai"_s, u"midjourney.com"_s, u"grok.com"_s,
         u"x.ai"_s},
        {u"discord.com"_s, u"discord.gg"_s, u"discordapp.com"_s, u"discordapp.net"_s, u"discord.media"_s},
        {u"x.com"_s, u"twitter.com"_s, u"twimg.com"_s, u"t.co"_s},
        {u"tiktok.com"_s, u"tiktokcdn.com"_s, u"tiktokcdn-us.com"_s, u"tiktokv.com"_s, u"byteoversea.com"_s,
         u"ibytedtos.com"_s},
        {u"spotify.com"_s, u"scdn.co"_s, u"spotifycdn.com"_s, u"spotifycdn.net"_s},
        {u"netflix.com"_s, u"nflxvideo.net"_s, u"nflximg.net"_s, u"nflxext.com"_s, u"nflxso.net"_s},
        {u"twitch.tv"_s, u"ttvnw.net"_s, u"jtvnw.net"_s, u"twitchcdn.net"_s},
        {u"linkedin.com"_s, u"licdn.com"_s},
        {u"google.com"_s, u"googleapis.com"_s, u"gstatic.com"_s, u"googleusercontent.com"_s, u"gmail.com"_s,
         u"play.google.com"_s},
    };
    return domains;
}

const QStringList& telegramIPs() {
    static const QStringList ranges{u"91.108.4.0/22"_s,   u"91.108.8.0/22"_s,    u"91.108.12.0/22"_s,
                                    u"91.108.16.0/22"_s,  u"91.108.20.0/22"_s,   u"91.108.56.0/22"_s,
                                    u"91.105.192.0/23"_s, u"149.154.160.0/20"_s, u"185.76.151.0/24"_s,
                                    u"95.161.64.0/20"_s};
    return ranges;
}

namespace {

// Blanks and tabs only: a line separator inside a piece keeps it from being a host name.
bool isBlank(QChar c) {
    // The tab is tested by itself because Unicode classes it as a control character, not a space.
    // The category also covers the no-break space, which often arrives with pasted text.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// QString::trimmed() would strip line separators as well. Both loops stop when the bounds meet, so
// a text of blanks alone gives an empty string.
QString trimmedBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QStringList clean(const QString& text) {
    static const QRegularExpression separators(u"[ ,;\t\r\n]"_s);
    static const QRegularExpression removals[] = {
        QRegularExpression(u"^https?://"_s),
        QRegularExpression(u"/.*$"_s),
        QRegularExpression(u"^\\*\\."_s),
        QRegularExpression(u"^www\\."_s),
    };
    // Needs at least two labels, each starting and ending with a letter or digit, so "localhost"
    // and "-a.com" fail. The pattern is anchored at both ends, so "a.com:8080" is dropped whole,
    // not shortened.
    static const QRegularExpression hostName(QRegularExpression::anchoredPattern(
        u"[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+"_s));

    QStringList hosts;
    // Lowering the case first lets the patterns deal with small letters only. Each separator
    // splits by itself, so "a.com, b.com" also yields an empty piece, which the check below
    // discards.
    for (const QString& piece : text.toLower().split(separators)) {
        // Counts accepted hosts, so rejected pieces and duplicates do not use up the limit.
        if (hosts.size() == maxHosts)
            break;
        QString host = trimmedBlanks(piece);
        for (const QRegularExpression& removal : removals)
            host.remove(removal);
        if (host.isEmpty() || host.size() > maxHostLength || !hostName.match(host).hasMatch() ||
            hosts.contains(host))
            continue;
        hosts.append(host);
    }
    return hosts;
}

} // namespace SelectiveServices
