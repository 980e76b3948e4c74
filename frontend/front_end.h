// What the game is around its own frames: the menus over the picture, the
// pause, the score and who is who. It stands in front of a run's drivers
// (drivers/assemble.h) and reaches the game only as the game's own keys,
// posted as the backend posts them and recorded with them: a menu's keys
// never reach the game; choosing a way to play hands the game a key that
// ends its title; New match is F1; Quit is the game's own Esc, so the
// program ends as it always did and the demo is whole.
//
// Pausing holds the game in a look for messages, so no slot passes: the
// demo has no gap and no slot more. Online the shared game goes on under
// the menu.
//
// The score is counted from the game's records when a match ends, so a
// demo played back counts alike; everything this draws is over the
// picture, never in the game's frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "computer/computer.h"
#include "frontend/menu.h"
#include "platform/soft/driver.h"
#include "platform/soft/slot_boundary.h"

namespace frontend {

// A demo the Watch menu offers.
struct DemoChoice {
    std::string path;
    std::string label;  // its date
    std::string note;   // its length, cut short or not
};

// What the program around the front end does for it.
struct FrontEndHooks {
    // Opens the controls screen over the picture; whether it is open still.
    std::function<void()> openControls;
    std::function<bool()> controlsOpen;
    // The recorded runs, newest first.
    std::function<std::vector<DemoChoice>()> listDemos;
    // Addresses joined before, the latest first, and one joined now.
    std::function<std::vector<std::string>()> recentHosts;
    std::function<void(const std::string&)> rememberHost;
    // Runs the program again with these options once this run has ended
    // (the game is handed its Esc); null where it cannot be (then the
    // items that need it are left out).
    std::function<void(std::vector<std::string>)> relaunch;
    // This machine's settings, each applied at once and kept (null for
    // none): the volume, 0 to 100; the picture's scaling (0 whole factors
    // where it fits twice, else fit; 1 whole factors; 2 the largest that
    // fits); full screen or a window.
    std::function<void(int)> setVolume;
    int volume = 100;
    std::function<void(int)> setScaling;
    int scaling = 0;
    std::function<void(bool)> setFullscreen;
    bool fullscreen = true;
    // Full screen or not as it is now (Alt+Enter changes it too); null for
    // `fullscreen` above.
    std::function<bool()> fullscreenNow;
    // Watching a demo: its pause, its start again, its end, and whether
    // it has played to its end.
    std::function<bool()> playbackPaused;
    std::function<void()> togglePlaybackPause;
    std::function<void()> restartPlayback;
    std::function<void()> quitPlayback;
    std::function<bool()> playbackAtEnd;
    // The key bound to a player's action (player 0 or 1, action as
    // controls/bindings.h numbers them) where it is not the one the title's
    // key help shows; empty where it is.
    std::function<std::string(int player, int action)> reboundKey;
    // The pad a player (0 or 1) has, by its name; empty for none.
    std::function<std::string(int player)> padOf;
    // A match against the computer was chosen in the menu: `you` (1 or 2)
    // is the player at the keys (the web page's touch pad plays that tank).
    std::function<void(int you)> againstComputer;
    // The watch was started from the menu: its menu can go back there.
    bool backToMenu = false;
    // Whether Host and Join are offered (a web page has no network).
    bool online = true;
    // The watching menu's help line, where the keys of the watch are not
    // the desktop playback's; empty for those.
    std::string watchingHelp;
};

// The words of a level, "easy", "normal" or "hard".
const char* levelWord(int level);

class FrontEnd : public plat::Driver {
public:
    enum class Run { local, watching, online };

    // In front of `inner` (null for none), which must outlive this.
    FrontEnd(plat::Driver* inner, Run run, FrontEndHooks hooks);

    // The title menu is shown on the title (a run started with no way to
    // play named).
    void showTitleMenu();
    // No menus at all: Esc is the game's, as it always was.
    void withoutMenus() { menus_ = false; }
    // The computers of this run (from the command line, or the menu), for
    // the labels; `seed` is the one the game seeds from, for starting them.
    void setComputers(const std::vector<computer::Seat>& seats) { computers_ = seats; }
    void setSeed(uint32_t seed) { seed_ = seed; }
    // Online: the player this machine plays, 1 or 2.
    void setLocalPlayer(int player) { localPlayer_ = player; }

    // "won A B": the matches each player won, for the end of the demo.
    std::string result() const;
    // Matches won since the program started, by player.
    int wins(int player) const { return wins_[player & 1]; }
    bool paused() const { return pausing_; }
    bool menuOpen() const { return page_ != Page::none; }
    const Menu& menu() const { return menu_; }

    // plat::Driver
    bool look(bool wait, Backend& backend) override;
    bool backendKey(uint32_t virtualKey, bool down, bool repeat) override;
    bool backendMenuOpen() const override { return page_ != Page::none && page_ != Page::controls; }
    bool backendClick(uint32_t x, uint32_t y) override;
    bool backendMessage(plat::UINT message, plat::WPARAM wParam) override;
    void backendPosted(plat::UINT message, plat::WPARAM wParam) override;
    bool backendLosesSurfaces() override { return inner_ == nullptr || inner_->backendLosesSurfaces(); }
    void backendLostSurfaces() override {
        if (inner_) inner_->backendLostSurfaces();
    }
    uint32_t clock(uint32_t backendMilliseconds) override {
        return inner_ != nullptr ? inner_->clock(backendMilliseconds) : backendMilliseconds;
    }
    bool idle() override { return inner_ != nullptr && inner_->idle(); }
    bool fast() const override { return inner_ != nullptr && inner_->fast(); }
    std::string overlay() const override { return inner_ != nullptr ? inner_->overlay() : std::string(); }
    plat::Overlay scene() const override;

private:
    enum class Page { none, title, level, join, demos, pause, online, watching, controls, settings };

    void open(Page page);
    void close();
    void take(int id);
    void back();
    // Hands the game one of its keys as the backend would; a press (a tap
    // of it: its release goes at the next slot).
    void tap(uint32_t virtualKey);
    void post(plat::UINT message, uint32_t virtualKey);
    void startPlaying();
    void quit();
    void watchGame(uint32_t now);
    std::string label(int player) const;
    void hold(Backend& backend);
    // The menu's panel as the scene draws it.
    plat::OverlayText menuText() const;
    bool hasSettings() const;
    // A key or click of the menu's, a setting it changed applied and kept.
    void menuKey(MenuKey key);
    void applySetting(const MenuItem& item);
    // The controls screen was left: the menu it was opened from again.
    void backFromControls();

    plat::Driver* inner_;
    Run run_;
    FrontEndHooks hooks_;
    Menu menu_;
    Page page_ = Page::none;
    Page beforeControls_ = Page::none;
    Page beforeSettings_ = Page::none;
    size_t chosenBeforeControls_ = 0;
    bool titleMenu_ = false;
    bool menus_ = true;
    bool pausing_ = false;
    bool wasPaused_ = false;  // the playback was paused before its menu opened
    bool active_ = true;
    bool soundHeld_ = false;
    std::vector<computer::Seat> computers_;
    uint32_t seed_ = 0;
    int localPlayer_ = 0;

    plat::SlotBoundary boundary_;
    std::vector<uint32_t> releases_;  // keys tapped, released at the next slot
    bool ending_ = false;             // the game was handed its Esc
    uint64_t posts_ = 0;              // keys this handed the game

    int wins_[2] = {0, 0};
    uint8_t lastState_;
    int32_t lastSound_;
    int32_t lastStereo_;
    std::string note_;
    uint32_t noteUntil_ = 0;
    uint32_t now_ = 0;
};

}  // namespace frontend
