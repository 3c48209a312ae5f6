// The failover's candidates with the interface in English: server names still come from the portal in
// Russian, so the Russian reserve keyword keeps its meaning, beside its English form.
#include "Translation.h"
#include "VPNToggleFixture.h"

TEST_F(VPNToggleTest, ReserveServersComeLastWithTheInterfaceInEnglish) {
    ASSERT_TRUE(I18n::english()) << "runs with the interface in English";
    ASSERT_NE(L(u"резерв"_s), u"резерв"_s);
    struct Case {
        const char* what;
        QList<VPNNode> others;
        QString next;
    };
    const Case cases[] = {
        {"a Russian reserve name", {node(u"Резервный"_s), node(u"Y"_s)}, u"Y"_s},
        {"an English one", {node(u"Backup RESERVE"_s), node(u"Y"_s)}, u"Y"_s},
        {"only reserve servers: the first of them",
         {node(u"сервер резерв"_s), node(u"Reserve 2"_s)},
         u"сервер резерв"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype before = calls().size();
        connectFailingA(c.others);
        ASSERT_TRUE(waitForProbes(probes() + 3));
        ASSERT_TRUE(finish());
        EXPECT_EQ(connected(before), (QStringList{u"A"_s, c.next}));
    }
}
