// The switches the benchmark leaves tricks out with: a list of names, read exactly; a build
// that names none, as every product build, has every trick.
#include <gtest/gtest.h>

#include <string_view>

#include "speed_tricks.h"

namespace {

static_assert(!names_trick("", "SHARING"));
static_assert(names_trick("SHARING", "SHARING"));
static_assert(names_trick("SHARING,LOOK_AHEAD", "SHARING") &&
              names_trick("SHARING,LOOK_AHEAD", "LOOK_AHEAD"));
static_assert(names_trick("LOOK_AHEAD,HUGE_PAGES,SHARING", "HUGE_PAGES"));
static_assert(!names_trick("SHARINGS,X_SHARING,SHARIN", "SHARING"), "only whole names count");

TEST(SpeedTricks, AProductBuildHasEveryTrick) {
    if (!std::string_view(RELABEL_WITHOUT).empty()) GTEST_SKIP() << "a benchmark build";
    EXPECT_TRUE(kLookAhead && kHugePages && kOverCopy && kKeyedHash && kSharing &&
                kStrayCarriageReturnCheck && kLineFeedSweep && kEmptyingThread);
}

}  // namespace
