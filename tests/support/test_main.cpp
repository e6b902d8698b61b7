// Test entry for code that runs in the default floating-point mode
// (the utilities, pure file-format code).
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
