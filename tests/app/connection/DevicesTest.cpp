// The device list and the removal of a device.
#include "ConnectionFixture.h"

using namespace Qt::StringLiterals;

namespace {

// Checks how device lists and removal replies change the model's devices, counters, error and
// notice. The replies are built from complete device objects, which single cases then damage by
// dropping or renaming a key. A list replaces the shown devices only when the whole reply is valid
// and still belongs to the selected subscription; otherwise the earlier devices stay. A successful
// removal drops the device locally first, then loads the list again and repeats the activation
// check. Requests are asynchronous, so results are read after settled(), except where the state
// between two steps is the point.
QJsonObject device(qint64 id, const QString& model) {
    return {{"id", id},         {"model", model},    {"os", "macOS"},        {"osVersion", "14.5"},
            {"lastSeen", 1700}, {"firstSeen", 1600}, {"fingerprint", "ab12"}};
}

class DevicesTest : public ConnectionTest {
protected:
    DevicesTest() {
        signIn({FakePortal::subscription(home, u"Дом"_s), FakePortal::subscription(9, u"Работа"_s)});
        // Home is selected explicitly because the replies of answerList() and remove() are routed
        // under its path; the second subscription is there to switch to.
        model.selectedSubscriptionID.set(home);
    }

    void answerList(const QJsonObject& reply, int status = 200) {
        portal.server.route(FakePortal::devicesPath(home), FakeResponse::json(reply, status));
    }
    void openAndSettle() {
        // Opening sends a request only while no list has loaded for the choice, so a test that
        // needs a repeated load calls loadDevices() itself.
        model.openDevices();
        EXPECT_TRUE(settled());
    }
    QList<qint64> ids() const {
        QList<qint64> list;
        for (const VPNDevice& d : model.devices())
            list.append(d.id);
        return list;
    }
    // A removal of `id` confirmed by the user, answered with `reply`.
    void remove(qint64 id, const FakeResponse& reply) {
        portal.server.route(FakePortal::devicesPath(home) + u'/' + QString::number(id), reply);
        // The request path is built from the id, so the model name given here does not matter.
        model.pendingDeviceRemoval.set(VPNDevice::fromJson(device(id, u"x"_s)));
        model.removeDeviceConfirmed();
        EXPECT_TRUE(settled());
    }
};

} // namespace

TEST_F(DevicesTest, ListReplies) {
    answerList(
        {{"ok", true},
         {"devices", QJsonArray{device(1, u"MacBook"_s), device(2, u"iPhone"_s)}},
         {"status", QJsonObject{{"active", true}, {"limit", 3}, {"registered", 2}, {"remaining", 1}}}});
    openAndSettle();
    ASSERT_EQ(ids(), (QList<qint64>{1, 2}));
    EXPECT_EQ(model.devices()[0].osVersion, u"14.5"_s);
    EXPECT_EQ(model.deviceStatus(), (VPNDeviceStatus{true, 3, 2, 1}));
    EXPECT_FALSE(model.deviceError());

    // One incomplete entry is enough to reject the whole reply, even when the entry before it is
    // valid.
    QJsonObject missingKey = device(3, u"Pixel"_s);
    missingKey.remove(u"fingerprint"_s);
    QJsonObject snakeCase = device(3, u"Pixel"_s);
    snakeCase.remove(u"osVersion"_s);
    snakeCase.insert(u"os_version"_s, u"14"_s);
    // The text names status 200 because the request itself succeeded and only the body was
    // unusable.
    const QString failed200 = u"Не удалось получить устройства (HTTP 200). Проверьте API устройств на VDS."_s;
    struct Case {
        const char* what;
        QJsonObject reply;
        int status;
        std::optional<QString> error;
        QList<qint64> devices; // after the reply
    };
    // Every failing row must leave the devices 1 and 2 from the list above in place. The valid row
    // comes last because it replaces them with 5, which would break the expectation of any row
    // after it.
    const Case cases[] = {
        {"a device lacks a key",
         {{"ok", true}, {"devices", QJsonArray{device(1, u"M"_s), missingKey}}},
         200,
         failed200,
         {1, 2}},
        {"ok false", {{"ok", false}, {"devices", QJsonArray{device(4, u"M"_s)}}}, 200, failed200, {1, 2}},
        {"a snake_case key", {{"ok", true}, {"devices", QJsonArray{snakeCase}}}, 200, failed200, {1, 2}},
        {"no devices key", {{"ok", true}}, 200, failed200, {1, 2}},
        {"refused", {{"ok", false}}, 403, u"Сервер отклонил запрос. Проверьте права доступа."_s, {1, 2}},
        {"session ended", {{"ok", false}}, 401, u"Сессия закончилась. Войдите повторно."_s, {1, 2}},
        {"server error",
         {{"ok", true}, {"devices", QJsonArray()}},
         500,
         u"Не удалось получить устройства (HTTP 500). Проверьте API устройств на VDS."_s,
         {1, 2}},
        {"no status", {{"ok", true}, {"devices", QJsonArray{device(5, u"iPad"_s)}}}, 200, std::nullopt, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answerList(c.reply, c.status);
        // Called directly because a list has already loaded and opening the tab would send
        // nothing.
        model.loadDevices(*model.selectedSubscription());
        EXPECT_TRUE(model.isLoadingDevices());
        ASSERT_TRUE(settled());
        EXPECT_EQ(model.deviceError(), c.error);
        EXPECT_EQ(ids(), c.devices);
    }
    EXPECT_FALSE(model.deviceStatus()) << "the last list came without counters";
    EXPECT_TRUE(model.isAuthenticated()) << "a 401 here does not end the session";
}

TEST_F(DevicesTest, AListForAnEarlierChoiceIsDroppedSilently) {
    FakeResponse slow = FakeResponse::json({{"ok", true}, {"devices", QJsonArray{device(1, u"M"_s)}}});
    slow.headerDelay = std::chrono::milliseconds(200);
    portal.server.route(FakePortal::devicesPath(home), slow);
    model.openDevices();
    // The selection moves while the reply is held back, so the list arrives for a subscription
    // that is no longer chosen and leaves neither devices nor an error.
    model.selectedSubscriptionID.set(9);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(model.devices().isEmpty());
    EXPECT_FALSE(model.deviceError());

    model.selectedSubscriptionID.set(home);
    answerList({{"ok", true}, {"devices", QJsonArray{device(1, u"M"_s)}}});
    openAndSettle();
    EXPECT_EQ(ids(), QList<qint64>{1}) << "the dropped list did not count as loaded";
    openAndSettle();
    // The dropped request and the one after it make two; the last opening adds none.
    EXPECT_EQ(portalRequests(FakePortal::devicesPath(home)), 2) << "loaded: opening only shows the tab";
}

TEST_F(DevicesTest, LoadsAreRefusedWithoutAChange) {
    for (auto flag : {&VelmoraModel::isLoadingDevices, &VelmoraModel::isDeletingDevice}) {
        (model.*flag).set(true);
        // The earlier error serves as a marker: a refused load must return before it touches any
        // state.
        model.deviceError.set(u"earlier"_s);
        model.loadDevices(*model.selectedSubscription());
        EXPECT_EQ(model.deviceError(), u"earlier"_s);
        (model.*flag).set(false);
    }
    model.isAuthenticated.set(false);
    model.loadDevices(*model.selectedSubscription());
    EXPECT_FALSE(model.isLoadingDevices());
    QTest::qWait(50);
    EXPECT_EQ(portalRequests(FakePortal::devicesPath(home)), 0);
}

TEST_F(DevicesTest, RemovalReplies) {
    answerList(
        {{"ok", true}, {"devices", QJsonArray{device(1, u"A"_s), device(2, u"B"_s), device(1, u"A2"_s)}}});
    openAndSettle();
    // Set by hand, as the registry does not hold this computer. A failed removal must leave it
    // alone, while a successful one resets it.
    model.activationConfirmed.set(true);
    const QString failed200 = u"Не удалось удалить устройство (HTTP 200)."_s;
    struct Case {
        const char* what;
        FakeResponse reply;
        QString error;
    };
    // The status is judged as well as the body: 403 and 401 fail although their bodies say ok is
    // true. With status 200, ok has to be a JSON true, so a missing field or the string "true"
    // fails.
    const Case cases[] = {
        {"ok false", FakeResponse::json({{"ok", false}}), failed200},
        {"no ok", FakeResponse::json({{"removed", true}}), failed200},
        {"ok not a Boolean", FakeResponse::json({{"ok", "true"}}), failed200},
        {"refused", FakeResponse::json({{"ok", true}}, 403), u"Удаление не разрешено сервером."_s},
        {"session ended", FakeResponse::json({{"ok", true}}, 401), u"Нужно войти снова."_s},
        {"not found", FakeResponse::json({{"ok", false}}, 404),
         u"Не удалось удалить устройство (HTTP 404)."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remove(1, c.reply);
        EXPECT_EQ(model.deviceError(), c.error);
        EXPECT_EQ(ids(), (QList<qint64>{1, 2, 1}));
        EXPECT_FALSE(model.pendingDeviceRemoval());
        EXPECT_TRUE(model.activationConfirmed());
    }
    EXPECT_TRUE(model.deviceNotice().isEmpty());

    const qsizetype checks = portalRequests(FakePortal::activationPath(home));
    // Routed before the removal, because the reload follows it without a pause and must already
    // find the shorter list.
    answerList({{"ok", true}, {"devices", QJsonArray{device(2, u"B"_s)}}});
    FakeResponse slowRemoval = FakeResponse::json({{"ok", true}});
    slowRemoval.headerDelay = std::chrono::milliseconds(100);
    portal.server.route(FakePortal::devicesPath(home) + u"/1"_s, slowRemoval);
    model.pendingDeviceRemoval.set(model.devices()[0]);
    model.removeDeviceConfirmed();
    // Waits for the removal alone. With settled() the reload would be over too, and the local
    // removal could not be told from the reloaded list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isDeletingDevice(); }, 5000));
    EXPECT_EQ(ids(), QList<qint64>{2}) << "every entry of that id goes at once, before the reload";
    EXPECT_FALSE(model.activationConfirmed());
    EXPECT_TRUE(model.isLoadingDevices()) << "the list loads again";
    ASSERT_TRUE(settled());
    EXPECT_FALSE(model.deviceError());
    EXPECT_EQ(portalRequests(FakePortal::activationPath(home)), checks + 1)
        << "this computer is checked again";
    EXPECT_EQ(portal.server.requests(FakePortal::devicesPath(home) + u"/1"_s).last().method, "DELETE");

    // The second removal fails, and the notice of the first success has to survive it.
    remove(2, FakeResponse::json({{"ok", false}}));
    EXPECT_EQ(model.deviceNotice(),
              u"Слот освобождён в 3x-ui. Это не отзывает уже выданные VPN-конфигурации."_s)
        << "kept after a later failure";
}

TEST_F(DevicesTest, ARefusedRemovalKeepsTheConfirmedDevice) {
    const std::optional<VPNDevice> pending = VPNDevice::fromJson(device(1, u"A"_s));
    struct Case {
        const char* what;
        std::function<void(bool)> set;
    };
    // Each function sets its blocking condition for true and lifts it for false, so the cases do
    // not add up.
    const Case cases[] = {
        {"signed out", [&](bool on) { model.isAuthenticated.set(!on); }},
        {"a removal runs", [&](bool on) { model.isDeletingDevice.set(on); }},
        {"nothing selected", [&](bool on) { model.selectedSubscriptionID.set(on ? 0 : home); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(true);
        model.pendingDeviceRemoval.set(pending);
        model.removeDeviceConfirmed();
        // A refusal keeps the pending device, while a removal that was sent clears it even when
        // the server says no.
        EXPECT_EQ(model.pendingDeviceRemoval(), pending);
        c.set(false);
    }
    // With no pending device there is nothing to remove, although every other condition is met.
    model.pendingDeviceRemoval.set(std::nullopt);
    model.removeDeviceConfirmed();
    EXPECT_FALSE(model.isDeletingDevice());
    QTest::qWait(50);
    EXPECT_EQ(portalRequests(FakePortal::devicesPath(home) + u"/1"_s), 0);
}
