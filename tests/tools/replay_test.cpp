// Whole-program runs through the replay tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/maze_model.h"
#include "replay_child.h"
#include "support/game_fixture.h"

namespace {

using testing_support::runReplay;

// Runs the whole replay tool with an argument string and an optional script, and judges it by its
// exit code and the text it prints. With --state the output holds one record per line, so a test
// splits it with lines, checks the count before indexing, and picks values out with field. Some
// tests compare records with expected text or a maze from the model; others run the tool twice and
// compare the runs slot by slot. The frame tests use a scratch folder and look at the files made
// there.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Finds a value by text search, without parsing the record. In {"slot":0,"ran":true} the key "ran"
// starts at 10, its value at 10 + 3 + 3 = 16, and the brace at 20 ends it, giving true. Strings
// keep their quotes, and a missing name gives the empty text.
std::string field(const std::string& line, const std::string& name) {
    auto at = line.find("\"" + name + "\":");
    if (at == std::string::npos) return "";
    at += name.size() + 3;
    auto end = line.find_first_of(",}", at);
    // The search above stops at the first comma inside an array, so the end moves to just past the
    // closing bracket. The first ']' counts, so a nested array would come back cut.
    if (line[at] == '[') end = line.find(']', at) + 1;
    return line.substr(at, end - at);
}

TEST(Replay, LeavingTheTitleBuildsTheMazeOfTheSeed) {
    auto result = runReplay("--seed 7 --ticks 3 --state", "0 down SPACE\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto out = lines(result.out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(field(out[0], "slot"), "0");
    EXPECT_EQ(field(out[0], "ran"), "true");
    EXPECT_EQ(field(out[0], "gameState"), "0");
    uint32_t state = 7;
    ModelMaze model = buildModelMaze(state);
    std::string expected = "[";
    // Rebuilds the array exactly as the tool prints it, with a comma before every row but the
    // first and no spaces, because the comparison is of plain text.
    for (int r = 0; r < 14; ++r) expected += (r ? ",\"" : "\"") + modelRow(model, r) + "\"";
    expected += "]";
    EXPECT_EQ(field(out[0], "maze"), expected);
    EXPECT_EQ(field(out[1], "maze"), "");  // only where a maze was built
    // Slots count from 0 while the counter is read after the tick, so slot 2 shows 3.
    EXPECT_EQ(field(out[2], "frameCounter"), "3");
}

TEST(Replay, StartupFailuresEndWithExitCodeZero) {
    struct Case {
        const char* fault;
        bool message;
    };
    const Case cases[] = {{"window", false},  {"display", true},    {"cooperative", true},
                          {"mode", true},     {"primary", true},    {"backbuffer", true},
                          {"entries", true}};
    for (const Case& c : cases) {
        auto result = runReplay(std::string("--ticks 5 --state --fault ") + c.fault);
        EXPECT_EQ(result.exitCode, 0) << c.fault;
        EXPECT_EQ(result.out, "") << c.fault;  // the main loop never ran
        // Standard error is compared whole: the window fault must stay silent, and the other
        // faults must print this one line and nothing more.
        EXPECT_EQ(result.err, c.message ? "Grindlor: DirectDraw Init FAILED\n" : "") << c.fault;
    }
}

TEST(Replay, NoSoundDeviceStillPlays) {
    auto result = runReplay("--ticks 4 --state --fault sound", "0 down SPACE\n");
    EXPECT_EQ(result.exitCode, 0);
    auto out = lines(result.out);
    ASSERT_EQ(out.size(), 4u);
    // The key in slot 0 left the title, and the state is still 0 three slots later, so the missing
    // device did not end or reset the game.
    EXPECT_EQ(field(out[3], "gameState"), "0");
}

TEST(Replay, InactiveSlotsRunNoTickAndEscapeEndsTheRun) {
    auto result = runReplay("--ticks 10 --state",
                            "1 deactivate\n3 activate\n5 down ESCAPE\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto out = lines(result.out);
    ASSERT_EQ(out.size(), 5u);  // the slot in which the program ended prints nothing
    const char* ran[] = {"true", "false", "false", "true", "true"};
    // An event acts before the tick of its own slot: slot 1 is already idle and slot 3 runs again.
    // That leaves ticks in slots 0, 3 and 4, hence the counter of 3 below.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(field(out[i], "ran"), ran[i]) << i;
    EXPECT_EQ(field(out[4], "frameCounter"), "3");
}

TEST(Replay, BadCommandLinesAndScriptsAreRefused) {
    // 4294967296 is 2^32, one more than a 32-bit seed can hold, and 9-3 is a range that runs
    // backwards.
    const char* args[] = {"--ticks", "--seed 4294967296", "--fault nosuch", "--bogus",
                          "--frames-at 9-3"};
    for (const char* a : args) EXPECT_EQ(runReplay(a).exitCode, 2) << a;
    // One fault each: a slot that is no number, slots that go back in time, an unknown key, an
    // unknown event and a word too many.
    const char* scripts[] = {"x down G\n", "3 down G\n2 up G\n", "0 down NOKEY\n",
                             "0 jump\n", "0 close now\n"};
    for (const char* s : scripts) {
        auto result = runReplay("--ticks 2", s);
        EXPECT_EQ(result.exitCode, 2) << s;
        EXPECT_NE(result.err.find("line"), std::string::npos) << s;
    }
}

// Refused before anything runs, a peer's network included.
TEST(Replay, OnlineValuesOutOfRangeAndASeedForTheJoinerAreRefused) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    // Both values of 9 lie one past the upper bound of 8, so a limit that is off by one would be
    // noticed.
    const Case cases[] = {
        {"--host 1 --delay 9", "--delay wants 0 to 8 slots"},
        {"--sync-test 9", "--sync-test wants 1 to 8 slots"},
        {"--join 127.0.0.1:1 --seed 5",
         "an online game plays on the host's seed: --seed goes with --host, not with --join"},
    };
    for (const Case& c : cases) {
        const auto result = runReplay(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.arguments;
        // The match must be at position 0 and run on into the usage line, so neither text before
        // the message nor an addition to its end gets through.
        EXPECT_EQ(result.err.rfind(std::string("grindlor-replay: ") + c.message +
                                       "\nusage: grindlor-replay",
                                   0),
                  0u)
            << c.arguments << "\n" << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(Replay, SlotsAndTicksAreTwoSpellingsOfOneCount) {
    const auto slots = runReplay("--seed 4 --slots 3 --state");
    ASSERT_EQ(slots.exitCode, 0) << slots.err;
    EXPECT_EQ(lines(slots.out).size(), 3u);
    EXPECT_EQ(runReplay("--seed 4 --ticks 3 --state").out, slots.out);
}

TEST(Replay, SameSeedAndScriptGiveTheSameRun) {
    const char* script = "0 down SPACE\n2 up SPACE\n3 down R\n3 down A\n40 up R\n41 down UP\n";
    auto a = runReplay("--seed 99 --ticks 60 --state --hash", script);
    auto b = runReplay("--seed 99 --ticks 60 --state --hash", script);
    ASSERT_EQ(a.exitCode, 0);
    EXPECT_EQ(a.out, b.out);
    // Two runs without picture hashes could also be equal, so this makes sure that the comparison
    // above covered the pictures.
    EXPECT_NE(a.out.find("\"frame\":\""), std::string::npos);
}

TEST(Replay, TheTitleScreenIsWholeAgainTheTickAfterTheDisplayWasLost) {
    // The title picture lives in system memory, which a lost display leaves
    // alone: only the tick that met the loss lacks a piece.
    auto clean = lines(runReplay("--seed 5 --ticks 8 --state --hash").out);
    auto lost = runReplay("--seed 5 --ticks 8 --state --hash", "3 lose-surfaces\n");
    ASSERT_EQ(lost.exitCode, 0) << lost.err;
    auto out = lines(lost.out);
    ASSERT_EQ(out.size(), 8u);
    ASSERT_EQ(clean.size(), 8u);
    // Starts one slot after the loss in slot 3, whose own picture may differ. Both sizes are
    // checked first because field is handed out[slot] and clean[slot] directly.
    for (int slot = 4; slot < 8; ++slot)
        EXPECT_EQ(field(out[slot], "frame"), field(clean[slot], "frame")) << slot;
}

TEST(Replay, F1OnTheTitleScreenLooksAndSoundsLikeLeavingItByAKey) {
    // F1 acts between ticks and a key in the next one, so both runs play from
    // the second slot on; the music stops and the colours switch either way.
    auto byF1 = runReplay("--seed 9 --ticks 5 --state --hash", "0 down F1\n1 up F1\n");
    auto byKey = runReplay("--seed 9 --ticks 5 --state --hash", "0 down SPACE\n1 up SPACE\n");
    ASSERT_EQ(byF1.exitCode, 0) << byF1.err;
    auto f1 = lines(byF1.out);
    auto key = lines(byKey.out);
    ASSERT_EQ(f1.size(), 5u);
    ASSERT_EQ(key.size(), 5u);
    EXPECT_EQ(field(f1[0], "sounds"), field(key[0], "sounds"));
    // Equal sounds alone would also hold if both runs had none, so the stop has to be there.
    EXPECT_NE(field(f1[0], "sounds").find("\"stop\""), std::string::npos);
    EXPECT_EQ(field(f1[0], "maze"), field(key[0], "maze"));
    // Slot 0 is left out because F1 and the key take effect at different moments in it; from slot
    // 1 on the pictures must match.
    for (int slot = 1; slot < 5; ++slot)
        EXPECT_EQ(field(f1[slot], "frame"), field(key[slot], "frame")) << slot;
}

// A scratch folder of its own for each test, removed afterwards.
class ReplayFrames : public replay_child::Scratch {
protected:
    std::vector<std::string> filesIn(const std::filesystem::path& folder) const {
        return replay_child::filesIn(folder);
    }
};

TEST_F(ReplayFrames, AMissingFolderIsMadeWithItsParentsAndAnExistingOneIsUsed) {
    const std::filesystem::path folder = root / "new" / "deeper" / "frames";
    const std::string args = "--ticks 4 --frames " + folder.string() + " --frames-at 1,3";
    auto made = runReplay(args);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"000001.png", "000003.png"}));
    // The second run must accept the folder with its pictures in it and end with the same two
    // names, adding none.
    auto again = runReplay(args);  // the folder is there now
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"000001.png", "000003.png"}));
}

TEST_F(ReplayFrames, AFolderThatCannotBeMadeIsRefusedByName) {
    // Root may write anywhere, but nothing can make a folder in a file.
    const std::filesystem::path file = root / "file";
    std::ofstream(file) << "not a folder\n";
    // The file stands in the way as the folder itself, as its parent and two levels up, so making
    // missing parents has to fail cleanly as well.
    const std::filesystem::path cases[] = {file, file / "frames", file / "a" / "b"};
    for (const auto& folder : cases) {
        auto result = runReplay("--ticks 2 --frames " + folder.string());
        EXPECT_EQ(result.exitCode, 2) << folder;
        // The message must name the folder that was asked for, with the colon right after it, and
        // not just the parent that stopped it.
        EXPECT_NE(result.err.find("frames folder " + folder.string() + ":"), std::string::npos)
            << result.err;
    }
    EXPECT_EQ(filesIn(root), (std::vector<std::string>{"file"}));
}

}  // namespace
