// The computer opponent in the game's own records: its seats, what it does
// at the title and after a match, and small situations where the right move
// is plain, played tick by tick by the game with the computer's keys handed
// to the window procedure.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/keyboard.h"
#include "app/snapshot.h"
#include "app/tick.h"
#include "computer/computer.h"
#include "game/maze.h"
#include "game/records.h"
#include "game/shells.h"
#include "support/game_fixture.h"
#include "support/game_records.h"

namespace {

using namespace plat;

struct KeyChange {
    uint32_t key;
    bool down;
    bool operator==(const KeyChange& other) const { return key == other.key && down == other.down; }
};

const uint32_t PLAYER_KEYS[2][5] = {
    {VK_KEY_R, VK_KEY_C, VK_KEY_D, VK_KEY_G, VK_KEY_A},
    {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_RETURN},
};

bool playerKey(int player, uint32_t key) {
    for (uint32_t k : PLAYER_KEYS[player - 1])
        if (k == key) return true;
    return false;
}

TEST(ComputerSeats, EachValueIsAPlayerAndALevelOrSaysWhatIsWrong) {
    struct Case {
        const char* text;
        int player;  // 0: refused
        int level;
        const char* error;
    };
    const char* const player = "the player is 1 (yellow) or 2 (red), optionally followed by :LEVEL";
    const char* const level = "the level is 1 (easy), 2 (normal) or 3 (hard)";
    const Case cases[] = {
        {"1", 1, computer::LEVEL_NORMAL, ""}, {"2", 2, computer::LEVEL_NORMAL, ""},
        {"1:1", 1, 1, ""},                   {"2:3", 2, 3, ""},
        {"", 0, 0, player},                  {"0", 0, 0, player},
        {"3", 0, 0, player},                 {"12", 0, 0, player},
        {" 1", 0, 0, player},                {"x:2", 0, 0, player},
        {":2", 0, 0, player},                {"1:", 0, 0, level},
        {"1:0", 0, 0, level},                {"1:4", 0, 0, level},
        {"2:3:1", 0, 0, level},              {"2:hard", 0, 0, level},
    };
    for (const Case& c : cases) {
        std::vector<computer::Seat> seats;
        std::string error;
        const bool added = computer::addSeat(c.text, seats, error);
        EXPECT_EQ(added, c.player != 0) << "'" << c.text << "'";
        EXPECT_EQ(error, c.error) << "'" << c.text << "'";
        if (added) {
            ASSERT_EQ(seats.size(), 1u);
            EXPECT_EQ(seats[0].player, c.player);
            EXPECT_EQ(seats[0].level, c.level);
        } else {
            EXPECT_TRUE(seats.empty());
        }
    }
    std::vector<computer::Seat> seats;
    std::string error;
    ASSERT_TRUE(computer::addSeat("2", seats, error));
    EXPECT_FALSE(computer::addSeat("2:1", seats, error));
    EXPECT_EQ(error, "player 2 is given twice");
    EXPECT_TRUE(computer::addSeat("1:3", seats, error));
    EXPECT_EQ(seats.size(), 2u);
}

// The game's records as the tests set them, the computer's key changes
// collected slot by slot and handed to the window procedure.
class Computer : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startDisplay();
        testing_support::resetGameRecords();
    }
    void TearDown() override {
        computer::startComputers({}, 0);
        testing_support::stopDisplay();
    }

    // One slot: the computers look, their keys reach the game through the
    // window procedure. The computers write no record of the game.
    std::vector<KeyChange> slot() {
        std::vector<KeyChange> changes;
        const uint64_t before = stateHash();
        computer::beginSlot([&](uint32_t key, bool down) { changes.push_back({key, down}); });
        EXPECT_EQ(stateHash(), before) << "the computer changed the game at frame " << frameCounter;
        for (const KeyChange& c : changes)
            windowProc(nullptr, c.down ? WM_KEYDOWN : WM_KEYUP, c.key, c.down ? 1 : 0xC0000001);
        return changes;
    }
};

TEST_F(Computer, FacingAPersonItLeavesTheTitleAlone) {
    computer::startComputers({{2, computer::LEVEL_HARD}}, 5);
    EXPECT_TRUE(computer::playsPlayer(2));
    EXPECT_FALSE(computer::playsPlayer(1));
    for (uint32_t key : PLAYER_KEYS[1]) EXPECT_TRUE(computer::ownsKey(key));
    for (uint32_t key : PLAYER_KEYS[0]) EXPECT_FALSE(computer::ownsKey(key));
    EXPECT_FALSE(computer::ownsKey(VK_F1));
    gameState = STATE_TITLE;
    for (int tick = 0; tick < 4 * computer::TITLE_WAIT_TICKS; ++tick) {
        EXPECT_TRUE(slot().empty()) << "tick " << tick;
        ++frameCounter;
    }
}

TEST_F(Computer, PlayingBothTanksPlayer1sComputerStartsTheMatchAfterAWhile) {
    computer::startComputers({{1, computer::LEVEL_EASY}, {2, computer::LEVEL_HARD}}, 5);
    gameState = STATE_TITLE;
    frameCounter = 7;
    for (int tick = 0; tick < computer::TITLE_WAIT_TICKS; ++tick) {
        EXPECT_TRUE(slot().empty()) << "tick " << tick;
        ++frameCounter;
    }
    EXPECT_EQ(slot(), (std::vector<KeyChange>{{VK_KEY_A, true}}));
    EXPECT_TRUE(slot().empty()) << "nothing more within the slot";
    runFrame();
    EXPECT_EQ(gameState, STATE_PLAYING) << "the key left the title as any key does";
}

TEST_F(Computer, AfterTheMatchItLetsGoOfItsKeysAndWaits) {
    computer::startComputers({{2, computer::LEVEL_NORMAL}}, 5);
    gameState = STATE_GAME_OVER;
    inputMask = INPUT_P2_FORWARD | INPUT_P2_FIRE | INPUT_P1_FORWARD;
    const std::vector<KeyChange> released = slot();
    EXPECT_EQ(released, (std::vector<KeyChange>{{VK_UP, false}, {VK_RETURN, false}}));
    EXPECT_EQ(inputMask, INPUT_P1_FORWARD) << "player 1's keys are not its own";
    for (int tick = 0; tick < 200; ++tick) {
        ++frameCounter;
        EXPECT_TRUE(slot().empty());
    }
}

// A small match: walls, the two tanks, shells and the item as the case
// sets them; the computer plays player 2 (tank 1), player 1 holds no key.
struct Situation {
    const char* name;
    std::vector<std::pair<int, int>> walls;  // cells (column, row)
    Tank computerTank;
    Tank otherTank;
    std::vector<Shell> shells;
    int bonusColumn;  // -1: no item
    int bonusRow;
};

class ComputerSituation : public Computer {
protected:
    void setUp(const Situation& s, int level) {
        testing_support::resetGameRecords();
        for (auto [column, row] : s.walls) mazeGrid[column][row] = 1;
        tanks[0] = s.otherTank;
        tanks[1] = s.computerTank;
        for (size_t i = 0; i < s.shells.size(); ++i) {
            shells[i] = s.shells[i];
            ++tanks[s.shells[i].owner].inFlight;
        }
        if (s.bonusColumn >= 0) {
            bonus.column = static_cast<uint8_t>(s.bonusColumn);
            bonus.row = static_cast<uint8_t>(s.bonusRow);
            bonus.timer = 300;
        }
        gameState = STATE_PLAYING;
        frameCounter = 2;  // far from the item's next appearance
        ++mazesBuilt;
        computer::startComputers({{2, level}}, 11);
    }

    // Plays `ticks` ticks (or until `done`); false if `done` never held.
    template <typename Done>
    bool play(int ticks, Done done, std::vector<KeyChange>* first = nullptr) {
        for (int tick = 0; tick < ticks && gameState == STATE_PLAYING; ++tick) {
            const std::vector<KeyChange> changes = slot();
            if (tick == 0 && first) *first = changes;
            for (const KeyChange& c : changes)
                EXPECT_TRUE(playerKey(2, c.key)) << "key " << c.key << " is not player 2's";
            runFrame();
            if (done()) return true;
        }
        return false;
    }
};

Tank tankAt(int32_t x, int32_t y, uint8_t heading) { return Tank{x, y, heading, 12, 1, 0, 0, 0}; }

// Rows `from` to `to` of a column.
std::vector<std::pair<int, int>> wallDown(int column, int from, int to) {
    std::vector<std::pair<int, int>> cells;
    for (int r = from; r <= to; ++r) cells.push_back({column, r});
    return cells;
}

TEST_F(ComputerSituation, AShellComingStraightAtItIsSteppedAwayFrom) {
    // Facing up, a shell of the other tank's flying in from the left at the
    // height it would hit.
    const Situation s{"shell", {}, tankAt(300, 200, 0), tankAt(40, 420, 4),
                      {Shell{40, 214, 6, 0, 0, 30}}, -1, 0};
    for (int level : {computer::LEVEL_EASY, computer::LEVEL_NORMAL, computer::LEVEL_HARD}) {
        SCOPED_TRACE(level);
        setUp(s, level);
        play(80, [] { return tanks[1].health < 12; });
        EXPECT_EQ(tanks[1].health, 12);
    }
    // Standing still, the shell hits.
    setUp(s, computer::LEVEL_HARD);
    computer::startComputers({}, 0);
    for (int tick = 0; tick < 80; ++tick) runFrame();
    EXPECT_EQ(tanks[1].health, 11);
}

TEST_F(ComputerSituation, AClearStraightShotIsTakenAtOnce) {
    // The other tank stands ahead, in the open.
    const Situation s{"straight", {}, tankAt(100, 200, 4), tankAt(420, 200, 8), {}, -1, 0};
    for (int level : {computer::LEVEL_NORMAL, computer::LEVEL_HARD}) {
        SCOPED_TRACE(level);
        setUp(s, level);
        std::vector<KeyChange> first;
        EXPECT_TRUE(play(80, [] { return tanks[0].health < 12; }, &first));
        EXPECT_NE(std::find(first.begin(), first.end(), KeyChange{VK_RETURN, true}), first.end())
            << "fired on its first tick";
    }
    setUp(s, computer::LEVEL_EASY);
    EXPECT_TRUE(play(80, [] { return tanks[0].health < 12; }));
}

TEST_F(ComputerSituation, AOneBounceShotAroundAWallIsPlannedAtHard) {
    // A wall stands between the tanks from row 2 down; over its top, a shell
    // fired up and right bounces off the top of the field onto the other
    // tank. No shot without a bounce reaches it.
    const Situation s{"bounce", wallDown(7, 2, 13), tankAt(100, 150, 4), tankAt(336, 150, 4), {},
                      -1, 0};
    setUp(s, computer::LEVEL_HARD);
    int bounces = 0;
    EXPECT_TRUE(play(120, [&] {
        for (const Shell& shell : shells)
            if (shell.age != 0 && shell.owner == 1 && shell.dy > 0) ++bounces;
        return tanks[0].health < 12;
    }));
    EXPECT_GT(bounces, 0) << "the shell that hit came down after a bounce";
    EXPECT_EQ(tanks[1].health, 12);
}

TEST_F(ComputerSituation, TheBonusOneCellAwayIsFetched) {
    // The item in the next cell to the right, the other tank far off.
    const Situation s{"bonus", {}, tankAt(157, 189, 4), tankAt(560, 420, 12), {}, 6, 5};
    for (int level : {computer::LEVEL_EASY, computer::LEVEL_NORMAL, computer::LEVEL_HARD}) {
        SCOPED_TRACE(level);
        setUp(s, level);
        EXPECT_TRUE(play(150, [] { return tanks[1].capacity == 2; }));
    }
}

}  // namespace
