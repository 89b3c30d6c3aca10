// Colour switching by the usual terminal variables, the SGR form of a coloured word, the
// operating-system error form and the lossy UTF-8 display of raw names.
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

TEST(TamberConsole, LossyUtf8) {
    EXPECT_EQ(text::utf8_lossy("Tool-1.2"), "Tool-1.2");
    EXPECT_EQ(text::utf8_lossy("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(text::utf8_lossy("a\xFF"
                               "b"),
              "a\xEF\xBF\xBD"
              "b");
    // A cut-off sequence is one replacement, and the byte after it is kept.
    EXPECT_EQ(text::utf8_lossy("\xE2\x82"
                               "x"),
              "\xEF\xBF\xBD"
              "x");
    EXPECT_EQ(text::utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}
