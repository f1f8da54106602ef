/*
 * Tables of inputs and expected results pin down two steps: a raw command line is split into
 * parameters, and the settings path is then picked from such a list. The splitter's results keep
 * the program name in front, while the switch lookup takes its lists ready-made, so each step
 * fails on its own. Both loops put the input in the trace, because the rows have no names.
 */
#include "rules/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kalvane {

namespace {

TEST(SplitCommandLine, SplitsAtWhiteSpaceOutsideQuotes) {
    struct Case {
        std::string line;
        std::vector<std::string> parameters;
    };
    // A quote only toggles whether white space separates, so a"b c"d stays one parameter, ab cd.
    // Parameters that end up empty are dropped, but a quoted blank is kept. The row with a NUL
    // passes its length, 10, since a plain literal would already end at "prog".
    const Case cases[] = {
        {"prog.exe -I a.ini", {"prog.exe", "-I", "a.ini"}},
        {"\"C:\\Program Files\\k.exe\" -I \"C:\\My Settings\\k.ini\"",
         {"C:\\Program Files\\k.exe", "-I", "C:\\My Settings\\k.ini"}},
        {"  prog \t\r\n -i\x01x ", {"prog", "-i", "x"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog a\"\"b", {"prog", "ab"}},
        {"prog \"\" x", {"prog", "x"}},
        {"prog \"\"\"\" x", {"prog", "x"}},
        {"prog \"\"\"a\"", {"prog", "a"}},
        {"prog \" \"", {"prog", " "}},
        {"prog \"rest of the line", {"prog", "rest of the line"}},
        {"prog \"", {"prog"}},
        {"prog \"\"", {"prog"}},
        {"prog \xC8tec\xED", {"prog", "\xC8tec\xED"}},  // code page 1250 letters are no white space
        {std::string("prog\0 -I x", 10), {"prog"}},
        {"", {}},
        {" \t ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line: " + c.line);
        EXPECT_EQ(SplitCommandLine(c.line), c.parameters);
    }
}

TEST(SettingsSwitchValue, TakesTheParameterAfterTheLastSwitch) {
    using Parameters = std::vector<std::string>;
    struct Case {
        Parameters parameters;
        std::optional<std::string> value;
    };
    // A switch with nothing after it gives an empty string, distinct from nullopt for no switch at
    // all.
    const Case cases[] = {
        {{}, std::nullopt},
        {{"a.ini"}, std::nullopt},
        {{"-I", "a.ini"}, "a.ini"},
        {{"-i", "a.ini"}, "a.ini"},
        {{"x", "-I", "C:\\My Settings\\k.ini", "y"}, "C:\\My Settings\\k.ini"},
        {{"/I", "a.ini"}, std::nullopt},
        {{"--I", "a.ini"}, std::nullopt},
        {{"-Ini", "a.ini"}, std::nullopt},
        {{"-I ", "a.ini"}, std::nullopt},
        {{"-I", "a.ini", "-I", "b.ini"}, "b.ini"},
        {{"-I"}, ""},
        {{"-I", "a.ini", "-I"}, ""},
        {{"-I", "-I", "c.ini"}, "c.ini"},  // the value of a switch is examined too
    };
    for (const Case& c : cases) {
        std::string trace;
        // Brackets make the blank in "-I " visible in a failure.
        for (const std::string& p : c.parameters) trace += "[" + p + "]";
        SCOPED_TRACE(trace);
        EXPECT_EQ(SettingsSwitchValue(c.parameters), c.value);
    }
}

}  // namespace

}  // namespace kalvane
