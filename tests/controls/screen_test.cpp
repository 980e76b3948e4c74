// The controls screen (controls/screen.h): rebinding, refusals, saving,
// leaving, and the keyboard check.
#include "controls/screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "controls/names.h"
#include "controls/settings.h"
#include "support/scratch_folder.h"

namespace {

using controls::ControlsScreen;
using controls::findKey;
using controls::HIGHLIGHT;

class Screen : public testing::Test {
protected:
    void press(const char* name) {
        const int key = findKey(name);
        screen.keyDown(static_cast<uint32_t>(key), key, name);
        screen.keyUp(static_cast<uint32_t>(key));
    }
    void hold(const char* name) {
        const int key = findKey(name);
        screen.keyDown(static_cast<uint32_t>(key), key, name);
    }
    std::vector<int> keysOf(int player, int action) const {
        return screen.bindings().players[player].keys[action];
    }
    std::string lineWith(const std::string& what) const {
        std::istringstream in(screen.text());
        for (std::string line; std::getline(in, line);)
            if (line.find(what) != std::string::npos) return line;
        return "";
    }

    const testing_support::ScratchFolder folder{"grindlor-screen"};
    const std::string path = folder.file("grindlor/grindlor.ini");
    ControlsScreen screen{controls::defaultBindings(), path};
};

TEST_F(Screen, AKeyChosenForAnActionAndKeysThatAreTakenRefused) {
    press("Space");  // player 1's forward
    press("Up");     // player 2's
    EXPECT_EQ(screen.message(), "Up is player 2's forward already");
    press("F1");
    EXPECT_EQ(screen.message(), "F1 cannot be bound: it is the game's own key for a new match");
    screen.keyDown(999, controls::NO_KEY, "\xc3\x96");
    EXPECT_EQ(screen.message(), "\xc3\x96 cannot be bound: the settings have no name for it");
    press("W");
    EXPECT_EQ(screen.message(), "player 1's forward: W");
    EXPECT_EQ(keysOf(0, controls::FORWARD), std::vector<int>{findKey("W")});

    // R is free now, so player 2's fire may have it; Esc keeps a row as it was.
    for (int i = 0; i < 10; ++i) press("Down");  // player 2's fire
    press("Space");
    press("Escape");
    EXPECT_EQ(screen.message(), "kept as it was");
    EXPECT_TRUE(screen.open());
    press("Space");
    press("R");
    EXPECT_EQ(keysOf(1, controls::FIRE), std::vector<int>{findKey("R")});

    // Its default again leaves out what another action has taken meanwhile.
    press("Up");  // player 2's right
    press("Space");
    press("Return");
    press("Down");
    press("Backspace");
    EXPECT_EQ(screen.message(),
              "player 2's fire: its default again, but for what other actions have: Return");
    EXPECT_EQ(keysOf(1, controls::FIRE), std::vector<int>{findKey("Keypad Enter")});
}

TEST_F(Screen, PadInputsAndThePadRow) {
    screen.setPads({{4, "0300000000000000000000000000000a", "Test Pad", 0}});
    press("Space");
    screen.padButton(4, controls::findPadButton("start"), true);
    EXPECT_EQ(screen.message(), "start cannot be bound: it is the pad's key for a new match (F1)");
    screen.padButton(4, controls::findPadButton("dpdown"), true);
    EXPECT_EQ(screen.message(), "dpdown is player 1's backward on the pad already");
    screen.padAxis(4, controls::findPadAxis("righty"), 20000);
    EXPECT_EQ(screen.message(), "player 1's forward on the pad: righty+");
    EXPECT_EQ(screen.bindings().players[0].padInputs[controls::FORWARD],
              std::vector<int>{controls::findPadInput("righty+")});
    EXPECT_NE(lineWith("forward").find(std::string(1, HIGHLIGHT) + "forward"), std::string::npos)
        << "the stick held lights player 1's forward";

    for (int i = 0; i < 5; ++i) press("Down");  // player 1's pad
    EXPECT_NE(lineWith("first:").find("Test Pad"), std::string::npos);
    const char* cycle[] = {"second", "none", "0300000000000000000000000000000a", "first"};
    for (const char* choice : cycle) {
        press("Space");
        EXPECT_EQ(screen.message(), std::string("player 1's pad: ") + choice);
    }
    screen.setPads({});  // pulled out: what it held goes
    EXPECT_EQ(lineWith("forward").find(HIGHLIGHT), std::string::npos);
}

TEST_F(Screen, TheKeyboardCheckShowsWhatIsHeld) {
    press("Tab");
    hold("Return");  // player 2's fire: in the check, no save
    hold("R");
    hold("Up");
    hold("Q");
    EXPECT_EQ(lineWith("reports"), " the keyboard reports: Return R Up Q");
    const std::string on(1, HIGHLIGHT);
    EXPECT_NE(screen.text().find(on + "forward" + on), std::string::npos);
    EXPECT_NE(screen.text().find(on + "Up" + on), std::string::npos);
    screen.keyUp(static_cast<uint32_t>(findKey("R")));
    EXPECT_EQ(lineWith("reports"), " the keyboard reports: Return Up Q");
    // The keys held were only shown: Up moved no row away from the first,
    // Return saved nothing; Esc ends the check, not the screen.
    EXPECT_NE(lineWith(" > ").find("forward"), std::string::npos);
    press("Escape");
    EXPECT_TRUE(screen.open());
    EXPECT_FALSE(std::filesystem::exists(path));
    press("Escape");
    EXPECT_EQ(screen.state(), ControlsScreen::State::left);
}

TEST_F(Screen, EnterSavesEscLeaves) {
    press("Space");
    press("W");
    press("Return");
    EXPECT_EQ(screen.state(), ControlsScreen::State::saved);
    controls::Bindings read;
    std::vector<std::string> messages;
    std::string why;
    ASSERT_EQ(controls::loadSettings(path, read, messages, why), controls::SettingsFile::read);
    EXPECT_EQ(read, screen.bindings());
    EXPECT_TRUE(messages.empty());

    ControlsScreen left(controls::defaultBindings(), folder.file("elsewhere.ini"));
    left.keyDown(1, findKey("Escape"), "Escape");
    EXPECT_EQ(left.state(), ControlsScreen::State::left);
    EXPECT_FALSE(std::filesystem::exists(folder.file("elsewhere.ini")));

    // Where nothing can be written the screen stays, saying why.
    std::ofstream(folder.file("file")) << "x";
    ControlsScreen stuck(controls::defaultBindings(), folder.file("file/grindlor.ini"));
    stuck.keyDown(1, findKey("Return"), "Return");
    EXPECT_TRUE(stuck.open());
    EXPECT_EQ(stuck.message().rfind("not saved: cannot make the folder", 0), 0u) << stuck.message();
}

}  // namespace
