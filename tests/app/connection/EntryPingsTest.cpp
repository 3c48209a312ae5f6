// Entry pings and the choice of services for selective routing.
#include "ConnectionFixture.h"
#include "SelectiveServices.h"
#include "SelectiveSettings.h"

using namespace Qt::StringLiterals;

namespace {

// Expected in the status line when the choice is saved while the VPN is on; with the VPN off the
// line stays as it was.
const QString reconnect = u"Переподключите VPN, чтобы изменение применилось."_s;

class EntryPingsTest : public ConnectionTest {
protected:
    // Works on the same user defaults as the model, so a value stored here shows up in the dialog
    // and the dialog's result can be read back here.
    SelectiveSettings selective{defaults};

    // The user leaves the services dialog with `button`, the boxes ticked at `ticked` and `own` typed.
    DialogAnswer answer(int button, const QList<qsizetype>& ticked, const QString& own) const {
        DialogAnswer a;
        a.button = button;
        // One flag per preset in the order of the boxes: ticked {1, 5} gives false, true, false,
        // false, false, true and then false to the end.
        for (qsizetype i = 0; i < SelectiveServices::presetCount; ++i)
            a.checked.append(ticked.contains(i));
        a.texts = {own};
        return a;
    }
};

} // namespace

TEST_F(EntryPingsTest, RemeasuringPings) {
    model.remeasurePings();
    EXPECT_TRUE(model.pingBusy());
    ASSERT_TRUE(settled());
    EXPECT_FALSE(model.pingBusy());
    // The tick moves once per finished round and makes the views redraw, while measurements()
    // counts the timings really made. The next step drives the two apart.
    EXPECT_EQ(model.pingTick(), 1);
    EXPECT_EQ(seams.measurements(), 1);

    // The model believes the VPN is off, yet the engine runs: nothing is timed, the views still redraw.
    seams.vpn.setRunning(true);
    model.remeasurePings();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(model.pingBusy());
    EXPECT_EQ(model.pingTick(), 2);
    EXPECT_EQ(seams.measurements(), 1);
    seams.vpn.setRunning(false);

    // The model's own flag turns the call away at once, without going busy, so there is nothing to
    // settle. The tick stays at 2, which is why the last round ends at 3.
    model.vpnActive.set(true);
    model.remeasurePings();
    EXPECT_FALSE(model.pingBusy()) << "not while the VPN is on";
    model.vpnActive.set(false);

    // Holding the engine's reply keeps the first call busy, so the second call surely meets a
    // round in progress.
    seams.vpn.hold();
    model.remeasurePings();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.vpn.held() == 1; }, 5000));
    model.remeasurePings();
    // Gives a wrongly started second round time to reach the engine; checking at once could pass
    // too early.
    QTest::qWait(50);
    EXPECT_EQ(seams.vpn.held(), 1) << "one measurement at a time";
    seams.vpn.release();
    ASSERT_TRUE(settled());
    EXPECT_EQ(model.pingTick(), 3);
    EXPECT_EQ(seams.measurements(), 2);
    // One engine query each for the first round, the round that found the engine running and the
    // held one. The calls made with the VPN on and during the held round asked nothing.
    EXPECT_EQ(seams.vpn.operations().size(), 3);
}

TEST_F(EntryPingsTest, TheServicesDialog) {
    selective.setOwn(u"Old.example.org"_s);
    model.vpnActive.set(true);
    seams.dialogs.answers = {
        answer(0, {1, 5},
               u"HTTPS://WWW.Example.COM/path?q=1, *.foo.org; bar.net\tnodot bad_char.com, sub.bar.net"_s)};
    model.pickServices();

    ASSERT_EQ(seams.dialogs.requests.size(), 1);
    const DialogRequest& request = seams.dialogs.requests[0];
    EXPECT_EQ(request.message, u"Какие сервисы пускать через VPN"_s);
    EXPECT_EQ(request.informativeText,
              u"Через VPN пойдут только отмеченные сервисы и ваши сайты, всё остальное напрямую."_s);
    EXPECT_EQ(request.buttons, (QStringList{u"Сохранить"_s, u"Отмена"_s}));
    ASSERT_EQ(request.checkBoxes.size(), 12);
    for (qsizetype i = 0; i < 12; ++i) {
        EXPECT_EQ(request.checkBoxes[i].label, SelectiveServices::names()[i]);
        EXPECT_EQ(request.checkBoxes[i].checked, i < 4) << "the stored presets, 0 to 3 by default";
    }
    ASSERT_EQ(request.fields.size(), 1);
    EXPECT_EQ(request.fields[0].label, u"Свои сайты — через запятую (поддомены подхватятся сами):"_s);
    EXPECT_EQ(request.fields[0].text, u"old.example.org"_s);
    EXPECT_FALSE(request.fields[0].placeholder.isEmpty());
    EXPECT_EQ(request.fields[0].size, QSize(340, 24));
    // 24 for each of the 12 boxes and 70 for the label and the field: 358 high.
    EXPECT_EQ(request.accessorySize, QSize(360, 12 * 24 + 70));

    EXPECT_EQ(selective.presets(), (QList<qint64>{1, 5}));
    EXPECT_EQ(selective.own(), u"example.com\nfoo.org\nbar.net\nsub.bar.net"_s);
    EXPECT_EQ(model.selectiveSummary(), selective.summary());
    EXPECT_TRUE(model.selectiveSummary().endsWith(u" + свои сайты: 4"_s))
        << model.selectiveSummary().toStdString();
    EXPECT_EQ(model.vpnMessage(), reconnect);
    EXPECT_FALSE(model.selectiveOn()) << "the dialog does not switch selective routing";

    model.vpnActive.set(false);
    model.vpnMessage.set(u"VPN отключён"_s);
    // 1 is the second button, "Отмена", and -1 names no button. Both must leave the stored choice
    // alone, though boxes and text were changed.
    for (const int leave : {1, -1}) {
        SCOPED_TRACE(leave);
        seams.dialogs.answers = {answer(leave, {0}, u"other.org"_s)};
        model.pickServices();
        // The sites are stored one per line but offered for editing with commas.
        EXPECT_EQ(seams.dialogs.requests.last().fields[0].text,
                  u"example.com, foo.org, bar.net, sub.bar.net"_s);
        EXPECT_EQ(selective.presets(), (QList<qint64>{1, 5}));
        EXPECT_EQ(selective.own(), u"example.com\nfoo.org\nbar.net\nsub.bar.net"_s);
    }

    // An empty choice is a choice: it is stored as such, and the default presets 0 to 3 do not
    // come back.
    seams.dialogs.answers = {answer(0, {}, {})};
    model.pickServices();
    EXPECT_TRUE(selective.presets().isEmpty());
    EXPECT_TRUE(selective.own().isEmpty());
    EXPECT_EQ(model.selectiveSummary(), u"Сервисы не выбраны"_s);
    EXPECT_EQ(model.vpnMessage(), u"VPN отключён"_s) << "the VPN is off: nothing to reconnect";
}
