// The check that the Internet opens through a fresh connection, and the move to another server when not.
#include "EntryPick.h"
#include "HttpTransport.h"
#include "IsolatedName.h"
#include "Scheduler.h"
#include "Service.h"
#include "Translation.h"
#include "VPNConfig.h"
#include "VelmoraModel.h"

#include <QPointer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Lets the new route settle before it is checked.
constexpr std::chrono::milliseconds checkDelay = 2000ms;
constexpr std::chrono::milliseconds probeTimeout = 6000ms;
constexpr int probeAttempts = 2;
// A run tries its origin and four more servers: the count is taken before the next one is added.
constexpr qsizetype triedBeforeLast = 4;

// Server names come from the portal in Russian whatever the interface language, so the Russian word
// is matched as well as its translation.
bool namesReserve(const QString& name) {
    const QString word = u"резерв"_s;
    return name.contains(word, Qt::CaseInsensitive) || name.contains(L(word), Qt::CaseInsensitive);
}

} // namespace

QString VelmoraModel::failoverTryingText(const QString& failed, const QString& next) {
    // Translated whole with places for the names, which go in at once: the line opens with "«" and
    // closes with "»…", punctuation alone that the translation would not take up.
    return L(u"«%1» не отвечает из вашей сети — пробую «%2»…"_s)
        .arg(isolatedName(failed), isolatedName(next));
}

QString VelmoraModel::failoverReachedText(const QString& reached, const QString& origin) {
    return L(u"✅ Подключено через «"_s) + isolatedName(reached) + L(u"»: сервер «"_s) + isolatedName(origin) +
           L(u"» недоступен из вашей сети."_s);
}

QCoro::Task<bool> VelmoraModel::probeThroughVPN() {
    // No proxy and no cookie: the system's routes, so through the running VPN.
    HttpRequest request;
    request.url = Service::origins().connectivityCheck;
    request.idleTimeout = probeTimeout;
    HttpTransport& transport = services_.transport;
    for (int attempt = 0; attempt < probeAttempts; ++attempt) {
        const HttpResult result = co_await transport.send(request);
        if (result.ok() && (result.status == 200 || result.status == 204))
            co_return true;
    }
    co_return false;
}

void VelmoraModel::startFailover(const VPNNode& node) {
    if (failingOver_) {
        failoverTried_.insert(node.id);
    } else {
        failoverTried_ = {node.id};
        failoverOrigin_ = node;
    }
    QCoro::connect(checkAfterConnect(node), this, [] {});
}

std::optional<VPNNode> VelmoraModel::nextFailoverServer() const {
    QList<VPNNode> candidates;
    for (const VPNNode& node : nodes())
        if (!failoverTried_.contains(node.id) && !VPNConfig::viaDNSTunnel(node) && !VPNConfig::isHome(node) &&
            !node.name.startsWith(u"🔴"_s))
            candidates.append(node);
    for (const VPNNode& node : candidates)
        if (!namesReserve(node.name))
            return node;
    if (candidates.isEmpty())
        return std::nullopt;
    return candidates.first();
}

QCoro::Task<> VelmoraModel::checkAfterConnect(VPNNode node) {
    const QPointer<VelmoraModel> self(this);
    // The VPN was turned off or moved to another server during a wait, or a transition is under way
    // that will: this check is dropped, whatever the probe said.
    const auto stillConnected = [&] {
        return self && vpnActive() && !isBusy() && connectedNodeID_ == node.id;
    };
    co_await services_.scheduler.sleep(checkDelay);
    if (!stillConnected())
        co_return;
    const bool passes = co_await probeThroughVPN();
    if (!stillConnected())
        co_return;

    if (passes) {
        if (failingOver_ && failoverOrigin_ && failoverOrigin_->id != node.id)
            vpnMessage.set(failoverReachedText(node.name, failoverOrigin_->name));
        failingOver_ = false;
        co_return;
    }
    EntryPick& entries = services_.entries;
    if (entries.lastAlt()) {
        // The alternative entry may be what is blocked: the same server again through the main entry.
        entries.block();
        connectedNodeID_.clear();
        switchServerIfConnected();
        co_return;
    }
    const std::optional<VPNNode> next = nextFailoverServer();
    if (next && failoverTried_.size() <= triedBeforeLast) {
        failingOver_ = true;
        failoverTried_.insert(next->id);
        chooseServer(next->id);
        vpnMessage.set(failoverTryingText(node.name, next->name));
        co_return;
    }
    failingOver_ = false;
    vpnMessage.set(L(
        u"⚠️ Интернет через VPN не открывается ни через один сервер. Попробуйте другую сеть или «Vovuz ed ozura»."_s));
}
