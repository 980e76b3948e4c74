#include "app/snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/keyboard.h"
#include "app/startup.h"
#include "app/tick.h"
#include "display/display.h"
#include "game/maze.h"
#include "game/random.h"
#include "game/records.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "platform/soft/faults.h"
#include "platform/window.h"
#include "render/title.h"
#include "support/game_fixture.h"
#include "support/game_records.h"

namespace {

using namespace plat;

// ---- the whole game, driven slot by slot as the replay tool does ----

enum class Act { Down, Up, Activate, Deactivate, LoseSurfaces, LastPoint };

struct Event {
    Act act;
    uint32_t key;  // the virtual key; for LastPoint the tank that loses
};

// Events by slot; those of one slot in the order they were added.
using Script = std::multimap<int, Event>;

void pump() { testing_support::pumpMessages(); }

// The next checkHits takes the loser's last point: one shell of the other
// tank right over it. Matches end in a few ticks instead of thousands.
void lastPointNext(int loser) {
    if (gameState == STATE_PLAYING) testing_support::lastPointNext(loser);
}

void apply(const Event& e) {
    switch (e.act) {
        case Act::Down: PostMessageA(mainWindow, WM_KEYDOWN, e.key, 1); break;
        case Act::Up: PostMessageA(mainWindow, WM_KEYUP, e.key, static_cast<LPARAM>(0xC0000001u)); break;
        case Act::Activate: PostMessageA(mainWindow, WM_ACTIVATEAPP, 1, 0); break;
        case Act::Deactivate: PostMessageA(mainWindow, WM_ACTIVATEAPP, 0, 0); break;
        case Act::LoseSurfaces: loseAllSurfaces(); break;
        case Act::LastPoint: lastPointNext(static_cast<int>(e.key)); break;
    }
}

// The slot's events, the messages handled, then the tick when active.
void runSlot(const Script& script, int slot) {
    auto [from, to] = script.equal_range(slot);
    for (auto it = from; it != to; ++it) apply(it->second);
    pump();
    if (appActive) runFrame();
}

// `versions`: the snapshot knows the surfaces' versions, as on our
// platform, or copies every surface every time, as where none are kept.
void startGame(uint32_t seed, bool versions = true) {
    testing_support::resetGameRecords();
    headless::HeadlessBackend& backend = headless::install();
    backend.echoToStderr = false;
    backend.seconds = seed;
    loseDisplaySurfaces = loseAllSurfaces;
    displaySurfaceVersion = versions ? surfaceVersion : nullptr;
    ASSERT_EQ(initApplication(GetModuleHandleA(nullptr), SW_SHOWNORMAL), 1);
    pump();
}

void stopGame() {
    releaseAll();
    loseDisplaySurfaces = nullptr;
    displaySurfaceVersion = nullptr;
}

bool primaryLost() { return primarySurface->IsLost() != DD_OK; }

// What a slot is compared by: the state hash and the frame on the screen.
struct Mark {
    uint64_t state;
    size_t shown;
    bool operator==(const Mark&) const = default;
};

Mark mark() {
    const std::vector<uint8_t>& frame = headless::current().shownFrame();
    const std::string_view bytes(reinterpret_cast<const char*>(frame.data()), frame.size());
    return Mark{stateHash(), std::hash<std::string_view>{}(bytes)};
}

std::ostream& operator<<(std::ostream& out, const Mark& m) {
    return out << "state " << stateHashText(m.state) << " shown " << m.shown;
}

// ---- random scripts ----

constexpr uint32_t PLAYER_KEYS[] = {VK_KEY_G, VK_KEY_C, VK_KEY_D, VK_KEY_R, VK_KEY_A,
                                    VK_RIGHT, VK_DOWN,  VK_LEFT,  VK_UP,    VK_RETURN};

// Where the script's scheduled moments fall.
struct Timeline {
    int titleExit;   // a held key (or F1) leaves the title
    int deactivate;  // the window loses the focus...
    int lose;        // ...the display is taken while it is away...
    int activate;    // ...and the focus comes back
    int newMaze;     // F1 in the middle of a match, the display lost soon after
    int lastPoint;   // the match ends at the next tick
    int newMatch;    // F1 on the game-over screen
    int end;
};

struct Random {
    std::mt19937 engine;
    int between(int low, int high) {
        return low + static_cast<int>(engine() % static_cast<uint32_t>(high - low + 1));
    }
    bool oneIn(uint32_t n) { return engine() % n == 0; }
};

Timeline makeScript(Random& rng, Script& script) {
    Timeline t;
    t.titleExit = rng.between(20, 45);
    t.deactivate = t.titleExit + rng.between(15, 25);
    t.lose = t.deactivate + 1;
    t.activate = t.lose + rng.between(4, 8);
    t.newMaze = t.activate + rng.between(5, 10);
    t.lastPoint = t.newMaze + rng.between(25, 45);
    t.newMatch = t.lastPoint + rng.between(140, 180);
    t.end = t.newMatch + 60;

    auto at = [&](int slot, Act act, uint32_t key = 0) { script.insert({slot, Event{act, key}}); };

    // On the title screen only taps: pressed and released before the tick,
    // the key is up again when it looks. F2 and F3 still switch.
    constexpr uint32_t TAPS[] = {VK_F2, VK_F3, VK_SPACE, VK_KEY_A};
    for (int slot = 1; slot < t.titleExit - 1; ++slot) {
        if (!rng.oneIn(6)) continue;
        const uint32_t key = TAPS[rng.between(0, 3)];
        at(slot, Act::Down, key);
        at(slot, Act::Up, key);
    }
    constexpr uint32_t LEAVERS[] = {VK_SPACE, VK_F1, VK_KEY_A, VK_F2};
    const uint32_t leaver = LEAVERS[rng.between(0, 3)];
    at(t.titleExit, Act::Down, leaver);
    at(t.titleExit + rng.between(1, 4), Act::Up, leaver);

    at(t.deactivate, Act::Deactivate);
    at(t.lose, Act::LoseSurfaces);
    at(t.activate, Act::Activate);
    at(t.newMaze, Act::Down, VK_F1);
    at(t.newMaze + 1, Act::Up, VK_F1);
    at(t.newMaze + rng.between(2, 5), Act::LoseSurfaces);
    at(t.lastPoint, Act::LastPoint, static_cast<uint32_t>(rng.between(0, 1)));
    at(t.newMatch, Act::Down, VK_F1);
    at(t.newMatch + 1, Act::Up, VK_F1);

    // Both players' hands from the title's end on, and now and then a
    // switch or a lost display.
    bool held[std::size(PLAYER_KEYS)] = {};
    for (int slot = t.titleExit + 1; slot < t.end; ++slot) {
        if (rng.oneIn(3)) {
            const int k = rng.between(0, static_cast<int>(std::size(PLAYER_KEYS)) - 1);
            at(slot, held[k] ? Act::Up : Act::Down, PLAYER_KEYS[k]);
            held[k] = !held[k];
        }
        if (rng.oneIn(70)) {
            const uint32_t key = rng.oneIn(2) ? VK_F2 : VK_F3;
            at(slot, Act::Down, key);
            at(slot + rng.between(0, 1), Act::Up, key);
        }
        if (rng.oneIn(90)) at(slot, Act::LoseSurfaces);
    }
    return t;
}

// Where the two slots of a run lie, and what the game must be doing there.
enum class Window { Title, TitleExit, InactiveAndLost, Play, MatchEnd, GameOver, NewMatch };

struct Slots {
    int a;
    int b;
};

Slots chooseSlots(Window w, const Timeline& t, Random& rng) {
    int a = 0;
    int b = 0;
    switch (w) {
        case Window::Title:
            a = rng.between(2, t.titleExit - 3);
            b = rng.between(a + 1, t.titleExit - 1);
            break;
        case Window::TitleExit:
            a = rng.between(2, t.titleExit - 1);
            b = rng.between(t.titleExit, t.titleExit + 12);
            break;
        case Window::InactiveAndLost:
            a = rng.between(t.lose, t.activate - 1);
            b = rng.between(t.activate + 1, t.activate + 20);
            break;
        case Window::Play:
            a = rng.between(t.activate + 1, t.newMaze - 1);
            b = rng.between(t.newMaze + 6, t.lastPoint - 1);
            break;
        case Window::MatchEnd:
            a = rng.between(t.lastPoint - 15, t.lastPoint - 1);
            b = rng.between(t.lastPoint + 102, t.lastPoint + 115);
            break;
        case Window::GameOver:
            a = rng.between(t.lastPoint + 1, t.lastPoint + 60);
            b = rng.between(a + 1, t.newMatch - 1);
            break;
        case Window::NewMatch:
            a = rng.between(t.newMatch - 20, t.newMatch - 1);
            b = rng.between(t.newMatch + 1, t.newMatch + 30);
            break;
    }
    return Slots{a, b};
}

// What the game is doing at a slot, to show that a run covers its window.
struct Phase {
    uint8_t state;
    bool active;
    bool lost;
    uint32_t mazes;
    int32_t overTicks;
};

Phase phase() { return Phase{gameState, appActive != 0, primaryLost(), mazesBuilt, gameOverTicks}; }

void expectWindow(Window w, const Phase& a, const Phase& b) {
    switch (w) {
        case Window::Title:
            EXPECT_EQ(a.state, STATE_TITLE);
            EXPECT_EQ(b.state, STATE_TITLE);
            break;
        case Window::TitleExit:
            EXPECT_EQ(a.state, STATE_TITLE);
            EXPECT_EQ(b.state, STATE_PLAYING);
            break;
        case Window::InactiveAndLost:
            EXPECT_FALSE(a.active);
            EXPECT_TRUE(a.lost);
            EXPECT_TRUE(b.active);
            EXPECT_FALSE(b.lost);
            break;
        case Window::Play:
            EXPECT_EQ(a.state, STATE_PLAYING);
            EXPECT_EQ(b.state, STATE_PLAYING);
            EXPECT_GT(b.mazes, a.mazes);  // F1 and a lost display lie between
            break;
        case Window::MatchEnd:
            EXPECT_EQ(a.state, STATE_PLAYING);
            EXPECT_EQ(b.state, STATE_GAME_OVER);
            EXPECT_GT(b.overTicks, 100);  // the banner is up
            break;
        case Window::GameOver:
            EXPECT_EQ(a.state, STATE_GAME_OVER);
            EXPECT_EQ(b.state, STATE_GAME_OVER);
            break;
        case Window::NewMatch:
            EXPECT_EQ(a.state, STATE_GAME_OVER);
            EXPECT_EQ(b.state, STATE_PLAYING);
            break;
    }
}

struct Row {
    uint32_t seed;
    Window window;
    const char* name;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name << " seed " << row.seed; }

class SnapshotRun : public ::testing::TestWithParam<Row> {
protected:
    void TearDown() override { stopGame(); }
};

// Run to A and save; run on to B (and a little past it), marking every slot;
// put A back and run again: every slot alike. Then start the game anew and
// seek forward to B's snapshot: the slots after B alike once more.
void expectRepeats(const Row& row, bool versions) {
    SCOPED_TRACE(versions ? "surfaces copied as they change" : "every surface copied");
    Random rng{std::mt19937(row.seed)};
    Script script;
    const Timeline timeline = makeScript(rng, script);
    const auto [a, b] = chooseSlots(row.window, timeline, rng);
    const int c = b + 20;
    ASSERT_LT(a, b);
    ASSERT_LE(c, timeline.end);
    // A new maze soon after B, its tiles copied from the sprite sheet: the
    // sheet loaded on the title screen differs from the one loaded after it.
    script.insert({b + 2, Event{Act::Down, VK_F1}});
    script.insert({b + 3, Event{Act::Up, VK_F1}});

    startGame(row.seed, versions);
    for (int slot = 0; slot <= a; ++slot) runSlot(script, slot);
    const Phase atA = phase();
    const Mark markA = mark();
    Snapshot snapshotA{};
    Snapshot snapshotB{};
    ASSERT_TRUE(saveSnapshot(snapshotA));
    EXPECT_EQ(mark(), markA) << "saving changed the game";

    std::vector<Mark> first;
    for (int slot = a + 1; slot <= c; ++slot) {
        runSlot(script, slot);
        first.push_back(mark());
        if (slot == b) {
            expectWindow(row.window, atA, phase());
            ASSERT_TRUE(saveSnapshot(snapshotB));
        }
    }
    auto firstAt = [&](int slot) { return first[static_cast<size_t>(slot - a - 1)]; };

    ASSERT_TRUE(restoreSnapshot(snapshotA));
    stopAllSounds();
    ASSERT_EQ(mark(), markA) << "right after the restore";
    for (int slot = a + 1; slot <= c; ++slot) {
        runSlot(script, slot);
        ASSERT_EQ(mark(), firstAt(slot)) << "slot " << slot << " (A " << a << ", B " << b << ")";
    }

    // Seeking forward from a game just started, still on the title screen.
    stopGame();
    startGame(row.seed, versions);
    ASSERT_TRUE(restoreSnapshot(snapshotB));
    stopAllSounds();
    ASSERT_EQ(mark(), firstAt(b)) << "right after seeking forward to B";
    for (int slot = b + 1; slot <= c; ++slot) {
        runSlot(script, slot);
        ASSERT_EQ(mark(), firstAt(slot)) << "slot " << slot << " after seeking to B " << b;
    }
    stopGame();
}

TEST_P(SnapshotRun, RunningOnFromARestoredSnapshotRepeatsEverySlot) {
    expectRepeats(GetParam(), false);
    if (HasFatalFailure()) return;
    expectRepeats(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, SnapshotRun,
    ::testing::Values(Row{3, Window::Title, "title"}, Row{17, Window::Title, "title"},
                      Row{5, Window::TitleExit, "titleExit"},
                      Row{29, Window::TitleExit, "titleExit"},
                      Row{8, Window::InactiveAndLost, "inactiveAndLost"},
                      Row{41, Window::InactiveAndLost, "inactiveAndLost"},
                      Row{11, Window::Play, "play"}, Row{53, Window::Play, "play"},
                      Row{13, Window::MatchEnd, "matchEnd"},
                      Row{67, Window::MatchEnd, "matchEnd"},
                      Row{19, Window::GameOver, "gameOver"},
                      Row{71, Window::GameOver, "gameOver"},
                      Row{23, Window::NewMatch, "newMatch"},
                      Row{83, Window::NewMatch, "newMatch"}),
    [](const ::testing::TestParamInfo<Row>& info) {
        return std::string(info.param.name) + "_seed" + std::to_string(info.param.seed);
    });

// ---- one field at a time ----

void touchPixel(DisplaySurface* surface, int x, int y) {
    testing_support::fillRect(surface, RECT{x, y, x + 1, y + 1},
                              static_cast<uint8_t>(testing_support::pixelAt(surface, x, y) + 1));
}

Shell* shellWith(bool live) {
    for (Shell& s : shells)
        if ((s.age != 0) == live) return &s;
    return nullptr;
}

class SnapshotGame : public ::testing::Test {
protected:
    void TearDown() override { stopGame(); }
};

class SnapshotInPlay : public SnapshotGame {
protected:
    // A match under way with a shell in flight.
    void SetUp() override {
        startGame(7);
        Script script;
        script.insert({0, Event{Act::Down, VK_SPACE}});
        script.insert({2, Event{Act::Up, VK_SPACE}});
        for (uint32_t key : {VK_KEY_R, VK_KEY_A, VK_KEY_G}) script.insert({3, Event{Act::Down, key}});
        for (int slot = 0; slot < 40; ++slot) runSlot(script, slot);
        ASSERT_EQ(gameState, STATE_PLAYING);
        ASSERT_NE(shellWith(true), nullptr);
        ASSERT_NE(shellWith(false), nullptr);
    }
};

TEST_F(SnapshotInPlay, EverySavedFieldMovesTheHashAndARestoreBringsItBack) {
    struct Mutation {
        const char* what;
        std::function<void()> change;
        bool counts;  // whether the hash must move
    };
    const Mutation mutations[] = {
        {"a tank's x", [] { tanks[0].x += 1; }, true},
        {"a tank's fire cooldown", [] { tanks[1].fireCooldown ^= 1; }, true},
        {"the random state", [] { randomState ^= 1; }, true},
        {"one maze cell", [] { mazeGrid[5][7] ^= 1; }, true},
        {"one pixel of the front buffer", [] { touchPixel(primarySurface, 321, 123); }, true},
        {"a live shell's direction", [] { shellWith(true)->dx = -shellWith(true)->dx; }, true},
        {"the bonus timer", [] { bonus.timer += 5; }, true},
        {"the frame counter", [] { ++frameCounter; }, true},
        {"the input mask", [] { inputMask ^= INPUT_P2_FIRE; }, true},
        {"the sound switch", [] { soundEnabled ^= 1; }, true},
        {"the wall tiles", [] { currentWallKind = (currentWallKind + 1) % 12; }, true},
        {"the wave phase", [] { wavePhase += 3; }, true},
        {"a rotating title colour", [] { cycleEntries[7].peRed ^= 1; }, true},
        {"the display lost", [] { loseAllSurfaces(); }, true},
        // What nothing reads before it is set anew counts for nothing.
        {"a free shell's leftovers", [] { shellWith(false)->x += 9; }, false},
        {"the bonus cell with no item", [] { bonus.column ^= 1; }, false},
        {"the rotation's spare colour", [] { cycleEntries[32].peBlue ^= 1; }, false},
        {"the pacing's last tick", [] { lastTickTime += 7; }, false},
        {"one pixel of the back buffer", [] { touchPixel(backBuffer, 10, 10); }, false},
    };
    bonus.timer = 0;  // the item cases above want none out

    const uint32_t pacing = lastTickTime;
    const uint64_t before = stateHash();
    EXPECT_EQ(stateHash(), before) << "hashing changed the game";
    Snapshot saved{};
    ASSERT_TRUE(saveSnapshot(saved));
    ASSERT_TRUE(restoreSnapshot(saved));
    EXPECT_EQ(stateHash(), before) << "a save and a restore with no tick between";

    for (const Mutation& m : mutations) {
        m.change();
        if (m.counts)
            EXPECT_NE(stateHash(), before) << m.what;
        else
            EXPECT_EQ(stateHash(), before) << m.what;
        ASSERT_TRUE(restoreSnapshot(saved)) << m.what;
        EXPECT_EQ(stateHash(), before) << m.what << ", restored";
        EXPECT_FALSE(primaryLost()) << m.what << ", restored";
    }
    // No hash shows the pacing, yet it comes back too.
    EXPECT_EQ(lastTickTime, pacing);
}

// The title's end makes the background and the sprite sheet anew, at the
// sizes they had: the buffers saved before serve after it.
TEST_F(SnapshotGame, ASnapshotSavedAgainKeepsItsBuffers) {
    startGame(2);
    Snapshot saved{};
    ASSERT_TRUE(saveSnapshot(saved));
    auto buffers = [&] {
        return std::vector<const uint8_t*>{saved.front.pixels.data(), saved.back.pixels.data(),
                                           saved.background.pixels.data(),
                                           saved.sprites.pixels.data(), saved.title.pixels.data()};
    };
    const std::vector<const uint8_t*> first = buffers();
    const DisplaySurface* titleSprites = spriteSurface;
    Script script;
    script.insert({3, Event{Act::Down, VK_SPACE}});
    for (int slot = 0; slot < 6; ++slot) runSlot(script, slot);
    ASSERT_EQ(gameState, STATE_PLAYING);
    ASSERT_NE(spriteSurface, titleSprites);
    ASSERT_TRUE(saveSnapshot(saved));
    EXPECT_EQ(buffers(), first);
    EXPECT_EQ(saved.front.width * saved.front.height, 640u * 480u);
    EXPECT_EQ(saved.sprites.width * saved.sprites.height, 640u * 254u);
}

TEST_F(SnapshotInPlay, RefusalsChangeNothing) {
    Snapshot saved{};
    ASSERT_TRUE(saveSnapshot(saved));
    const uint64_t before = stateHash();

    // Without the game's variables there is nothing to put back, even over
    // surfaces of the sizes kept.
    Snapshot noGame = saved;
    noGame.game.clear();
    tanks[0].x += 4;
    const uint64_t moved = stateHash();
    EXPECT_FALSE(restoreSnapshot(noGame));
    EXPECT_EQ(stateHash(), moved);

    // Surfaces of other sizes than those saved: nothing is put back.
    Snapshot narrower = saved;
    narrower.title.width = 320;
    EXPECT_FALSE(restoreSnapshot(narrower));
    EXPECT_EQ(stateHash(), moved);
    ASSERT_TRUE(restoreSnapshot(saved));
    EXPECT_EQ(stateHash(), before);

    // A lost display with no way to lose it again can be neither read nor
    // put back, and stays lost.
    loseDisplaySurfaces = nullptr;
    loseAllSurfaces();
    Snapshot whileLost{};
    EXPECT_FALSE(saveSnapshot(whileLost));
    EXPECT_TRUE(primaryLost());
    loseDisplaySurfaces = loseAllSurfaces;
    ASSERT_TRUE(saveSnapshot(whileLost));
    EXPECT_TRUE(primaryLost());
    loseDisplaySurfaces = nullptr;
    EXPECT_FALSE(restoreSnapshot(whileLost));
}

// ---- the documented layout ----

class StateHashLayout : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startDisplay();
        testing_support::resetGameRecords();
    }
    void TearDown() override {
        testing_support::stopDisplay();
        loseDisplaySurfaces = nullptr;
    }
};

// A state with every field set to a value of its own, hashed here and by the
// reference implementation in docs/STATE-HASH.md, which gave the literals.
TEST_F(StateHashLayout, AKnownStateGivesTheHashTheDocumentedBytesGive) {
    gameState = STATE_GAME_OVER;
    frameCounter = 123456;
    gameOverTicks = -7;
    winner = 1;
    inputMask = 0x2A5;
    keyIsDown = 1;
    appActive = 1;
    soundEnabled = 0;
    stereoSwap = 1;
    tanks[0] = Tank{1, 33, 4, 12, 1, 0, 1, 3};
    tanks[1] = Tank{601, 441, 12, 5, 5, 2, 0, 20};
    shells[2] = Shell{100, 200, -6, 3, 1, 77};
    shells[5] = Shell{-1, -2, 6, -6, 0, 0};  // free: counts as zeros
    bonus = Bonus{19, 13, 0};                 // no item: the cell counts as zero
    smokePuffs[0] = SmokePuff{300, 40};
    smokePuffs[1] = SmokePuff{55, 0};  // free: its x counts as zero
    for (int c = 0; c < MAZE_COLUMNS; ++c)
        for (int r = 0; r < MAZE_ROWS; ++r) mazeGrid[c][r] = (c * 3 + r) % 5 == 0 ? 1 : 0;
    randomState = 0xDEADBEEF;
    mazesBuilt = 3;
    currentWallKind = 11;
    currentFloorKind = 2;
    wavePhase = 249;
    spinPhase = 999;
    for (int i = 0; i < 33; ++i)
        cycleEntries[i] = PALETTEENTRY{static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i),
                                       static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i & 1)};
    cycleEntries[32] = PALETTEENTRY{9, 9, 9, 9};  // never read: not counted
    DDSURFACEDESC desc{};
    desc.dwSize = DDSURFACEDESC_SIZE;
    ASSERT_EQ(primarySurface->Lock(nullptr, &desc, 0, nullptr), DD_OK);
    auto* pixels = static_cast<uint8_t*>(desc.lpSurface);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) pixels[y * desc.lPitch + x] = static_cast<uint8_t>(x * 7 + y * 13);
    primarySurface->Unlock(pixels);

    EXPECT_EQ(stateHashText(stateHash()), "03c1ffaf0863994b");

    loseDisplaySurfaces = loseAllSurfaces;
    loseAllSurfaces();
    EXPECT_EQ(stateHashText(stateHash()), "46c3820ddea57a98");
    EXPECT_TRUE(primaryLost());
}

TEST(StateHashText, SixteenLowercaseHexDigits) {
    EXPECT_EQ(stateHashText(0), "0000000000000000");
    EXPECT_EQ(stateHashText(0x0123456789ABCDEFull), "0123456789abcdef");
    EXPECT_EQ(stateHashText(~0ull), "ffffffffffffffff");
}

}  // namespace
