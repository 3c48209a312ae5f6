/*
 * Start-up, timer and notification steps of the main window as functions without state of their
 * own, acting only through the callbacks, scheduler or model passed in.
 */
#include "FrameHooks.h"

#include "Scheduler.h"
#include "VelmoraModel.h"

using namespace Qt::StringLiterals;

void FrameHooks::appear(const Appearance& steps) {
    steps.prepareFeatures();
    steps.refreshCloud();
    steps.loadSettings();
    // The refresh is handed over as the completion, not called here, so it runs only when the
    // migration calls it.
    steps.migrateSession(steps.refreshAccount);
}

void FrameHooks::startTimers(Scheduler& scheduler, QObject* owner, std::function<void()> diagnostics,
                             std::function<void()> settings) {
    scheduler.every(diagnosticsInterval, owner, std::move(diagnostics));
    scheduler.every(settingsInterval, owner, std::move(settings));
}

void FrameHooks::settingsTick(VelmoraModel& model) {
    model.loadRemoteSettings(false);
    if (model.isAuthenticated())
        model.refresh();
}

FrameHooks::OpenChat FrameHooks::openChat(const QVariantMap& userInfo, const QString& currentScope) {
    const QVariant scope = userInfo.value(u"scope"_s);
    // The type is checked first because toString() would also convert other types, letting a
    // number 7 match the scope "7".
    if (scope.metaType() != QMetaType::fromType<QString>() || scope.toString() != currentScope)
        return {};
    OpenChat open{true, std::nullopt};
    const QVariant chat = userInfo.value(u"chat"_s);
    const QMetaType type = chat.metaType();
    // A missing chat or one of another type still opens the tab, just without naming a chat.
    if (type == QMetaType::fromType<qint64>() || type == QMetaType::fromType<int>())
        open.chat = chat.toLongLong();
    return open;
}
