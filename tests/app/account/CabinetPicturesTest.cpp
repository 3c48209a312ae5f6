// The cabinet in the main window over the demo account's cabinet: every section, the support thread and
// form, busy with a note, the new-login banner over the home page and both confirmations, at the two
// window sizes. Each picture is walked for cut texts, unnamed controls and text that is not plain.
#include "AccountDialogRoutes.h"
#include "AccountStoreFixture.h"
#include "DemoAccount.h"
#include "DemoCabinet.h"
#include "DesktopDialogs.h"
#include "HubContent.h"
#include "Look.h"
#include "MainWindow.h"
#include "PlainTexts.h"
#include "ScreenshotCheck.h"

#include <QApplication>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// The demo's times count back from here, so the pictures show the same dates on every run.
constexpr qint64 now = 1'765'950'000;

class CabinetPictures : public AccountStoreTest {
protected:
    static void SetUpTestSuite() { Look::apply(*qApp); }

    CabinetPictures() {
        cabinet.answer(FakePortal::overviewPath, DemoAccount::overview());
        DemoCabinet::serve(cabinet, portal.server, now);
        window.setContent(content);
        model.refresh();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.accountName().isEmpty(); }, 5000));
    }

    NativeAccountStore& store() const {
        return *qobject_cast<NativeAccountStore*>(content->features().account());
    }

    // The store's change goes out on the next turn, the redraw it asks for on the one after.
    static void redraw() {
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    }

    // Until every request has its answer and the redraws have run.
    void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !store().busy() && !model.isLoading(); }, 5000));
            redraw();
        }
    }

    void resize(QSize size) {
        window.show();
        window.resize(size + QSize(0, window.height() - content->height()));
        settle();
    }

    // Saves the window's picture and walks it.
    void picture(const QString& name) {
        settle();
        ASSERT_FALSE(ScreenshotCheck::save(window, name).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(window), QStringList()) << name.toStdString();
        EXPECT_EQ(ScreenshotCheck::unnamedControls(window), QStringList()) << name.toStdString();
        EXPECT_EQ(labelsNotPlain(window), QStringList()) << name.toStdString();
    }

    HubViewHarness hub{*this};
    HubContent frame{*this, hub};
    MainWindow window{seams.urls, [] { return true; }};
    VelmoraContent* content = frame.content.release();
};

TEST_F(CabinetPictures, PicturesOfEverySectionAtBothSizes) {
    const QSize sizes[] = {{1080, 700}, {900, 600}};
    for (const QSize size : sizes) {
        const QString width = QString::number(size.width());
        SCOPED_TRACE(width.toStdString());
        model.nativeAccountSection.set(u"account"_s);
        model.selectedTab.set(1);
        resize(size);
        for (const QString& section :
             {u"account"_s, u"protect"_s, u"traffic"_s, u"support"_s, u"sessions"_s}) {
            model.nativeAccountSection.set(section);
            picture(u"cabinet-%1-%2"_s.arg(section, width));
            EXPECT_EQ(store().section(), section);
        }

        // The support thread with its older page to ask for, and the new-ticket form filled in.
        model.nativeAccountSection.set(u"support"_s);
        settle();
        store().name.set(u"Анна"_s);
        store().subject.set(u"Не открывается R&D-портал"_s);
        store().message.set(u"Со вчерашнего вечера портал компании не открывается через VPN, без VPN всё "
                            u"работает. Сервер Германия."_s);
        picture(u"cabinet-support-form-"_s + width);
        QCoro::waitFor(store().openSupport(DemoCabinet::pagedTicket));
        store().replyDraft.set(u"Проверила ещё раз — "_s);
        picture(u"cabinet-support-thread-"_s + width);
        QCoro::waitFor(store().openSupport(0));

        // Busy, with the note of a failure.
        model.nativeAccountSection.set(u"account"_s);
        settle();
        store().note.set(u"Не удалось загрузить кабинет. Проверьте подключение к интернету и нажмите "
                         u"«Обновить»."_s);
        store().busy.set(true);
        redraw();
        ASSERT_FALSE(ScreenshotCheck::save(window, u"cabinet-busy-"_s + width).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(window), QStringList());
        store().busy.set(false);
        store().note.set({});

        // The new sign-in over the home page.
        model.selectedTab.set(0);
        QCoro::waitFor(store().checkLoginEvents());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                auto* check = content->findChild<QPushButton*>(u"loginBannerCheck"_s);
                return check && check->isVisible();
            },
            5000));
        picture(u"cabinet-banner-home-"_s + width);
    }
}

TEST_F(CabinetPictures, PicturesOfTheConfirmations) {
    const NativeAccountStore::LoginSession session{u"a41be9072c5d3f18"_s, {{"device", "iPhone 15 · Москва"}}};
    const NativeAccountStore::Purchase purchase{QUuid::createUuid(),
                                                DemoAccount::ownSubscription,
                                                90,
                                                799,
                                                u"Моя подписка · 90 дней"_s,
                                                false,
                                                3,
                                                {}};
    const std::pair<QString, std::optional<AccountDialogRoutes::Dialog>> dialogs[] = {
        {u"cabinet-confirm-ending"_s, AccountDialogRoutes::ending(session)},
        {u"cabinet-confirm-payment"_s, AccountDialogRoutes::payment(purchase)},
    };
    for (const auto& [name, dialog] : dialogs) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(dialog);
        DesktopDialog shown(dialog->request);
        ASSERT_FALSE(ScreenshotCheck::save(shown, name).isEmpty());
        EXPECT_EQ(ScreenshotCheck::tightTexts(shown), QStringList());
    }
}

} // namespace
