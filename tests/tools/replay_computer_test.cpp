// The replay tool's computer players (--computer PLAYER[:LEVEL]).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "support/game_fixture.h"
#include "support/scratch_folder.h"

namespace {

using testing_support::runReplay;

// Each refusal must exit with 2, put its message first on standard error with the usage text after
// it, and leave standard output empty.
TEST(ReplayComputer, BadValuesAreRefusedSayingWhatIsWrong) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"--computer", "--computer wants PLAYER[:LEVEL], such as 2 or 1:3"},
        {"--computer 3",
         "--computer '3': the player is 1 (yellow) or 2 (red), optionally followed by :LEVEL"},
        {"--computer 1:4", "--computer '1:4': the level is 1 (easy), 2 (normal) or 3 (hard)"},
        {"--computer 2 --computer 2:3", "--computer '2:3': player 2 is given twice"},
        // What came from outside is shown escaped.
        {"--computer \"$(printf '\\033')\"", "--computer '\\x1b': the player is 1 (yellow) or 2"},
    };
    for (const Case& c : cases) {
        // The arguments pass through a shell, which turns the printf case into a raw ESC byte
        // before the tool sees it.
        const auto result = runReplay(std::string("--ticks 1 ") + c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.arguments;
        // Searching back from position 0 can match only at the start, so this is a prefix test,
        // and the expected text may stop early, as the last case does after "or 2".
        EXPECT_EQ(result.err.rfind(std::string("grindlor-replay: ") + c.message, 0), 0u)
            << c.arguments << "\n" << result.err;
        EXPECT_NE(result.err.find("usage: grindlor-replay"), std::string::npos);
        EXPECT_EQ(result.out, "");
    }
}

TEST(ReplayComputer, TheSameRunTwiceAndItsRecordingPlaysWithoutTheComputer) {
    const testing_support::ScratchFolder folder("grindlor-replay-computer");
    const std::string demo = folder.file("match.demo");
    const std::string run = "--seed 4 --ticks 600 --state --hash --computer 1:3 --computer 2:1";
    const auto first = runReplay(run + " --record '" + demo + "'");
    // This run leaves out --record, so equal output also shows that recording does not disturb the
    // game.
    const auto second = runReplay(run);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(first.out == second.out);
    // Nobody at the keyboard: the computers left the title and the match ended.
    EXPECT_NE(first.out.find("\"gameState\":2"), std::string::npos);
    // No seed, tick count or --computer is given here: the recording alone has to supply the run.
    const auto played = runReplay("--state --hash --input '" + demo + "'");
    ASSERT_EQ(played.exitCode, 0) << played.err;
    EXPECT_TRUE(played.out == first.out);
}

TEST(ReplayComputer, ItsPlayersKeysFromTheScriptAreDroppedAndItPressesNoOthers) {
    const testing_support::ScratchFolder folder("grindlor-replay-computer");
    const std::string demo = folder.file("match.demo");
    // Someone leaves the title and drives player 1; the computer plays player 2.
    const std::string person = "5 down SPACE\n7 up SPACE\n100 down R\n160 up R\n";
    const std::string run = "--seed 3 --ticks 400 --state --hash --computer 2:3";
    const auto alone = runReplay(run + " --record '" + demo + "'", person);
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    // Player 1's R is held from 100 to 160 as before; the added UP, RETURN and LEFT events are
    // player 2's and must not change the output.
    const auto withKeys = runReplay(run, "5 down SPACE\n7 up SPACE\n90 down UP\n95 down RETURN\n"
                                         "100 down R\n130 up UP\n160 up R\n200 down LEFT\n");
    ASSERT_EQ(withKeys.exitCode, 0) << withKeys.err;
    EXPECT_TRUE(withKeys.out == alone.out) << "the script's keys of player 2 did nothing";

    std::ifstream in(demo);
    std::set<std::string> keys;
    int computerKeys = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string slot, event, key;
        words >> slot >> event >> key;
        // Lines that are not key events are skipped. The three words start empty for each line, so
        // a short line cannot match by leftovers.
        if (event != "down" && event != "up") continue;
        keys.insert(key);
        // The person's script holds only SPACE and R, so any other key in the recording was
        // pressed by the computer.
        if (key != "SPACE" && key != "R") ++computerKeys;
    }
    EXPECT_GT(computerKeys, 0);
    const std::set<std::string> allowed = {"SPACE", "R", "UP", "DOWN", "LEFT", "RIGHT", "RETURN"};
    for (const std::string& key : keys) EXPECT_TRUE(allowed.count(key)) << key;
}

// On seed 16 the way to a place to fire from crosses the line of fire of a
// yellow tank that never leaves its corner: the normal computer once waited
// beside it for ever. Now it grows bold after a while and fires.
TEST(ReplayComputer, ATankThatWaitsInItsCornerIsNotWaitedForForever) {
    const testing_support::ScratchFolder folder("grindlor-replay-computer");
    const std::string demo = folder.file("corner.demo");
    // After SPACE starts the match the script sends nothing more, so the yellow tank stays put;
    // --computer 2 without a level plays the normal one.
    const auto run = runReplay("--seed 16 --ticks 1500 --no-sound --computer 2 --record '" + demo + "'",
                               "60 down SPACE\n61 up SPACE\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::ifstream in(demo);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // RETURN is absent from the script, so finding it pressed in the recording means the computer
    // fired.
    EXPECT_NE(text.find(" down RETURN\n"), std::string::npos) << "no shot in 1500 ticks";
}

}  // namespace
