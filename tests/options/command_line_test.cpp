// The game's and the replay tool's command lines (options/): each program's
// table of cases, and the faults both can make, refused in the same words.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "options/game.h"
#include "options/replay.h"
#include "options/shared.h"
#include "script/demo.h"
#include "script/script.h"

namespace {

using options::GameOptions;
using options::ReplayOptions;

using Words = std::vector<const char*>;

// One row of a table. The arguments leave out the program's own name, which parse() puts in front,
// and the message part is looked at only in rows that are refused, so accepted rows leave it
// empty.
struct Case {
    Words args;
    bool accepted;
    const char* said;  // part of the message when refused
};

// Gives a parser its arguments in the shape main() gets them: a count and an array whose first
// word is the program's name, so {"--seed"} arrives as a count of 2. No null pointer follows the
// last word, as one would in main(), so a parser run through here must stop by the count.
template <class Into, class Parse>
bool parse(Parse parseWith, const Words& args, Into& into, std::string& why) {
    Words argv{"program"};
    argv.insert(argv.end(), args.begin(), args.end());
    return parseWith(static_cast<int>(argv.size()), argv.data(), into, why);
}

// Binds the generic helper to the game's parser and options type, so that a test can write its
// words in braces. The options and the message are the caller's, which lets a test hand the same
// object to several parses in a row.
bool game(const Words& args, GameOptions& options, std::string& why) {
    return parse(options::parseGameOptions, args, options, why);
}

// The replay tool's counterpart of game(), with the same return value and the same use of the
// caller's objects.
bool replay(const Words& args, ReplayOptions& options, std::string& why) {
    return parse(options::parseReplayOptions, args, options, why);
}

// Joins the words with single spaces for a failure message. An empty argument shows up only as a
// spare space: {"--play", ""} gives "--play " with a blank at its end.
std::string shown(const Words& args) {
    std::string line;
    for (const char* a : args) line += std::string(line.empty() ? "" : " ") + a;
    return line;
}

// Runs a table through one parser. The options type appears in no parameter, so it cannot be
// deduced, and each call has to name it, as in expectCases<GameOptions>. The checks are EXPECTs,
// so one bad row does not hide those after it.
template <class Into, class Parse>
void expectCases(Parse parseWith, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Made anew for each row, so that no row passes or fails because of what an earlier one
        // left behind.
        Into options;
        std::string why;
        EXPECT_EQ(parse(parseWith, c.args, options, why), c.accepted) << shown(c.args) << ": " << why;
        // The wording is matched as a part of the message, so a row may give just the telling
        // words, such as "opposite", or nearly the whole sentence where the exact text matters.
        if (!c.accepted) {
            EXPECT_NE(why.find(c.said), std::string::npos) << shown(c.args) << ": " << why;
        }
    }
}

// Limits are tested in pairs, the last value taken and the first refused: seed 4294967295 and
// 4294967296, delay 8 and 9. The row "--host --seed 7" holds down that the port may be left out,
// in which case the next option is not swallowed as a port; an empty word after --host is still
// refused.
TEST(GameCommandLine, TakesItsOptionsAndRefusesWhatContradictsOrIsUnknown) {
    expectCases<GameOptions>(options::parseGameOptions, {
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
        {{"--computer"}, false, "--computer wants PLAYER[:LEVEL], such as 2 or 1:3"},
        {{"--computer", "3"}, false, "--computer '3': the player is 1 (yellow) or 2 (red)"},
        {{"--computer", "2", "--computer", "2:3"}, false, "--computer '2:3': player 2 is given twice"},
        {{"--play", "a", "--computer", "2"}, false, "its own keys"},
        {{"--controls", "--no-record"}, true, ""},
        {{"--play-newest", "--controls"}, false, "--controls goes with playing"},
        {{"--join", "h", "--controls"}, false, "--controls goes without --host and --join"},
        {{"--seed", "4294967295", "--computer", "2"}, true, ""},
        {{"--host", "--seed", "7"}, true, ""},
        {{"--host", "0"}, false, "--host wants a port, 1 to 65535"},
        {{"--host", ""}, false, "--host wants a port, 1 to 65535"},
        {{"--host", "1", "--delay", "8"}, true, ""},
        {{"--host", "1", "--delay", "9"}, false, "--delay wants 0 to 8 slots"},
        {{"--delay", "2"}, false, "--delay goes with --host or --join"},
        {{"--join", ":24842"}, false, "--join ':24842' names no host"},
        {{"--join", "h:0"}, false, "--join 'h:0': the port is 1 to 65535"},
        {{"--join", "h", "--host"}, false, "one side at a time"},
        {{"--join", "h", "--play-newest"}, false, "played, not watched"},
        {{"--seed", "4294967296"}, false, "--seed wants a number, 0 to 4294967295"},
        {{"--seed", "-1"}, false, "--seed wants a number"},
        {{"--seed"}, false, "--seed wants a number"},
        {{"--play", "a", "--seed", "1"}, false, "its own seed"},
        {{"--join", "h", "--seed", "1"}, false, "the host's seed"},
        {{"--fullscreen"}, false, "unknown option '--fullscreen'"},
        // Help is asked for before anything after it is read.
        {{"--help", "--fullscreen"}, true, ""},
        {{"--fullscreen", "-h"}, false, "unknown option '--fullscreen'"},
        {{"--version", "--fullscreen"}, true, ""},
        {{"--seed", "x", "--version"}, false, "--seed wants a number"},
        {{"--play", "a", "--version", "--computer", "2"}, true, ""},
    });
}

// One options object goes through each parse here on purpose. Besides finding the value in its
// field, the test thereby shows that a parse starts again from the defaults instead of adding to
// what the object held, so the order of the lines matters.
TEST(GameCommandLine, PutsEachValueWhereTheGameReadsIt) {
    GameOptions options;
    std::string why;
    // An ASSERT, since the fields say nothing about the words once the parse has failed.
    ASSERT_TRUE(game({"--record", "x.demo"}, options, why));
    EXPECT_EQ(options.record, "x.demo");
    EXPECT_FALSE(options.noRecord);
    ASSERT_TRUE(game({"--play", "y.demo"}, options, why));
    EXPECT_EQ(options.play, "y.demo");
    EXPECT_TRUE(options.record.empty());  // nothing kept from the line before
    ASSERT_TRUE(game({"--computer", "2", "--computer", "1:3"}, options, why));
    // Players are kept in the order given, not sorted by number: index 1 is the second option,
    // "1:3", which splits into player 1 and level 3.
    ASSERT_EQ(options.computers.size(), 2u);
    EXPECT_EQ(options.computers[1].player, 1);
    EXPECT_EQ(options.computers[1].level, 3);
    EXPECT_FALSE(options.controls);
    ASSERT_TRUE(game({"--controls"}, options, why));
    EXPECT_TRUE(options.controls);
    EXPECT_FALSE(options.hasSeed);
    // Above 2147483647, the largest signed 32-bit value, so a seed that passed through an int on
    // its way would not come out the same.
    ASSERT_TRUE(game({"--seed", "3141592653"}, options, why));
    EXPECT_TRUE(options.hasSeed);
    EXPECT_EQ(options.seed, 3141592653u);
    // A delay of 0 that was asked for must stay 0 and not be taken for "none given", for which the
    // default is 2, as the next parse shows. The port was left out and falls back to 24842.
    ASSERT_TRUE(game({"--host", "--delay", "0"}, options, why));
    EXPECT_TRUE(options.host);
    EXPECT_EQ(options.port, 24842);
    EXPECT_EQ(options.delay, 0u);
    ASSERT_TRUE(game({"--host", "5000"}, options, why));
    EXPECT_EQ(options.port, 5000);
    EXPECT_EQ(options.delay, 2u);
    // The word is split at the colon, and its port lands in the same field that --host fills.
    ASSERT_TRUE(game({"--join", "example.org:7"}, options, why));
    EXPECT_TRUE(options.join);
    EXPECT_EQ(options.joinHost, "example.org");
    EXPECT_EQ(options.port, 7);
    // Without a colon the whole word is the host, and the port returns to the default instead of
    // staying at the 7 of the parse before.
    ASSERT_TRUE(game({"--join", "example.org"}, options, why));
    EXPECT_EQ(options.port, 24842);
}

// The tool's table differs from the game's in places that look alike: here --host must have a
// port, while the game takes it without one. Slots use the full 64 bits, so 18446744073709551615
// passes and the next number up is refused. Rows with --sync-test pin its range of 1 to 8 and the
// options it does not go with.
TEST(ReplayCommandLine, TakesItsOptionsAndRefusesWhatContradictsOrIsUnknown) {
    expectCases<ReplayOptions>(options::parseReplayOptions, {
        {{}, true, ""},
        {{"--seed", "7", "--slots", "100", "--input", "-", "--state", "--hash"}, true, ""},
        {{"--slots"}, false, "--slots wants a number"},
        {{"--ticks", "x"}, false, "--ticks wants a number"},
        {{"--slots", "18446744073709551615"}, true, ""},
        {{"--slots", "18446744073709551616"}, false, "--slots wants a number"},
        {{"--input", ""}, true, ""},  // refused when it is read, as a file that cannot be
        {{"--input"}, false, "--input wants a file"},
        {{"--frames", ""}, false, "--frames wants a folder"},
        {{"--audio", ""}, false, "--audio wants a file"},
        {{"--config", ""}, false, "--config wants a settings file"},
        {{"--frames-at", "1"}, false, "--frames-at wants --frames"},
        {{"--frames", "f", "--frames-at", "1,"}, false, "--frames-at '1,': "},
        {{"--frames", "f", "--frames-at", "1,3-5"}, true, ""},
        {{"--fault", "window", "--fault", "sound"}, true, ""},
        {{"--fault", "nosuch"}, false, "unknown fault 'nosuch'"},
        {{"--fault"}, false, "--fault wants a name"},
        {{"--sync-test", "8"}, true, ""},
        {{"--sync-test", "9"}, false, "--sync-test wants 1 to 8 slots"},
        {{"--sync-test", "0"}, false, "--sync-test wants 1 to 8 slots"},
        {{"--sync-test", "4", "--state"}, false, "--sync-test writes nothing"},
        {{"--sync-test", "4", "--host", "1"}, false, "--sync-test plays alone"},
        {{"--sync-test", "4", "--computer", "2"}, false, "--computer is not for the sync test"},
        {{"--sync-test", "4", "--audio", "a.wav"}, false, "not for online play"},
        {{"--host", "1", "--delay", "8", "--seed", "5"}, true, ""},
        {{"--host", "1", "--delay", "9"}, false, "--delay wants 0 to 8 slots"},
        {{"--host"}, false, "--host wants a port, 1 to 65535"},
        {{"--host", "65536"}, false, "--host wants a port, 1 to 65535"},
        {{"--join", "127.0.0.1:1", "--seed", "5"}, false, "the host's seed"},
        {{"--join", "127.0.0.1:1", "--frames", "f"}, false, "not for online play"},
        {{"--delay", "1"}, false, "--delay goes with --host or --join"},
        {{"--help", "--bogus"}, true, ""},
        {{"--bogus", "--help"}, false, "unknown option '--bogus'"},
        {{"--version", "--bogus"}, true, ""},
        {{"--bogus", "--version"}, false, "unknown option '--bogus'"},
    });
}

// Both spellings write the same two fields, the count and the flag that one was given, and the
// later one on the line wins.
TEST(ReplayCommandLine, SlotsAndTheirOlderSpellingTicksAreOne) {
    ReplayOptions options;
    std::string why;
    ASSERT_TRUE(replay({}, options, why));
    // The flag is what tells the default of 1000 from a 1000 that was asked for.
    EXPECT_EQ(options.slots, 1000u);
    EXPECT_FALSE(options.hasSlots);
    ASSERT_TRUE(replay({"--ticks", "30"}, options, why));
    EXPECT_EQ(options.slots, 30u);
    EXPECT_TRUE(options.hasSlots);
    ASSERT_TRUE(replay({"--ticks", "30", "--slots", "0"}, options, why));
    // Zero is a count like others: it replaces the 30 before it and does not bring the default
    // back.
    EXPECT_EQ(options.slots, 0u);
    ASSERT_TRUE(replay({"--host", "9", "--delay", "3"}, options, why));
    EXPECT_EQ(options.port, 9);
    EXPECT_EQ(options.delay, 3u);
    // Each fault is kept as a pointer to a member of plat::Faults, in the order given, so the
    // comparison checks both which switches were named and their sequence.
    ASSERT_TRUE(replay({"--fault", "window", "--fault", "sound"}, options, why));
    EXPECT_EQ(options.faults, (std::vector<bool plat::Faults::*>{&plat::Faults::createWindow,
                                                               &plat::Faults::soundDevice}));
}

// The words of a usage text that are options: "-h", "--play-newest", and
// "--host" of "(--host [PORT]".
std::set<std::string> optionsIn(const std::string& text) {
    // A set, as an option may be mentioned several times in a usage text.
    std::set<std::string> found;
    // The cast is needed because std::isalnum is undefined for negative values, which a plain char
    // may hold.
    const auto optionChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
    };
    // Walks the text by whole words. In "(--host [PORT]" the bracket is skipped, "--host" is kept,
    // and PORT is read as a word but dropped, as it does not begin with a dash.
    for (size_t at = 0; at < text.size();) {
        if (!optionChar(text[at])) {
            ++at;
            continue;
        }
        // Taking the whole run matters for names with a dash inside: "grindlor-replay" is one word
        // that starts with a letter, so its "-replay" is not mistaken for an option.
        size_t end = at;
        while (end < text.size() && optionChar(text[end])) ++end;
        // The length test drops a dash that stands alone.
        if (text[at] == '-' && end - at > 1) found.insert(text.substr(at, end - at));
        at = end;
    }
    return found;
}

// A usage's synopsis: its lines up to the first empty one.
std::string synopsisOf(const std::string& usage) { return usage.substr(0, usage.find("\n\n")); }

// Each option a program's table takes is in its usage's synopsis, and the
// synopsis names no option the table lacks, so the two cannot drift apart.
TEST(BothCommandLines, TheUsageNamesEachOptionTheTableTakes) {
    struct Program {
        const char* name;
        std::string usage;
        std::vector<std::string> table;
    };
    const Program programs[] = {
        {"grindlor", options::GAME_USAGE, options::gameOptionNames()},
        {"grindlor-replay", options::REPLAY_USAGE, options::replayOptionNames()},
    };
    for (const Program& program : programs) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The space after the name keeps "grindlor" from matching the usage of
        // "grindlor-replay".
        ASSERT_EQ(program.usage.rfind(std::string("usage: ") + program.name + " ", 0), 0u);
        const std::set<std::string> table(program.table.begin(), program.table.end());
        // The set swallows duplicates, so it comes out smaller than the list if a name is there
        // twice.
        EXPECT_EQ(table.size(), program.table.size()) << program.name << ": a name given twice";
        EXPECT_TRUE(table.count("--help") && table.count("--version")) << program.name;
        const std::set<std::string> synopsis = optionsIn(synopsisOf(program.usage));
        for (const std::string& name : table)
            EXPECT_TRUE(synopsis.count(name)) << program.name << ": the synopsis lacks " << name;
        for (const std::string& name : synopsis)
            EXPECT_TRUE(table.count(name)) << program.name << ": the synopsis names " << name
                                           << ", which the table does not take";
    }
    // The game's usage goes on to say what each does.
    const std::string game = options::GAME_USAGE;
    // Has to stop the test: with no empty line, find() gives npos, and the substr() below would
    // throw.
    ASSERT_NE(game.find("\n\n"), std::string::npos);
    // Starts at the empty line, so that a mention in the synopsis does not count as a description.
    const std::set<std::string> described = optionsIn(game.substr(game.find("\n\n")));
    for (const std::string& name : options::gameOptionNames())
        EXPECT_TRUE(described.count(name)) << "nothing says what " << name << " does";
}

TEST(BothCommandLines, VersionIsTheDemosVersionAfterTheProgramsName) {
    const std::string version = script::buildVersion();
    ASSERT_FALSE(version.empty());
    // The version has to be one word, so that the line printed for it is the program's name, one
    // space, the version and a newline.
    EXPECT_EQ(version.find_first_of(" \n"), std::string::npos) << version;
    EXPECT_EQ(options::versionLine("grindlor"), "grindlor " + version + "\n");
    EXPECT_EQ(options::versionLine("grindlor-replay"), "grindlor-replay " + version + "\n");
    GameOptions gameOptions;
    ReplayOptions replayOptions;
    std::string why;
    ASSERT_TRUE(game({"--version"}, gameOptions, why));
    EXPECT_TRUE(gameOptions.version);
    EXPECT_FALSE(gameOptions.help);
    ASSERT_TRUE(replay({"--version"}, replayOptions, why));
    EXPECT_TRUE(replayOptions.version);
    // The same object had its version flag set by the parse above, so finding it false here shows
    // that flags are cleared too.
    ASSERT_TRUE(game({"--help"}, gameOptions, why));
    EXPECT_FALSE(gameOptions.version);
}

// What either program may be given wrong is said alike by both.
TEST(BothCommandLines, WordTheFaultsTheyShareAlike) {
    // Lines that both programs must refuse. 18446744073709551625 is 2^64 + 9, which unchecked
    // 64-bit arithmetic would turn into 9. The last line carries a sequence that terminals obey by
    // changing the window's title.
    const Words lines[] = {
        {"--seed", "x"},
        {"--seed", "4294967296"},
        {"--seed"},
        {"--host", "1", "--delay", "9"},
        {"--host", "1", "--delay", "18446744073709551625"},
        {"--join", "h", "--delay"},
        {"--delay", "1"},
        {"--host", "0"},
        {"--host", "1", "--join", "h"},
        {"--join", "127.0.0.1:1", "--seed", "5"},
        {"--join", ""},
        {"--join", "h:65536"},
        {"--join", ":1"},
        {"--computer"},
        {"--computer", "0"},
        {"--computer", "1:9"},
        {"--computer", "\x1b"},
        {"--host", "1", "--computer", "2"},
        {"--record", ""},
        {"--bogus\x1b]0;title\x07"},
    };
    for (const Words& line : lines) {
        GameOptions gameOptions;
        ReplayOptions replayOptions;
        std::string gameWhy, replayWhy;
        EXPECT_FALSE(game(line, gameOptions, gameWhy)) << shown(line);
        EXPECT_FALSE(replay(line, replayOptions, replayWhy)) << shown(line);
        // Whole messages are compared, unlike in the tables, so a change of wording in one program
        // alone fails here.
        EXPECT_EQ(gameWhy, replayWhy) << shown(line);
        // A raw escape byte must not reach the terminal through the message. Looking at the game's
        // is enough, since the line above holds the other equal to it.
        EXPECT_EQ(gameWhy.find('\x1b'), std::string::npos) << "shown escaped: " << gameWhy;
    }
}

// The numbers of the command lines and of scripts: a limit under 9 once let
// a single digit above it through.
TEST(Numbers, NoDigitOrLengthWrapsRoundTheLimit) {
    struct Number {
        const char* text;
        uint64_t limit;
        bool accepted;
    };
    // Leading zeros are fine ("007" is 7), but a sign, a trailing space or no digits at all is
    // refused. The pair "9" with limit 8 matters because limit minus digit, 8 - 9, wraps to a huge
    // number in unsigned arithmetic, so a check built on it would let the 9 through.
    const Number numbers[] = {
        {"8", 8, true},         {"9", 8, false},       {"0", 0, true},
        {"1", 0, false},        {"10", 9, false},      {"007", 8, true},
        {"65535", 65535, true}, {"65536", 65535, false},
        {"18446744073709551615", UINT64_MAX, true},   {"18446744073709551616", UINT64_MAX, false},
        {"99999999999999999999", UINT64_MAX, false},  {"", 9, false},
        {"+1", 9, false},       {"1 ", 9, false},
    };
    for (const Number& n : numbers) {
        // A marker no row can produce, to show that a refused text leaves the output as it was.
        uint64_t value = 12345;
        EXPECT_EQ(script::parseDecimal(n.text, n.limit, value), n.accepted) << n.text << " to " << n.limit;
        if (!n.accepted) {
            EXPECT_EQ(value, 12345u) << n.text;
        }
    }
}

}  // namespace
