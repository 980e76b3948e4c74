/*
 * Runs the game's command-line parser over a table of argument lists, checking for each whether it
 * is accepted and which words a refusal contains. A helper puts a program name in front of the
 * arguments and calls the parser as main would. After the table, a few accepted command lines are
 * parsed again to check the values they leave in the options.
 */
#include "platform/sdl/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::sdl::GameOptions;

struct Case {
    std::vector<const char*> args;
    bool accepted;
    const char* said;  // part of the message when refused
};

bool parse(const Case& c, GameOptions& options, std::string& why) {
    // No null pointer follows the last argument, so the parser has to stop at the count it is
    // given.
    std::vector<const char*> argv{"grindlor"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    return plat::sdl::parseGameOptions(static_cast<int>(argv.size()), argv.data(), options, why);
}

TEST(GameCommandLine, TakesTheDemoAndControlsOptionsAndRefusesWhatContradictsOrIsUnknown) {
    // The seeds sit on both sides of the 32-bit limit: 4294967295 is 2^32 - 1 and accepted,
    // 4294967296 is one more and refused.
    const Case cases[] = {
        {{}, true, ""},
        {{"--no-record"}, true, ""},
        {{"--record", "a.demo"}, true, ""},
        {{"--play", "a.demo"}, true, ""},
        {{"--play-newest", "--no-record"}, true, ""},
        {{"--record"}, false, "--record wants a file"},
        {{"--play", ""}, false, "--play wants a file"},
        {{"--record", "a", "--no-record"}, false, "opposite"},
        {{"--play", "a", "--play-newest"}, false, "one demo at a time"},
        {{"--play", "a", "--record", "b"}, false, "not recorded again"},
        {{"--computer", "2", "--computer", "1:3"}, true, ""},
        {{"--computer"}, false, "--computer wants a player"},
        {{"--play", "a", "--computer", "2"}, false, "its own keys"},
        {{"--controls", "--no-record"}, true, ""},
        {{"--play-newest", "--controls"}, false, "--controls goes with playing"},
        {{"--join", "h", "--controls"}, false, "--controls goes without --host and --join"},
        {{"--seed", "4294967295", "--computer", "2"}, true, ""},
        {{"--host", "--seed", "7"}, true, ""},
        {{"--seed", "4294967296"}, false, "--seed wants a number"},
        {{"--seed", "-1"}, false, "--seed wants a number"},
        {{"--seed"}, false, "--seed wants a number"},
        {{"--play", "a", "--seed", "1"}, false, "its own seed"},
        {{"--join", "h", "--seed", "1"}, false, "the host's seed"},
        {{"--fullscreen"}, false, "unknown option '--fullscreen'"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so nothing set by one command line can sway the next.
        GameOptions options;
        std::string why;
        EXPECT_EQ(parse(c, options, why), c.accepted) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
    }
    // These are reused from here on: --play y.demo must pass after --record x.demo, though the two
    // together are refused.
    GameOptions options;
    std::string why;
    ASSERT_TRUE(parse({{"--record", "x.demo"}, true, ""}, options, why));
    EXPECT_EQ(options.record, "x.demo");
    EXPECT_FALSE(options.noRecord);
    ASSERT_TRUE(parse({{"--play", "y.demo"}, true, ""}, options, why));
    EXPECT_EQ(options.play, "y.demo");
    ASSERT_TRUE(parse({{"--computer", "2", "--computer", "1:3"}, true, ""}, options, why));
    // A repeated option adds to the list in the order given, its text unsplit.
    EXPECT_EQ(options.computers, (std::vector<std::string>{"2", "1:3"}));
    EXPECT_FALSE(options.controls);
    ASSERT_TRUE(parse({{"--controls"}, true, ""}, options, why));
    EXPECT_TRUE(options.controls);
    EXPECT_FALSE(options.seedGiven);
    ASSERT_TRUE(parse({{"--seed", "3141592653"}, true, ""}, options, why));
    EXPECT_TRUE(options.seedGiven);
    // Above 2147483647, so a signed 32-bit seed could not hold it.
    EXPECT_EQ(options.seed, 3141592653u);
}

}  // namespace
