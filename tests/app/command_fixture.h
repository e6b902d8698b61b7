// The game's console commands registered on a fresh console, with what
// they print caught.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/game_commands.h"
#include "console/console.h"

namespace apptest {

class GameCommandTest : public testing::Test {
protected:
    void SetUp() override
    {
        consoleSetPrintSink(capture);
        printed.clear();
        consoleInit();
        registerConsoleCommands();
    }
    void TearDown() override { consoleSetPrintSink(nullptr); }
    static void capture(const char *text, int length) { printed.append(text, (size_t)length); }
    static inline std::string printed;
};

} // namespace apptest
