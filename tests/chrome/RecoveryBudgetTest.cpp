// How many times a browser reloads a page whose renderer failed: at most 3
// times in 5 minutes; the one over that is refused and so is every later
// one, until a new run resets the budget.

#include <gtest/gtest.h>

#include "RendererRecovery.h"

namespace {

using std::chrono::minutes;
using std::chrono::seconds;

TEST(RecoveryBudget, TheFourthWithinFiveMinutesIsRefusedUntilReset)
{
    struct Case {
        const char* what;
        std::vector<seconds> at;     // when recoveries are asked for
        std::vector<bool> allowed;
    };
    const Case cases[] = {
        {"three at once", {seconds(0), seconds(1), seconds(2)}, {true, true, true}},
        {"a fourth just inside the window", {seconds(0), seconds(10), seconds(20), seconds(299)},
         {true, true, true, false}},
        {"once refused, refused after the window too", {seconds(0), seconds(1), seconds(2), seconds(3), minutes(60)},
         {true, true, true, false, false}},
        {"the first has left the window", {seconds(0), seconds(10), seconds(20), seconds(300), seconds(311)},
         {true, true, true, true, true}},
        {"spread out over an hour", {minutes(0), minutes(4), minutes(8), minutes(12), minutes(16), minutes(20)},
         {true, true, true, true, true, true}},
    };
    const auto start = TRecoveryBudget::Clock::time_point() + minutes(1);
    for (const Case& c : cases) {
        TRecoveryBudget budget;
        std::vector<bool> allowed;
        for (seconds at : c.at)
            allowed.push_back(budget.Take(start + at));
        EXPECT_EQ(allowed, c.allowed) << c.what;
    }

    TRecoveryBudget budget;
    for (int i = 0; i < 4; ++i)
        budget.Take(start);
    EXPECT_TRUE(budget.Exhausted());
    budget.Reset();
    EXPECT_FALSE(budget.Exhausted());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(budget.Take(start + seconds(1))) << "a whole budget again";
    EXPECT_FALSE(budget.Take(start + seconds(1)));
}

} // namespace
