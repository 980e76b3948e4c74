/*
 * Tests the front end from both sides: keys go in through backendKey, and the results are read
 * from its menu and scene, from a recording driver behind it and from a scripted backend handed to
 * look. The game's globals, such as gameState and winner, are set by hand, and a call of look lets
 * the front end notice them. The Menu tests at the end use the menu class alone, without a display
 * or a game.
 */
#include "frontend/front_end.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "computer/computer.h"
#include "game/records.h"
#include "platform/window.h"
#include "support/game_fixture.h"
#include "support/game_records.h"

namespace {

using namespace plat;
using frontend::FrontEnd;
using frontend::Menu;
using frontend::MenuKey;

// The drivers behind the front end: what they were handed, and their looks.
struct Behind : Driver {
    bool look(bool, Backend&) override {
        ++looks;
        return false;
    }
    // Writes a key message down as text with the decimal key code, so Space arrives as "down 32",
    // Esc as "down 27" and F1 as "down 112". Other messages are accepted without a trace.
    bool backendMessage(UINT message, WPARAM wParam) override {
        if (message == WM_KEYDOWN || message == WM_KEYUP)
            keys.push_back((message == WM_KEYDOWN ? "down " : "up ") + std::to_string(wParam));
        return true;
    }
    std::vector<std::string> keys;
    int looks = 0;
};

// The backend as the front end sees it while it holds the game: each pump
// runs the next of `whilePumped`, as keys arriving.
struct Holder : Driver::Backend {
    // Pump number n runs entry n - 1 of the script. Pumps past its end do nothing until there are
    // more than 100, which is reported as a hold that does not end.
    void pump(uint32_t) override {
        ++pumps;
        if (pumps <= whilePumped.size()) whilePumped[pumps - 1]();
        else if (pumps > 100) ADD_FAILURE() << "held for ever";
    }
    void show() override {}
    void holdSound(bool held) override { sound.push_back(held); }
    uint32_t backendMilliseconds() override { return now; }
    std::vector<std::function<void()>> whilePumped;
    size_t pumps = 0;
    std::vector<bool> sound;
    // The clock stands still unless a test moves it, so how long a note is shown does not depend
    // on the speed of the machine.
    uint32_t now = 1000;
};

class FrontEndTest : public testing::Test {
protected:
    void SetUp() override {
        testing_support::startDisplay();
        testing_support::resetGameRecords();
    }
    void TearDown() override {
        // The computer players outlive a FrontEnd, so they are set back here before the next test.
        computer::startComputers({}, 0);
        testing_support::pumpMessages();
        testing_support::stopDisplay();
        testing_support::resetGameRecords();
    }
    // A key pressed and let go at the keyboard; whether the front end took it.
    bool key(FrontEnd& front, uint32_t virtualKey) {
        // The answer to the press is the one that counts; the release is sent so that no key stays
        // down between steps.
        const bool taken = front.backendKey(virtualKey, true, false);
        front.backendKey(virtualKey, false, false);
        return taken;
    }
    // Looks until a slot has ended and the next begun.
    void nextSlot(FrontEnd& front) {
        front.look(false, holder);
        front.look(false, holder);
    }
    // Being members of the fixture, these two outlive the FrontEnd that each test makes locally
    // and that holds a pointer to the driver.
    Behind behind;
    Holder holder;
};

// Two players is taken by sending the title's own key, Space, to the driver behind. Press and
// release are kept apart by looks: after the first look the driver still has the press alone, and
// the release follows once a slot has ended.
TEST_F(FrontEndTest, TheTitleMenusKeysNeverReachTheGameAndTwoPlayersTapsTheTitlesKey) {
    FrontEnd front(&behind, FrontEnd::Run::local, {});
    front.showTitleMenu();
    ASSERT_TRUE(front.menuOpen());
    for (uint32_t k : std::vector<uint32_t>{VK_DOWN, VK_UP, 'R', VK_F1, VK_ESCAPE, VK_DOWN}) EXPECT_TRUE(key(front, k)) << k;
    EXPECT_TRUE(behind.keys.empty());
    // Esc went to Quit, Down from there round to Two players.
    EXPECT_EQ(front.menu().chosen(), 0u);
    EXPECT_TRUE(key(front, VK_RETURN));
    EXPECT_FALSE(front.menuOpen());
    EXPECT_EQ(behind.keys, std::vector<std::string>{"down 32"});
    // Its release a slot later, so the tick sees the key held.
    front.look(false, holder);
    EXPECT_EQ(behind.keys.size(), 1u);
    nextSlot(front);
    EXPECT_EQ(behind.keys, (std::vector<std::string>{"down 32", "up 32"}));
    // The game's keys are its own again.
    gameState = STATE_PLAYING;
    EXPECT_FALSE(key(front, 'R'));
}

TEST_F(FrontEndTest, AgainstTheComputerStartsItAtTheLevelChosenOnTheOtherTank) {
    struct Case {
        std::vector<uint32_t> keys;  // after "Against the computer"
        int computerPlays;
        int level;
        const char* label;
    };
    // The level menu opens on normal, with easy above and hard below. In the third case Down twice
    // passes hard and reaches the tank choice, Right hands the computer the other tank, and Up
    // twice returns to normal before Enter.
    const Case cases[] = {
        {{VK_RETURN}, 2, computer::LEVEL_NORMAL, "COMPUTER normal"},
        {{VK_UP, VK_RETURN}, 2, computer::LEVEL_EASY, "COMPUTER easy"},
        {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_UP, VK_UP, VK_RETURN}, 1, computer::LEVEL_NORMAL,
         "COMPUTER normal"},
        {{VK_DOWN, VK_RETURN}, 2, computer::LEVEL_HARD, "COMPUTER hard"},
    };
    for (const Case& c : cases) {
        testing_support::resetGameRecords();
        // The previous case left a computer playing, and the check on the other tank would see it.
        computer::startComputers({}, 0);
        FrontEnd front(&behind, FrontEnd::Run::local, {});
        front.showTitleMenu();
        key(front, VK_DOWN);
        key(front, VK_RETURN);
        for (uint32_t k : c.keys) key(front, k);
        EXPECT_FALSE(front.menuOpen());
        EXPECT_TRUE(computer::playsPlayer(c.computerPlays));
        // 3 - n names the other player: 2 gives 1 and 1 gives 2.
        EXPECT_FALSE(computer::playsPlayer(3 - c.computerPlays));
        const Overlay scene = front.scene();
        bool labelled = false;
        bool you = false;
        for (const OverlayText& text : scene.texts) {
            labelled |= text.text == c.label;
            you |= text.text == "YOU";
        }
        EXPECT_TRUE(labelled && you) << c.label;
    }
}

// look does not return while the game is paused, so the keys that end the hold have to come from
// inside it, through the scripted pumps. The test checks that the sound is held once and let go
// once, and that Resume sends the game no key.
TEST_F(FrontEndTest, EscPausesALocalGameInItsLookAndResumeOrQuitEndTheHold) {
    gameState = STATE_PLAYING;
    FrontEnd front(&behind, FrontEnd::Run::local, {});
    front.look(false, holder);
    const int looksBefore = behind.looks;
    EXPECT_TRUE(key(front, VK_ESCAPE));
    EXPECT_TRUE(front.paused());
    EXPECT_TRUE(front.scene().dim);
    // Three pumps with the menu up, then Enter on Resume.
    holder.whilePumped = {[] {}, [] {}, [&] { key(front, VK_RETURN); }};
    front.look(false, holder);
    EXPECT_EQ(holder.pumps, 3u);
    EXPECT_FALSE(front.paused());
    // The drivers behind looked once, after the hold: no slot passed in it.
    EXPECT_EQ(behind.looks, looksBefore + 1);
    EXPECT_EQ(holder.sound, (std::vector<bool>{true, false}));
    EXPECT_TRUE(behind.keys.empty());

    // Quit is the game's own Esc; New match its F1.
    key(front, VK_ESCAPE);
    // Holder picks its script entry by the pump count. Left at 3, the count would already be past
    // a two-entry script and neither key would be pressed.
    holder.pumps = 0;
    holder.whilePumped = {[&] { key(front, VK_DOWN); }, [&] { key(front, VK_RETURN); }};
    front.look(false, holder);
    EXPECT_EQ(behind.keys, std::vector<std::string>{"down 112"});
    key(front, VK_ESCAPE);
    holder.pumps = 0;
    // Up from Resume, the first item, wraps round to Quit, the last.
    holder.whilePumped = {[&] { key(front, VK_UP); }, [&] { key(front, VK_RETURN); }};
    front.look(false, holder);
    EXPECT_EQ(behind.keys.back(), "down 27");
}

// An online match cannot be held, so look must return without a single pump although the menu is
// open. The second half turns the menus off: showTitleMenu then opens nothing, and Esc is not
// taken, which leaves it to the game.
TEST_F(FrontEndTest, OnlineTheMenuDoesNotPauseAndWithoutMenusEscIsTheGames) {
    gameState = STATE_PLAYING;
    FrontEnd online(&behind, FrontEnd::Run::online, {});
    EXPECT_TRUE(key(online, VK_ESCAPE));
    EXPECT_TRUE(online.menuOpen());
    EXPECT_FALSE(online.paused());
    online.look(false, holder);
    // No pump means that look did not wait for the menu.
    EXPECT_EQ(holder.pumps, 0u);
    key(online, VK_DOWN);
    key(online, VK_RETURN);
    EXPECT_EQ(behind.keys, std::vector<std::string>{"down 27"});

    FrontEnd plain(&behind, FrontEnd::Run::local, {});
    plain.withoutMenus();
    plain.showTitleMenu();
    EXPECT_FALSE(plain.menuOpen());
    EXPECT_FALSE(key(plain, VK_ESCAPE));
}

// A win counts on the change into game over, not while that state lasts. The third step makes it
// 0:1 and the fourth, still game over, leaves it there; the sixth gives 1:1 and the last 1:2. The
// winner value is the index of the count that goes up, and it may stay set during the next match
// without counting.
TEST_F(FrontEndTest, TheScoreCountsEachMatchOnceWhenItEnds) {
    FrontEnd front(&behind, FrontEnd::Run::watching, {});
    struct Step {
        uint8_t state;
        uint8_t winner;
        int wins0, wins1;
    };
    const Step steps[] = {
        {STATE_TITLE, 0, 0, 0},     {STATE_PLAYING, 0, 0, 0},   {STATE_GAME_OVER, 1, 0, 1},
        {STATE_GAME_OVER, 1, 0, 1}, {STATE_PLAYING, 1, 0, 1},   {STATE_GAME_OVER, 0, 1, 1},
        {STATE_PLAYING, 0, 1, 1},   {STATE_GAME_OVER, 1, 1, 2},
    };
    for (const Step& step : steps) {
        gameState = step.state;
        winner = step.winner;
        front.look(false, holder);
        EXPECT_EQ(front.wins(0), step.wins0);
        EXPECT_EQ(front.wins(1), step.wins1);
    }
    bool shown = false;
    for (const OverlayText& text : front.scene().texts) shown |= text.text.find("1:2") != std::string::npos;
    EXPECT_TRUE(shown);
}

// A note comes from a change in the game's own switches between looks, not from a key. The stereo
// note appears at 1500 on the test clock and must be gone by 4000, which is 2500 milliseconds
// later.
TEST_F(FrontEndTest, SwitchesOfTheGameShowANoteForAWhile) {
    gameState = STATE_PLAYING;
    FrontEnd front(&behind, FrontEnd::Run::local, {});
    const auto noted = [&](const std::string& words) {
        for (const OverlayText& text : front.scene().texts)
            if (text.text.find(words) != std::string::npos) return true;
        return false;
    };
    soundEnabled = 0;
    front.look(false, holder);
    EXPECT_TRUE(noted("effects off"));
    stereoSwap = 0;
    holder.now += 500;
    front.look(false, holder);
    EXPECT_TRUE(noted("stereo swapped"));
    holder.now += 2500;
    front.look(false, holder);
    EXPECT_FALSE(noted("stereo swapped"));
}

TEST_F(FrontEndTest, SettingsApplyAtOnceAsTheyChange) {
    std::vector<std::string> applied;
    frontend::FrontEndHooks hooks;
    // The hooks write to a list in the order they are called, so the test sees a missing, repeated
    // or misplaced call.
    hooks.setVolume = [&](int v) { applied.push_back("volume " + std::to_string(v)); };
    hooks.setScaling = [&](int v) { applied.push_back("scaling " + std::to_string(v)); };
    hooks.setFullscreen = [&](bool v) { applied.push_back(v ? "full screen" : "window"); };
    hooks.volume = 75;  // from the file, no step of the menu: kept until changed
    FrontEnd front(&behind, FrontEnd::Run::local, hooks);
    front.showTitleMenu();
    // Two players, Against the computer, Settings, Quit; passing the volume
    // changes nothing.
    for (uint32_t k : std::vector<uint32_t>{VK_DOWN, VK_DOWN, VK_RETURN, VK_DOWN, VK_UP})
        key(front, k);
    EXPECT_TRUE(applied.empty());
    // Left takes the volume from 75 to the step below, 60. Down reaches scaling, where Right twice
    // gives 1 and 2, and Down again reaches the full-screen switch, which Enter turns off and then
    // on.
    for (uint32_t k : std::vector<uint32_t>{VK_LEFT, VK_DOWN, VK_RIGHT, VK_RIGHT,
                                            VK_DOWN, VK_RETURN, VK_RETURN})
        key(front, k);
    EXPECT_EQ(applied, (std::vector<std::string>{"volume 60", "scaling 1", "scaling 2", "window", "full screen"}));
    EXPECT_NE(front.menu().text().find("as large as fits"), std::string::npos);
    // Esc leaves the settings for the title menu, with the item they were opened from still
    // chosen.
    key(front, VK_ESCAPE);
    EXPECT_EQ(front.menu().title(), "GRINDLOR");
    EXPECT_EQ(front.menu().items()[front.menu().chosen()].label, "Settings");
    EXPECT_TRUE(behind.keys.empty());
}

TEST(Menu, KeysChooseChangeAndTake) {
    frontend::MenuItem colour;
    colour.label = "You play";
    colour.id = 2;
    colour.choices = {"yellow", "red"};
    frontend::MenuItem field;
    field.label = "Address";
    field.id = 3;
    field.field = true;
    field.room = 6;
    frontend::MenuItem one;
    one.label = "One";
    one.id = 1;
    // chosen() counts positions from 0 while item() and the result of accept use ids. The address
    // field is thus position 2 but id 3.
    Menu menu("title", {one, colour, field}, "help");
    EXPECT_EQ(menu.key(MenuKey::accept), 1);
    // Up from the first item wraps to the last and takes nothing, hence NOTHING.
    EXPECT_EQ(menu.key(MenuKey::up), Menu::NOTHING);
    EXPECT_EQ(menu.chosen(), 2u);
    for (char c : std::string("10.0.0.1")) menu.type(c);
    EXPECT_EQ(menu.item(3).text, "10.0.0");  // as much as there is room for
    menu.key(MenuKey::erase);
    EXPECT_EQ(menu.key(MenuKey::accept), 3);
    EXPECT_EQ(menu.item(3).text, "10.0.");
    menu.key(MenuKey::up);
    menu.key(MenuKey::right);
    EXPECT_EQ(menu.item(2).choice, 1u);
    // With two choices, a second Right wraps from 1 back to 0.
    menu.key(MenuKey::right);
    EXPECT_EQ(menu.item(2).choice, 0u);
    EXPECT_EQ(menu.key(MenuKey::back), Menu::BACK);
    // The chosen item lit, every item as wide as the widest.
    const std::string text = menu.text();
    EXPECT_NE(text.find(std::string(1, OVERLAY_INVERSE) + " You play   < yellow >"), std::string::npos) << text;
    // The help text must be the very end of the menu's text, with nothing after its four letters.
    EXPECT_EQ(text.rfind("help"), text.size() - 4);
}

TEST(Menu, ALongListScrollsWithTheChosenItem) {
    std::vector<frontend::MenuItem> items;
    for (int i = 0; i < 30; ++i) {
        frontend::MenuItem item;
        item.label = "item " + std::to_string(i);
        item.id = i;
        items.push_back(item);
    }
    Menu menu("many", items);
    // Twenty steps down from item 0 leave item 20 chosen, far enough to scroll the top of the list
    // away.
    for (int i = 0; i < 20; ++i) menu.key(MenuKey::down);
    const std::string text = menu.text();
    EXPECT_NE(text.find("item 20"), std::string::npos);
    // The space after the 2 keeps "item 20" from matching.
    EXPECT_EQ(text.find("item 2 "), std::string::npos);
    EXPECT_NE(text.find("..."), std::string::npos);
    // A click's line to its item: the title, an empty line, "..." first.
    EXPECT_EQ(menu.itemAtLine(0), -1);
    EXPECT_EQ(menu.itemAtLine(2), -1);
    EXPECT_EQ(menu.itemAtLine(3), 15);
    EXPECT_EQ(menu.itemAtLine(3 + 9), 24);
    EXPECT_EQ(menu.itemAtLine(3 + 10), -1);
    Menu few("few", {items[0], items[1]});
    EXPECT_EQ(few.itemAtLine(2), 0);
    EXPECT_EQ(few.itemAtLine(3), 1);
    EXPECT_EQ(few.itemAtLine(4), -1);
}

}  // namespace
