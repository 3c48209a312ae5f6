// The AI hub state over the real model: its stores, the section, and the changes it passes on.
#include "AIStoreFixture.h"
#include "FakeFileChooser.h"
#include "NativeAIHubState.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

class AIHubStateTest : public AIStoreTest {
protected:
    FakeFileChooser files;
    NativeAIHubState hub{model, AIServices{seams.urls, files, seams.dialogs}};
};

TEST_F(AIHubStateTest, CreationSendsNothingAndHoldsTheStoresOfOneAccount) {
    QCoreApplication::processEvents();
    EXPECT_TRUE(portal.server.requests().isEmpty());
    EXPECT_EQ(hub.section(), u"chat"_s);
    EXPECT_EQ(hub.images().kind, u"images"_s);
    EXPECT_EQ(hub.videos().kind, u"videos"_s);
    EXPECT_EQ(hub.extras().section(), u"memory"_s);
    EXPECT_EQ(hub.chat().generation(), model.nativeAccountGeneration());
    EXPECT_EQ(hub.chat().model(), hub.extras().model());
}

// The hub's picker reads the extras store's `busy`: its changes are the hub's; the chat's are not.
TEST_F(AIHubStateTest, ExtrasChangesAreTheHubsOwn) {
    QSignalSpy will(&hub, &ObservableModel::willChange);
    QSignalSpy changed(&hub, &ObservableModel::changed);
    hub.chat().note.set(u"x"_s);
    hub.images().note.set(u"x"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(will.size(), 0);
    EXPECT_EQ(changed.size(), 0);

    hub.extras().note.set(u"x"_s);
    hub.extras().busy.set(true);
    EXPECT_EQ(will.size(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.size(), 1);
    hub.extras().busy.set(false);
}
