// Test entry for game logic: every test runs with the floating-point mode
// the game sets at start-up (round toward zero), as the game itself does.
#include <gtest/gtest.h>

#include "port/fpu.h"

namespace {

class GameFloatEnvironment : public testing::Environment {
public:
    void SetUp() override { setGameFloatMode(); }
};

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new GameFloatEnvironment);
    return RUN_ALL_TESTS();
}
