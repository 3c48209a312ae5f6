// In English: texts composed with a number are translated whole, the version number stays as it is.
#include "CloudCardRoutes.h"
#include "UpdateRowRoutes.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(HomePanelsEnglish, ComposedThenTranslated) {
    CloudCardRoutes::State state;
    state.loaded = true;
    state.quota = 1'000'000'000;
    const CloudCardRoutes::Card card = CloudCardRoutes::cloudCard(state);
    ASSERT_TRUE(card.figures.has_value());
    EXPECT_EQ(card.figures->files, u"Files: 0"_s);
    EXPECT_EQ(card.figures->usage, u"0 bytes of 1 GB"_s);
    EXPECT_EQ(UpdateRowRoutes::updateRow(false, false, u"1.2.2-бета"_s).version, u"Version 1.2.2-бета"_s);
}
