// Colour switching by the usual terminal variables, the SGR form of a coloured word and the
// operating-system error form.
#include <gtest/gtest.h>

#include <cerrno>

#include "tamber/console.h"

using namespace tamber;

TEST(TamberConsole, ColourDecision) {
    const struct {
        const char* force;
        const char* no_color;
        const char* clicolor;
        bool tty;
        bool expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, true, true}, {nullptr, nullptr, nullptr, false, false},
        {"1", "1", nullptr, false, true},  // forcing wins over everything
        {"0", nullptr, nullptr, false, false},   {"0", nullptr, nullptr, true, true},
        {nullptr, "", nullptr, true, false},  // NO_COLOR counts when set at all
        {nullptr, nullptr, "0", true, false},    {nullptr, nullptr, "1", true, true},
        {nullptr, nullptr, "1", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(console::colour_decision(c.force, c.no_color, c.clicolor, c.tty), c.expected)
            << (c.force ? c.force : "-") << " " << (c.no_color ? c.no_color : "-") << " "
            << (c.clicolor ? c.clicolor : "-") << " " << c.tty;
    }
}

TEST(TamberConsole, PlainWordWithoutColour) {
    // The tests run with NO_COLOR set and without a terminal.
    ASSERT_FALSE(console::colour_enabled());
    EXPECT_EQ(console::paint("ERROR", console::Colour::Red, true), "ERROR");
}

TEST(TamberConsole, OsErrorForm) {
    EXPECT_EQ(console::os_error(std::error_code(ENOENT, std::system_category())),
              "No such file or directory (os error 2)");
}
