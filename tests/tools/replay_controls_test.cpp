// The replay tool's keys by name and pads, through the game's translation,
// and its --config.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/records.h"
#include "support/game_fixture.h"
#include "support/scratch_folder.h"

namespace {

using testing_support::runReplay;

// What the tests need from one line of --state output; a field that is not found reads as -1.
struct Slot {
    int gameState = -1;
    uint32_t inputMask = 0;
    std::string tank1;  // "x,y"
};

// The fields these tests read, slot by slot.
std::vector<Slot> slots(const std::string& out) {
    std::vector<Slot> got;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto number = [&](const std::string& name) {
            // The first place a name occurs in the line wins, which is how "x" and "y" come to be
            // tank 1's. The value starts after the name, its two quotes and the colon: for "x"
            // that is 1 + 3 = 4 characters on, and stol stops at the first character past the
            // number.
            const size_t at = line.find("\"" + name + "\":");
            return at == std::string::npos ? -1L : std::stol(line.substr(at + name.size() + 3));
        };
        Slot s;
        s.gameState = static_cast<int>(number("gameState"));
        // A missing field turns from -1 into 4294967295 here, so it cannot pass for 0, a slot with
        // no keys held.
        s.inputMask = static_cast<uint32_t>(number("inputMask"));
        s.tank1 = std::to_string(number("x")) + "," + std::to_string(number("y"));
        got.push_back(s);
    }
    return got;
}

// GoogleTest builds a new fixture object for each test, so each test gets a folder of its own and
// the config file goes away with it.
class ReplayControls : public testing::Test {
protected:
    std::string config(const std::string& text) {
        const std::string path = folder.file("grindlor.ini");
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the tool is started. A second call within one test would overwrite the first
        // config.
        std::ofstream(path) << text;
        return path;
    }
    const testing_support::ScratchFolder folder{"grindlor-replay-controls"};
};

TEST_F(ReplayControls, AKeyByNameDrivesAsTheConfigBindsIt) {
    const std::string w = config("[player1]\nforward = W\n");
    const std::string start = "0 down SPACE\n1 up SPACE\n";
    const auto byName = runReplay("--seed 3 --ticks 50 --state --hash --config '" + w + "'",
                                  start + "2 press W\n40 release W\n");
    const auto byCode = runReplay("--seed 3 --ticks 50 --state --hash", start + "2 down R\n40 up R\n");
    ASSERT_EQ(byName.exitCode, 0) << byName.err;
    EXPECT_EQ(byName.err, "");
    EXPECT_EQ(byName.out, byCode.out) << "press W with the config drives exactly as down R without";
    // W and R are released in slot 40, so slot 39 is the last one driven. Its position must differ
    // from slot 1's, or the equal outputs above could come from two tanks that both stood still.
    EXPECT_NE(slots(byCode.out)[39].tank1, slots(byCode.out)[1].tank1);

    const auto oldKey =
        runReplay("--seed 3 --ticks 50 --state --config '" + w + "'", start + "2 press R\n40 release R\n");
    ASSERT_EQ(oldKey.exitCode, 0) << oldKey.err;
    // Every slot is checked, the first two included: SPACE leaves the title without setting an
    // input bit.
    for (const Slot& s : slots(oldKey.out)) {
        EXPECT_EQ(s.inputMask, 0u);
        EXPECT_EQ(s.tank1, "1,33") << "R no longer moves tank 1";
    }
    // Without a config the defaults: press R is R, whoever's machine it is.
    const auto defaults = runReplay("--seed 3 --ticks 50 --state --hash", start + "2 press R\n40 release R\n");
    EXPECT_EQ(defaults.out, byCode.out);
}

TEST_F(ReplayControls, PadsPluggedInPressedAndPulledOut) {
    const auto result = runReplay("--seed 5 --ticks 30 --state",
                                  "0 pad 0 added\n"
                                  "1 pad 0 down a\n"  // on the title: the match starts
                                  "2 pad 0 up a\n"
                                  "5 pad 0 axis lefty -32768\n"
                                  "9 pad 0 removed\n"  // while held
                                  "12 pad 1 added\n"
                                  "12 pad 1 down dpleft\n"
                                  "15 pad 0 added\n"  // back: player 1's again
                                  "15 pad 0 down rightshoulder\n"
                                  "18 pad 2 added\n"
                                  "18 pad 2 down a\n");  // a third pad: nobody's
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Slot> s = slots(result.out);
    // The checks below index up to slot 18, so a short output has to end the test here.
    ASSERT_EQ(s.size(), 30u);
    EXPECT_EQ(s[0].gameState, 1);
    EXPECT_EQ(s[1].gameState, 0);
    // The stick pushed fully to -32768 in slot 5 counts as forward, and it stays so without
    // further events until the pad is pulled out in slot 9.
    EXPECT_EQ(s[5].inputMask, INPUT_P1_FORWARD);
    EXPECT_EQ(s[8].inputMask, INPUT_P1_FORWARD);
    EXPECT_EQ(s[9].inputMask, 0u) << "player 1's bits go in the slot the pad is pulled out";
    // Pad 1 arrives while pad 0 is gone, yet it steers player 2: the free place of player 1 is not
    // handed to it.
    EXPECT_EQ(s[12].inputMask, INPUT_P2_TURN_LEFT);
    // Pad 0 comes back with only its new button: the stick position from before it was removed is
    // not carried over, so the forward bit stays clear.
    EXPECT_EQ(s[15].inputMask, INPUT_P2_TURN_LEFT | INPUT_P1_FIRE);
    EXPECT_EQ(s[18].inputMask, INPUT_P2_TURN_LEFT | INPUT_P1_FIRE);
}

TEST_F(ReplayControls, ARunRecordedHoldsTheGameKeysAndPlaysAnywhere) {
    const std::string w = config("[player1]\nforward = W\n");
    const std::string demo = folder.file("run.demo");
    const auto recorded = runReplay("--seed 9 --ticks 80 --state --config '" + w + "' --record '" + demo + "'",
                                    "0 press Space\n1 release Space\n2 press W\n3 pad 0 added\n"
                                    "4 pad 0 down a\n60 pad 0 removed\n70 release W\n");
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    std::ifstream in(demo);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // W went in and R comes out: the recording holds the key the game acts on after the config is
    // applied. The line breaks on both sides make the search match a whole event line.
    EXPECT_NE(text.find("\n2 down R\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n4 down A\n"), std::string::npos) << text;
    // The pad is pulled out in slot 60 with its button still down, so the recording needs a
    // release that the script never spelled out.
    EXPECT_NE(text.find("\n60 up A\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("press"), std::string::npos);
    EXPECT_EQ(text.find("pad"), std::string::npos);
    // Played without the config, every check holds and the run is the same.
    const auto again = runReplay("--state --input '" + demo + "'");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, recorded.out);
}

TEST_F(ReplayControls, RolledBackAndRunAgainTheKeysByNameAndPadsGiveTheSameGame) {
    const std::string w = config("[player1]\nforward = W\n");
    // Inputs are held across many ticks and overlap: W from 2 to 50, the stick from 4 and the
    // button from 20, both cut off when the pad goes in slot 40. A rollback in between has to
    // bring back the held keys and pads as well as the game.
    const auto result = runReplay("--sync-test 4 --ticks 100 --config '" + w + "'",
                                  "0 press Space\n1 release Space\n2 press W\n3 pad 0 added\n"
                                  "4 pad 0 axis lefty -32768\n20 pad 0 down a\n40 pad 0 removed\n"
                                  "50 release W\n60 pad 1 added\n61 pad 1 down dpleft\n"
                                  "62 press F2\n63 release F2\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("all alike"), std::string::npos) << result.err;
}

TEST_F(ReplayControls, BadEventsAndConfigsAreNamed) {
    struct Case {
        const char* script;
        const char* said;
    };
    // The number cases sit just past the limits: pad 16 after 15, and the axis values 32768 and
    // -32769 one beyond each end of the range.
    const Case cases[] = {
        {"0 press\n", "line 1: missing key name"},
        {"0 press Left Shoe\n", "line 1: unknown key name 'Left Shoe'"},
        {"0 pad\n", "line 1: missing pad number"},
        {"0 pad 16 added\n", "line 1: bad pad number '16': pads are 0 to 15"},
        {"0 pad 0 plugged\n", "line 1: unknown pad event 'plugged'"},
        {"0 pad 0 down\n", "line 1: missing pad button"},
        {"0 pad 0 down z\n", "line 1: unknown pad button 'z'"},
        {"0 pad 0 axis lefty\n", "line 1: missing axis value"},
        {"0 pad 0 axis upward 5\n", "line 1: unknown pad axis 'upward'"},
        {"0 pad 0 axis lefty 32768\n", "line 1: bad axis value '32768': it wants -32768 to 32767"},
        {"0 pad 0 axis lefty -32769\n", "line 1: bad axis value '-32769'"},
        {"0 pad 0 added now\n", "line 1: unexpected 'now'"},
    };
    for (const Case& c : cases) {
        const auto result = runReplay("--ticks 2", c.script);
        EXPECT_EQ(result.exitCode, 2) << c.script;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    }
    // A config that cannot be read at all stops the run with 2, unlike a bad entry inside a
    // readable one, which leaves the exit code at 0.
    const auto missing = runReplay("--ticks 2 --config '" + folder.file("none.ini") + "'");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("cannot read " + folder.file("none.ini") + ": No such file"),
              std::string::npos)
        << missing.err;
    // A bad entry is said, and the run goes on with that entry's default.
    const std::string bad = config("[player1]\nforward = W\nfire = Nope\n");
    // The unknown key name stands on the third line of the file, after the section and the forward
    // binding, hence the ":3:" in the message.
    const auto said = runReplay("--ticks 2 --config '" + bad + "'");
    EXPECT_EQ(said.exitCode, 0);
    EXPECT_EQ(said.err, "grindlor-replay: " + bad +
                            ":3: unknown key name 'Nope': player 1's fire keeps its default (A)\n");
    // The path and the line's text are escaped once each, as the game shows them.
    const std::string odd = folder.file("back\\slash\x1b.ini");
    std::ofstream(odd) << "[player1]\nfire = a\\b\x1b\n";
    const auto once = runReplay("--ticks 2 --config '" + odd + "'");
    EXPECT_EQ(once.exitCode, 0);
    EXPECT_EQ(once.err, "grindlor-replay: " + folder.file("back\\\\slash\\x1b.ini") +
                            ":2: unknown key name 'a\\\\b\\x1b': player 1's fire keeps its "
                            "default (A)\n");
    // The file has to go first, since the folder is made under the same name; the same path then
    // tests a config that exists but is not a file.
    std::filesystem::remove(odd);
    std::filesystem::create_directory(odd);
    const auto folderGiven = runReplay("--ticks 2 --config '" + odd + "'");
    EXPECT_EQ(folderGiven.exitCode, 2);
    // Only the first line of the error is compared, so whatever follows it does not matter here.
    EXPECT_EQ(folderGiven.err.substr(0, folderGiven.err.find('\n')),
              "grindlor-replay: cannot read " + folder.file("back\\\\slash\\x1b.ini") +
                  ": not a plain file (a folder)");
}

}  // namespace
