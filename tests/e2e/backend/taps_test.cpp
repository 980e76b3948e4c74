// A key pressed and let go within one slot (a quick tap) reaches the game
// as a press in that slot and its release in the next: the backend on SDL's
// dummy video driver, and the whole game on it, recorded and replayed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "drivers/assemble.h"
#include "drivers/recorder.h"
#include "app/startup.h"
#include "game/records.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "sdl_fixture.h"
#include "support/game_fixture.h"
#include "support/game_records.h"
#include "support/scratch_folder.h"

namespace {

using namespace plat;
using testing_support::Message;
using testing_support::SdlBackendTest;

using Slots = std::vector<std::vector<Message>>;

// Each messages() call is a slot: its last look finds nothing (a tick would
// follow), so the next call's first look begins a new one.
class SdlTaps : public SdlBackendTest {
protected:
    // The events of each slot pushed before its looks, and what the game got.
    Slots play(const std::vector<std::vector<SDL_Event>>& slots) {
        Slots got;
        for (const auto& events : slots) {
            for (const SDL_Event& event : events) push(event);
            got.push_back(messages());
        }
        return got;
    }
    static SDL_Event down(SDL_Keycode sym, SDL_Scancode scancode, Uint8 repeat = 0) {
        return key(SDL_KEYDOWN, sym, scancode, KMOD_NONE, repeat);
    }
    static SDL_Event up(SDL_Keycode sym, SDL_Scancode scancode) {
        return key(SDL_KEYUP, sym, scancode);
    }
};

TEST_F(SdlTaps, AReleaseInThePressesSlotGoesAtTheStartOfTheNext) {
    const SDL_Event gDown = down(SDLK_g, SDL_SCANCODE_G), gUp = up(SDLK_g, SDL_SCANCODE_G);
    const SDL_Event gRepeat = down(SDLK_g, SDL_SCANCODE_G, 1);
    const SDL_Event rDown = down(SDLK_r, SDL_SCANCODE_R), rUp = up(SDLK_r, SDL_SCANCODE_R);
    const SDL_Event f10Down = down(SDLK_F10, SDL_SCANCODE_F10), f10Up = up(SDLK_F10, SDL_SCANCODE_F10);
    const Message G_DOWN{WM_KEYDOWN, 'G'}, G_UP{WM_KEYUP, 'G'};
    const Message R_DOWN{WM_KEYDOWN, 'R'}, R_UP{WM_KEYUP, 'R'};
    const struct {
        const char* what;
        std::vector<std::vector<SDL_Event>> slots;
        Slots expected;
    } cases[] = {
        {"a tap", {{gDown, gUp}, {}, {}}, {{G_DOWN}, {G_UP}, {}}},
        {"a key held over slots is as ever", {{gDown}, {gRepeat}, {gRepeat, gUp}, {}},
         {{G_DOWN}, {G_DOWN}, {G_DOWN, G_UP}, {}}},
        {"the held release comes before the next slot's own messages",
         {{gDown, gUp}, {rDown, gDown}, {rUp}, {gUp}},
         {{G_DOWN}, {G_UP, R_DOWN, G_DOWN}, {R_UP}, {G_UP}}},
        {"two taps of one key: each press waits for the release before it",
         {{gDown, gUp, gDown, gUp}, {}, {}, {}},
         {{G_DOWN}, {G_UP, G_DOWN}, {G_UP}, {}}},
        {"another key's messages are not held behind a tap",
         {{gDown, gUp, rDown}, {rUp}, {}}, {{G_DOWN, R_DOWN}, {G_UP, R_UP}, {}}},
        {"a system key alike", {{f10Down, f10Up}, {}},
         {{{WM_SYSKEYDOWN, VK_F10}}, {{WM_SYSKEYUP, VK_F10}}}},
    };
    for (const auto& c : cases) {
        start(false);
        EXPECT_EQ(play(c.slots), c.expected) << c.what;
        stop();
    }
}

// A wait that begins a slot ends with the releases held for it: the game,
// inactive, must not wait on for a message that is already due.
TEST_F(SdlTaps, AWaitEndsWithTheHeldRelease) {
    start(false);
    push(key(SDL_KEYDOWN, SDLK_g, SDL_SCANCODE_G));
    push(key(SDL_KEYUP, SDLK_g, SDL_SCANCODE_G));
    EXPECT_EQ(messages(), (std::vector<Message>{{WM_KEYDOWN, 'G'}}));
    MSG msg{};
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ((Message{msg.message, msg.wParam}), (Message{WM_KEYUP, 'G'}));
    EXPECT_EQ(static_cast<uint32_t>(msg.lParam), 1u | 1u << 30 | 1u << 31) << "a release's data";
}

// A driver that holds the game inside its look (a paused playback, pumping
// the backend's events) gets each key as it comes, and what was held as the
// hold begins: no tick comes while it holds, and no look that would end the
// slot.
TEST_F(SdlTaps, ADriverHoldingTheGameGetsEveryKeyAtOnce) {
    struct Holder : Driver {
        bool look(bool, Backend& backend) override {
            if (++looks != 2) return false;
            for (SDL_Event event : during) SDL_PushEvent(&event);
            backend.pump(1);
            got.push_back({0, 0});  // the hold ends
            return false;
        }
        bool backendMessage(UINT message, WPARAM wParam) override {
            got.push_back({message, wParam});
            return false;  // the playback's keys steer it and never reach the game
        }
        int looks = 0;
        std::vector<SDL_Event> during;
        std::vector<Message> got;
    } holder;
    holder.during = {down(SDLK_RIGHT, SDL_SCANCODE_RIGHT), up(SDLK_RIGHT, SDL_SCANCODE_RIGHT),
                     down(SDLK_RIGHT, SDL_SCANCODE_RIGHT), up(SDLK_RIGHT, SDL_SCANCODE_RIGHT)};
    start(false);
    backend->setDriver(&holder);
    push(down(SDLK_g, SDL_SCANCODE_G));
    push(up(SDLK_g, SDL_SCANCODE_G));
    messages();  // the first look: G's press, its release held
    messages();  // the second holds the game
    backend->setDriver(nullptr);
    EXPECT_EQ(holder.got, (std::vector<Message>{{WM_KEYDOWN, 'G'}, {WM_KEYUP, 'G'},
                                                {WM_KEYDOWN, VK_RIGHT}, {WM_KEYUP, VK_RIGHT},
                                                {WM_KEYDOWN, VK_RIGHT}, {WM_KEYUP, VK_RIGHT},
                                                {0, 0}}));
}

// ---- the whole game on the backend ----

// The desktop as the test plays it: the focus at the first look, a quick
// tap of Space on the title (press and release at one look, as a laptop's
// keyboard sends them), a look at the game a few slots later, and a tap of
// Escape to end. Everything the backend posts is recorded.
class TappingHost : public Driver {
public:
    TappingHost(drivers::Recorder& recorder, uint64_t tapSlot)
        : recorder_(recorder), tapSlot_(tapSlot) {}

    bool look(bool wait, Backend&) override {
        recorder_.look(wait);
        const uint64_t slot = recorder_.slot();
        if (!focused_) {
            focused_ = true;
            push(window(SDL_WINDOWEVENT_FOCUS_GAINED));
        } else if (slot == tapSlot_ && !tapped_) {
            tapped_ = true;
            stateBefore = gameState;
            tap(SDLK_SPACE, SDL_SCANCODE_SPACE);
        } else if (slot == tapSlot_ + 3 && !looked_) {
            looked_ = true;
            stateAfter = gameState;
            tap(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
        }
        return false;
    }
    void backendPosted(UINT message, WPARAM wParam) override {
        recorder_.backendPosted(message, wParam);
    }
    void backendLostSurfaces() override { recorder_.backendLostSurfaces(); }

    uint8_t stateBefore = 0xFF;
    uint8_t stateAfter = 0xFF;

private:
    static void push(SDL_Event event) { SDL_PushEvent(&event); }
    static SDL_Event window(Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        return event;
    }
    static void tap(SDL_Keycode sym, SDL_Scancode scancode) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event event{};
            event.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = sym;
            event.key.keysym.scancode = scancode;
            push(event);
        }
    }

    drivers::Recorder& recorder_;
    const uint64_t tapSlot_;
    bool focused_ = false;
    bool tapped_ = false;
    bool looked_ = false;
};

std::vector<std::string> eventLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#' && line.find(" check ") == std::string::npos)
            lines.push_back(line);
    return lines;
}

TEST(SdlTappedGame, ATapLeavesTheTitleAndItsDemoPlaysAgainInStep) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("GRINDLOR_WINDOWED", "1", 1);
    testing_support::resetGameRecords();
    testing_support::ScratchFolder folder("grindlor-tapped-game");
    const std::string path = folder.file("tapped.demo");
    constexpr uint32_t seed = 7;
    constexpr uint64_t tapSlot = 20;

    auto backend = std::make_unique<sdl::SdlBackend>();
    setBackend(backend.get());
    backend->useControls(controls::defaultBindings(), "");
    backend->fixCalendar(seed);
    drivers::Recorder recorder;
    ASSERT_TRUE(recorder.start(path, seed)) << recorder.message();
    TappingHost host(recorder, tapSlot);
    int exitCode = -1;
    {
        const drivers::Assembly assembly(*backend, host);
        exitCode = winMain(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL);
    }
    backend->shutdown();
    ASSERT_TRUE(recorder.finish()) << recorder.message();
    setBackend(nullptr);
    unsetenv("GRINDLOR_WINDOWED");

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(host.stateBefore, STATE_TITLE);
    EXPECT_EQ(host.stateAfter, STATE_PLAYING) << "the tap left the title";
    const std::string text = testing_support::readText(path);
    const std::string tap = std::to_string(tapSlot);
    const std::string next = std::to_string(tapSlot + 1);
    const std::string last = std::to_string(tapSlot + 3);
    EXPECT_EQ(eventLines(text), (std::vector<std::string>{"0 activate", tap + " down SPACE",
                                                          next + " up SPACE", last + " down ESCAPE"}))
        << text;
    const auto replayed = testing_support::runReplay("--input " + path + "");
    EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_EQ(replayed.err, "");
}

}  // namespace
