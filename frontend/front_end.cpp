/*
 * Lays menus, scores and notes over the running game, and stands between the backend and the
 * driver behind it (`inner_`, which may be null). Keys and clicks become menu keys in menuKey(),
 * whose result take() turns into a page change, a call of a hook, or a key posted to the game.
 * Each look() runs the inner driver first, then posts due key releases, holds the game while
 * `pausing_` is set, and compares the game's globals with those of the look before. scene() draws
 * from that state and changes nothing. Messages made here go out through post(), so the inner
 * driver sees them as it does the backend's.
 */
#include "frontend/front_end.h"

#include <algorithm>

#include "app/startup.h"
#include "desktop/printable.h"
#include "frontend/recent_hosts.h"
#include "frontend/title_caps.h"
#include "game/records.h"
#include "platform/window.h"
#include "render/atlas.h"
#include "render/gameover.h"

namespace frontend {
namespace {

// The menus' items.
enum Item {
    // Ids are what take() switches on, so they must differ among all pages. The two open ranges
    // below are told apart by size alone.
    TWO_PLAYERS = 1,
    AGAINST_COMPUTER,
    HOST,
    JOIN,
    WATCH,
    CONTROLS,
    QUIT,
    RESUME,
    NEW_MATCH,
    RESTART,
    VOLUME,
    SCALING,
    FULLSCREEN,
    SETTINGS,
    EASY,
    NORMAL,
    HARD,
    COLOUR,
    ADDRESS,
    BACK_ITEM,
    TO_MENU,
    // The join page adds at most five of these, 100 to 104, which leaves them well clear of DEMO.
    RECENT = 100,  // and on, one a recent address
    DEMO = 1000,   // and on, one a demo
};

// The key that ends the title: any key does; this one does nothing else.
constexpr uint32_t TITLE_KEY = plat::VK_SPACE;
// How long a note (F2, F3) stays, milliseconds.
constexpr uint32_t NOTE_MILLISECONDS = 2000;
// Where the menus' panel sits on the title: below the key help, between
// the two effects.
constexpr uint32_t TITLE_MENU_TOP = 286;
// The status strip: the labels over the players' names, the score
// between the two health bars.
constexpr uint32_t NAME_CENTRE[2] = {84, 404};
constexpr uint32_t STRIP_TOP = 6;
constexpr uint32_t SCORE_CENTRE = 327;  // past player 1's last shell, before player 2's name
// On the title, above the key help's two headings.
constexpr uint32_t TITLE_NAME_CENTRE[2] = {100, 305};
constexpr uint32_t TITLE_NAME_TOP = 116;
// Under the key help, above the menu: the pad a player has.
constexpr uint32_t PAD_NOTE_TOP = 263;
// Under the banner, once it has settled, below the game's prompt.
constexpr uint32_t BANNER_SCORE_TOP = 296;

constexpr size_t ADDRESS_ROOM = 64;
// The game's frame, which the menus are laid out over.
constexpr uint32_t FRAME_WIDTH = 640;
// Clicks are tested against a box worked out for this frame size, so it has to agree with the one
// the menu is drawn over.
constexpr uint32_t FRAME_HEIGHT = 480;
// Backspace's virtual-key code: the game itself has no use for it.
constexpr uint32_t KEY_BACKSPACE = 0x08;

MenuItem item(std::string label, int id) {
    MenuItem item;
    item.label = std::move(label);
    item.id = id;
    return item;
}

// A key of the keyboard as a menu's key; false for none.
bool keyOfMenu(uint32_t virtualKey, MenuKey& key) {
    // `key` is written only when the result is true; on false it keeps whatever it held, so a
    // caller must test the result before using it.
    switch (virtualKey) {
        case plat::VK_UP: key = MenuKey::up; return true;
        case plat::VK_DOWN: key = MenuKey::down; return true;
        case plat::VK_LEFT: key = MenuKey::left; return true;
        case plat::VK_RIGHT: key = MenuKey::right; return true;
        case plat::VK_RETURN: key = MenuKey::accept; return true;
        case plat::VK_ESCAPE: key = MenuKey::back; return true;
        case KEY_BACKSPACE: key = MenuKey::erase; return true;
        default: return false;
    }
}

// What a key types into an address; 0 for nothing.
char typed(uint32_t virtualKey) {
    // Digits and letters have virtual-key codes equal to their ASCII digits and capitals, so a
    // digit passes unchanged and a letter is only lowered: 0x41 gives 'a'.
    if (virtualKey >= '0' && virtualKey <= '9') return static_cast<char>(virtualKey);
    if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<char>(virtualKey - 'A' + 'a');
    // The number pad's digits run from 0x60 to 0x69: 0x63 gives '3'.
    if (virtualKey >= 0x60 && virtualKey <= 0x69) return static_cast<char>('0' + virtualKey - 0x60);
    switch (virtualKey) {
        case 0xBE: case 0x6E: return '.';  // the full stop, the pad's
        case 0xBD: case 0x6D: return '-';
        case 0xBA: return ':';  // the key of ; and :
        default: return 0;
    }
}

// Letters enough to cover a player's name in the status strip.
constexpr size_t NAME_LETTERS = 14;
// The game's "PRESS F1" prompt under the banner: drawn from x 212, as wide
// as its sprite; the box over it takes letters enough to hide it whole.
constexpr uint32_t PROMPT_LEFT = 212;
constexpr uint32_t PROMPT_WIDTH = static_cast<uint32_t>(SPR_PROMPT.right - SPR_PROMPT.left);
constexpr uint32_t PROMPT_CENTRE = PROMPT_LEFT + PROMPT_WIDTH / 2;
// Rounded up, so that the letters are never narrower than the sprite: were the prompt 100 wide and
// a cell 8, it would be 13 letters, 104 wide.
constexpr size_t PROMPT_LETTERS = (PROMPT_WIDTH + plat::OVERLAY_CELL_WIDTH - 1) / plat::OVERLAY_CELL_WIDTH;

// `text` centred in `letters` letters; empty stays empty.
std::string padded(const std::string& text, size_t letters) {
    // A text that fills the room or exceeds it is returned uncut, which also keeps the unsigned
    // subtraction below from wrapping.
    if (text.empty() || text.size() >= letters) return text;
    // An odd space left over goes to the right: "YOU" in 14 letters gets 5 before and 6 after.
    const size_t before = (letters - text.size()) / 2;
    return std::string(before, ' ') + text + std::string(letters - text.size() - before, ' ');
}

std::string scoreText(int a, int b) { return std::to_string(a) + " : " + std::to_string(b); }

}  // namespace

// A level that is neither easy nor hard reads as "normal", so the result is never null.
const char* levelWord(int level) {
    switch (level) {
        case computer::LEVEL_EASY: return "easy";
        case computer::LEVEL_HARD: return "hard";
        default: return "normal";
    }
}

// The last seen state, sound and stereo start from the game's present values, so that the first
// look does not take them for changes and show a note or count a win.
FrontEnd::FrontEnd(plat::Driver* inner, Run run, FrontEndHooks hooks)
    : inner_(inner), run_(run), hooks_(std::move(hooks)), lastState_(gameState),
      lastSound_(soundEnabled), lastStereo_(stereoSwap) {}

// The flag is kept even when the game is not on its title yet: Esc there later opens the title
// menu again instead of the pause page.
void FrontEnd::showTitleMenu() {
    if (!menus_) return;
    titleMenu_ = true;
    if (gameState == STATE_TITLE) open(Page::title);
}

// Builds the page's menu afresh, so the item chosen and a text typed on the page before are lost;
// a caller that wants the choice back sets it after this. `pausing_` is not touched, so going from
// the pause page to the settings keeps the game held.
void FrontEnd::open(Page page) {
    page_ = page;
    std::vector<MenuItem> items;
    std::string title;
    std::string help = "Up Down choose   Enter takes   Esc goes back";
    switch (page) {
        case Page::none: menu_ = Menu(); return;
        case Page::controls: return;  // the controls screen is its own
        case Page::title:
            title = "GRINDLOR";
            items.push_back(item("Two players", TWO_PLAYERS));
            items.push_back(item("Against the computer", AGAINST_COMPUTER));
            // Hosting, joining and demos are all started by handing arguments to `relaunch`, so
            // none is offered without it.
            if (hooks_.relaunch) {
                if (hooks_.online) {
                    items.push_back(item("Host an online game", HOST));
                    items.push_back(item("Join an online game", JOIN));
                }
                if (hooks_.listDemos) items.push_back(item("Watch a demo", WATCH));
            }
            if (hooks_.openControls) items.push_back(item("Controls", CONTROLS));
            if (hasSettings()) items.push_back(item("Settings", SETTINGS));
            items.push_back(item("Quit", QUIT));
            help = "Up Down choose   Enter takes";
            break;
        case Page::level: {
            title = "Against the computer";
            items.push_back(item("Easy", EASY));
            items.push_back(item("Normal", NORMAL));
            items.push_back(item("Hard", HARD));
            MenuItem colour = item("You play", COLOUR);
            // The order counts: take() reads choice 0 as player 1, the yellow tank, and choice 1
            // as player 2.
            colour.choices = {"yellow", "red"};
            items.push_back(colour);
            items.push_back(item("Back", BACK_ITEM));
            help = "Enter on a level starts   Left Right: your colour";
            menu_ = Menu(title, std::move(items), help);
            // An index, not an id: the second item. It can only be set once the menu is built,
            // which is why this page does not leave by the common end below.
            menu_.choose(1);  // normal
            return;
        }
        case Page::join: {
            title = "Join an online game";
            MenuItem address = item("Address", ADDRESS);
            address.field = true;
            address.room = ADDRESS_ROOM;
            std::vector<std::string> recent = hooks_.recentHosts ? hooks_.recentHosts() : std::vector<std::string>{};
            // The latest address stands in the field already, so joining the same host again needs
            // no typing.
            if (!recent.empty()) address.text = recent.front();
            items.push_back(address);
            for (size_t i = 0; i < recent.size() && i < 5; ++i)
                items.push_back(item(recent[i], RECENT + static_cast<int>(i)));
            items.push_back(item("Back", BACK_ITEM));
            help = "type HOST or HOST:PORT   Enter joins   Esc goes back";
            break;
        }
        case Page::demos: {
            title = "Watch a demo";
            const std::vector<DemoChoice> demos = hooks_.listDemos ? hooks_.listDemos() : std::vector<DemoChoice>{};
            for (size_t i = 0; i < demos.size(); ++i) {
                // The id carries the index, so two demos with the same label are still told apart;
                // the path travels in `text`, where take() finds it.
                MenuItem demo = item(demos[i].label, DEMO + static_cast<int>(i));
                demo.note = demos[i].note;
                demo.text = demos[i].path;
                items.push_back(demo);
            }
            if (demos.empty()) title += ": none recorded yet";
            items.push_back(item("Back", BACK_ITEM));
            break;
        }
        case Page::pause:
            title = "paused";
            items.push_back(item("Resume", RESUME));
            items.push_back(item("New match", NEW_MATCH));
            if (hooks_.openControls) items.push_back(item("Controls", CONTROLS));
            if (hasSettings()) items.push_back(item("Settings", SETTINGS));
            items.push_back(item("Quit", QUIT));
            help = "Esc resumes";
            break;
        case Page::settings: {
            title = "Settings of this machine";
            if (hooks_.setVolume) {
                MenuItem volume = item("Volume", VOLUME);
                // Eleven steps, 0% to 100%, so that an index times ten is the volume;
                // applySetting() relies on it.
                for (int v = 0; v <= 100; v += 10) volume.choices.push_back(std::to_string(v) + "%");
                // Rounded down to a step: a volume of 37 shows as 30%, while `hooks_.volume` stays
                // 37 until the item itself is changed.
                volume.choice = static_cast<size_t>(std::clamp(hooks_.volume, 0, 100) / 10);
                items.push_back(volume);
            }
            if (hooks_.setScaling) {
                MenuItem scaling = item("Picture", SCALING);
                scaling.choices = {"whole factors where they fit", "whole factors", "as large as fits"};
                // The clamp keeps the index within the three choices, whatever number was handed
                // in.
                scaling.choice = static_cast<size_t>(std::clamp(hooks_.scaling, 0, 2));
                items.push_back(scaling);
            }
            if (hooks_.setFullscreen) {
                MenuItem fullscreen = item("Full screen", FULLSCREEN);
                fullscreen.choices = {"yes", "no, a window"};
                // Asked anew each time the page opens, so the item shows the window as it is now
                // and not as it was last set here.
                if (hooks_.fullscreenNow) hooks_.fullscreen = hooks_.fullscreenNow();
                // Index 0 is "yes", so the index runs opposite to the flag; applySetting() turns
                // it back.
                fullscreen.choice = hooks_.fullscreen ? 0 : 1;
                items.push_back(fullscreen);
            }
            items.push_back(item("Back", BACK_ITEM));
            help = "Left Right change   Esc goes back";
            break;
        }
        case Page::online:
            title = "online: the game goes on while this is open";
            items.push_back(item("Resume", RESUME));
            items.push_back(item("Quit", QUIT));
            help = "Esc resumes";
            break;
        case Page::watching:
            title = "watching a demo";
            items.push_back(item("Resume", RESUME));
            items.push_back(item("Restart", RESTART));
            // take() calls `relaunch` for this item without testing it, so the item must not be
            // offered without that hook.
            if (hooks_.backToMenu && hooks_.relaunch) items.push_back(item("Back to the menu", TO_MENU));
            items.push_back(item("Quit", QUIT));
            help = hooks_.watchingHelp.empty()
                       ? "Space pause   Left Right 5 s   Up Down speed   Home start   Esc menu"
                       : hooks_.watchingHelp;
            break;
    }
    // Only the pages that break out of the switch arrive here; the empty page, the controls and
    // the level page have returned.
    menu_ = Menu(title, std::move(items), help);
}

// Clearing `pausing_` is what lets hold() return, so a way out of the pause page has to come
// through here. A demo paused for its menu is not set going by this; back() does that.
void FrontEnd::close() {
    page_ = Page::none;
    menu_ = Menu();
    pausing_ = false;
}

void FrontEnd::post(plat::UINT message, uint32_t virtualKey) {
    // As the backend posts: the drivers behind see it first (a recorder
    // records it), and it goes to the game unless they keep it.
    if (inner_ != nullptr && !inner_->backendMessage(message, virtualKey)) return;
    // A key-down carries a repeat count of 1. A key-up carries the same count with bits 30 and 31
    // set, which mean that the key was down and is now going up.
    const plat::LPARAM data = message == plat::WM_KEYDOWN ? 1 : static_cast<plat::LPARAM>(0xC0000001u);
    // A message that could not be posted is not counted, and neither the boundary nor the inner
    // driver hears of it.
    if (plat::PostMessageA(mainWindow, message, virtualKey, data) == 0) return;
    // look() compares this count before and after hold() to learn whether a menu posted something
    // meanwhile.
    ++posts_;
    boundary_.posted();
    if (inner_ != nullptr) inner_->backendPosted(message, virtualKey);
}

// Only the press goes out now; look() posts the release at a later slot boundary, so the game does
// not get both at once.
void FrontEnd::tap(uint32_t virtualKey) {
    post(plat::WM_KEYDOWN, virtualKey);
    releases_.push_back(virtualKey);
}

// Away from the title this only closes the menu, since a tapped key would then go into the match.
void FrontEnd::startPlaying() {
    close();
    if (gameState == STATE_TITLE) tap(TITLE_KEY);
}

// With `ending_` set, backendKey() and backendClick() take nothing more and hold() stops waiting.
// A demo is ended by its hook; the other runs get the game's own Esc.
void FrontEnd::quit() {
    close();
    ending_ = true;
    if (run_ == Run::watching) {
        if (hooks_.quitPlayback) hooks_.quitPlayback();
        return;
    }
    // Posted straight to the game: an Esc that came in through backendKey() would open a menu
    // instead.
    post(plat::WM_KEYDOWN, plat::VK_ESCAPE);
}

void FrontEnd::back() {
    switch (page_) {
        // There is no page behind the title menu, so Esc only moves to Quit, which is always its
        // last item, and leaves the player to confirm it with Enter.
        case Page::title: menu_.choose(menu_.items().size() - 1); break;  // Quit
        case Page::level:
        case Page::join:
        case Page::demos: open(Page::title); break;
        case Page::settings: {
            open(beforeSettings_);
            // The Settings item chosen again.
            for (size_t i = 0; i < menu_.items().size(); ++i)
                if (menu_.items()[i].id == SETTINGS) menu_.choose(i);
            break;
        }
        case Page::pause:
        case Page::online: close(); break;
        case Page::watching:
            close();
            // A demo that was already paused before the menu opened stays paused. The present
            // state is asked first because the hook is a toggle: on a demo already running it
            // would pause it.
            if (!wasPaused_ && hooks_.playbackPaused && hooks_.playbackPaused()) hooks_.togglePlaybackPause();
            break;
        default: close(); break;
    }
}

// Carries out what the menu gave back. The order of the tests matters: a demo's id is also above
// RECENT, so DEMO is tested first, and an id that matches nothing is ignored.
void FrontEnd::take(int id) {
    if (id == Menu::BACK) {
        back();
        return;
    }
    if (id >= DEMO) {
        // Copied out of the item, because quit() closes the menu and its items go with it.
        const std::string path = menu_.item(id).text;
        if (hooks_.relaunch) {
            hooks_.relaunch({"--play", path});
            quit();
        }
        return;
    }
    if (id >= RECENT) {
        const std::string address = menu_.item(id).label;
        if (hooks_.rememberHost) hooks_.rememberHost(address);
        if (hooks_.relaunch) hooks_.relaunch({"--join", address});
        quit();
        return;
    }
    switch (id) {
        case TWO_PLAYERS: startPlaying(); break;
        case AGAINST_COMPUTER: open(Page::level); break;
        case EASY:
        case NORMAL:
        case HARD: {
            const int level = id == EASY ? computer::LEVEL_EASY : id == HARD ? computer::LEVEL_HARD : computer::LEVEL_NORMAL;
            // Yellow makes the player 1 and the computer 3 - 1 = 2; red makes the player 2 and the
            // computer 1.
            const int you = menu_.item(COLOUR).choice == 0 ? 1 : 2;
            computers_ = {{3 - you, level}};
            // Done before startPlaying(), so the computer has its seat before the key that ends
            // the title is posted.
            computer::startComputers(computers_, seed_);
            if (hooks_.againstComputer) hooks_.againstComputer(you);
            startPlaying();
            break;
        }
        case HOST:
            if (hooks_.relaunch) hooks_.relaunch({"--host"});
            quit();
            break;
        case JOIN: open(Page::join); break;
        case ADDRESS: {
            const std::string address = menu_.item(ADDRESS).text;
            // Enter on an empty field does nothing, and the page stays open.
            if (address.empty()) break;
            if (!hostAddressLooksRight(address)) {
                // The page stays open with the text still in the field, so it can be corrected;
                // only the help line changes, cut to a length that fits.
                menu_.setHelp("not a host's address: " + desktop::printable(address, 40));
                break;
            }
            if (hooks_.rememberHost) hooks_.rememberHost(address);
            if (hooks_.relaunch) hooks_.relaunch({"--join", address});
            quit();
            break;
        }
        case WATCH: open(Page::demos); break;
        case SETTINGS:
            // The settings are reached from the title and from the pause page; back() returns to
            // whichever is kept here.
            beforeSettings_ = page_;
            open(Page::settings);
            break;
        case CONTROLS:
            beforeControls_ = page_;
            chosenBeforeControls_ = menu_.chosen();
            // Set directly and not through open(). From here backendKey() leaves the keys to the
            // controls screen until look() or hold() finds it closed. Opened from the pause page,
            // it leaves `pausing_` set, so the game stays held behind it.
            page_ = Page::controls;
            if (hooks_.openControls) hooks_.openControls();
            break;
        case QUIT: quit(); break;
        // Through back() and not close(), so that on the demo page the playback goes on as well.
        case RESUME: back(); break;
        case NEW_MATCH:
            // Closed first, so that hold() lets the game go; F1 then waits in the queue for the
            // game's next look.
            close();
            tap(plat::VK_F1);
            break;
        case RESTART:
            if (hooks_.restartPlayback) hooks_.restartPlayback();
            // Closes the menu and sets the demo going again, if it was running when the menu
            // opened.
            back();
            break;
        case BACK_ITEM: back(); break;
        case TO_MENU:
            hooks_.relaunch({});
            quit();
            break;
        default: break;
    }
}

// True means the key was taken here and is not for the game.
bool FrontEnd::backendKey(uint32_t virtualKey, bool down, bool repeat) {
    if (ending_ || !menus_) return false;
    if (page_ == Page::controls) return false;  // the controls screen has them
    if (page_ == Page::none) {
        // Esc opens the menu of the run; every other key is the game's.
        if (virtualKey != plat::VK_ESCAPE || !down) return false;
        // A repeat is taken but opens nothing: otherwise an Esc still held after closing a menu
        // would open it again.
        if (repeat) return true;
        switch (run_) {
            case Run::local:
                // Without showTitleMenu() having been called, Esc on the title opens the pause
                // page like anywhere else.
                if (gameState == STATE_TITLE && titleMenu_) open(Page::title);
                else {
                    open(Page::pause);
                    // The hold itself starts in the next look(). The online page does not set
                    // this, as the match goes on behind it.
                    pausing_ = true;
                }
                break;
            case Run::online: open(Page::online); break;
            case Run::watching:
                // Kept before the toggle below, since afterwards the demo is paused either way and
                // back() could not tell which it was.
                wasPaused_ = hooks_.playbackPaused && hooks_.playbackPaused();
                if (!wasPaused_ && hooks_.togglePlaybackPause) hooks_.togglePlaybackPause();
                open(Page::watching);
                break;
        }
        return true;
    }
    // A menu is open: every key is its.
    if (!down) return true;
    MenuKey key;
    // Menu keys are tried first; what remains may be a letter for the menu. A key that is neither
    // is still taken, so nothing reaches the game behind an open menu.
    if (keyOfMenu(virtualKey, key)) {
        menuKey(key);
    } else if (const char letter = typed(virtualKey); letter != 0) {
        menu_.type(letter);
    }
    return true;
}

bool FrontEnd::backendMessage(plat::UINT message, plat::WPARAM wParam) {
    // Only noted here: the message still goes on to the inner driver, whose answer is returned;
    // without one the answer is true, which lets the message through.
    if (message == plat::WM_ACTIVATEAPP) active_ = wParam != 0;
    return inner_ == nullptr || inner_->backendMessage(message, wParam);
}

void FrontEnd::backendPosted(plat::UINT message, plat::WPARAM wParam) {
    boundary_.posted();
    if (inner_ != nullptr) inner_->backendPosted(message, wParam);
}

// Without one of these hooks the settings page would hold nothing but Back, so it is not offered.
bool FrontEnd::hasSettings() const {
    return hooks_.setVolume || hooks_.setScaling || hooks_.setFullscreen;
}

void FrontEnd::menuKey(MenuKey key) {
    const size_t chosen = menu_.chosen();
    // Read before the key is handled, to compare with the same item afterwards; an empty menu has
    // no item to read.
    const size_t before = menu_.empty() ? 0 : menu_.items()[chosen].choice;
    const int taken = menu_.key(key);
    // Only the setting the key changed: the others stay as they are, a
    // volume the file gave that is no step of the menu's included.
    if (page_ == Page::settings && menu_.chosen() == chosen && menu_.items()[chosen].choice != before)
        applySetting(menu_.items()[chosen]);
    // Last, because this may open another page and replace the items compared above.
    take(taken);
}

// The hooks are called without a test: open() adds each of these items only when its hook is set.
void FrontEnd::applySetting(const MenuItem& item) {
    const int choice = static_cast<int>(item.choice);
    if (item.id == VOLUME) {
        // Index 3 gives a volume of 30.
        hooks_.volume = choice * 10;
        hooks_.setVolume(hooks_.volume);
    } else if (item.id == SCALING) {
        hooks_.scaling = choice;
        hooks_.setScaling(choice);
    } else if (item.id == FULLSCREEN) {
        hooks_.fullscreen = choice == 0;
        hooks_.setFullscreen(hooks_.fullscreen);
    }
}

// open() builds the page anew, so the item chosen before has to be set again.
void FrontEnd::backFromControls() {
    open(beforeControls_);
    menu_.choose(chosenBeforeControls_);
}

void FrontEnd::hold(Backend& backend) {
    // No slot passes: the game is held in this look until the menu goes.
    backend.holdSound(true);
    while (pausing_ && !ending_) {
        // look() makes the same test, but it is not reached while this loop runs; without it here,
        // closing the controls from a paused game would never bring the menu back.
        if (page_ == Page::controls && hooks_.controlsOpen && !hooks_.controlsOpen()) backFromControls();
        backend.show();
        backend.pump(30);
    }
    backend.holdSound(false);
    // The sound is now on. If the focus was lost meanwhile, look() sees both flags false right
    // after this and holds the sound again.
    soundHeld_ = false;
}

bool FrontEnd::look(bool wait, Backend& backend) {
    now_ = backend.backendMilliseconds();
    // The drivers behind first: this look may begin a slot, which what is
    // handed to the game from here on belongs to.
    bool posted = inner_ != nullptr && inner_->look(wait, backend);
    // Keys tapped earlier are let go once the boundary reports a new slot; until then they stay
    // listed.
    if (boundary_.look(wait) && !releases_.empty()) {
        // Taken whole before anything is posted, so that a release listed meanwhile waits for the
        // next boundary.
        const std::vector<uint32_t> due = std::move(releases_);
        releases_.clear();
        for (uint32_t key : due) post(plat::WM_KEYUP, key);
        posted = true;
    }
    if (page_ == Page::controls && hooks_.controlsOpen && !hooks_.controlsOpen()) backFromControls();
    if (pausing_) {
        // A choice made while the game is held, New match or Quit, posts keys from inside hold(),
        // and the result of this look has to count them.
        const uint64_t before = posts_;
        hold(backend);
        posted = posted || posts_ != before;
    }
    // Losing the focus holds the game too (it does not tick then), and in
    // a game of this machine's own its sound.
    if (run_ == Run::local && soundHeld_ == active_) {
        // When settled the two flags are opposites, so being equal means the focus has changed:
        // both true is focus regained and the sound goes on, both false is focus lost and it is
        // held. The hook is thus called once a change, not once a look.
        soundHeld_ = !active_;
        backend.holdSound(soundHeld_);
    }
    watchGame(now_);
    // The title menu goes when the title does, whatever ended it.
    if (page_ == Page::title && gameState != STATE_TITLE) close();
    return posted;
}

void FrontEnd::watchGame(uint32_t now) {
    // Counted only in the look where the state turns to game over, not again while it lasts. The
    // mask keeps the index at 0 or 1.
    if (gameState == STATE_GAME_OVER && lastState_ != STATE_GAME_OVER) ++wins_[winner & 1];
    lastState_ = gameState;
    // If both settings change between two looks, the stereo note replaces this one.
    if (soundEnabled != lastSound_) {
        note_ = soundEnabled == 1 ? "effects on" : "effects off";
        noteUntil_ = now + NOTE_MILLISECONDS;
    }
    if (stereoSwap != lastStereo_) {
        note_ = stereoSwap == 1 ? "stereo as at start" : "stereo swapped";
        noteUntil_ = now + NOTE_MILLISECONDS;
    }
    lastSound_ = soundEnabled;
    lastStereo_ = stereoSwap;
    // The signed difference stays right when the millisecond counter wraps: a note set at
    // 0xFFFFFF00 ends at 0x6D0, and the difference goes from -2000 up to 0, where the note is
    // cleared.
    if (static_cast<int32_t>(now - noteUntil_) >= 0) note_.clear();
}

// Player 1's wins come first: "won 3 1" is three for player 1 and one for player 2.
std::string FrontEnd::result() const {
    return "won " + std::to_string(wins_[0]) + " " + std::to_string(wins_[1]);
}

// The computers' seats come first: with a hard computer as player 2, label(2) is "COMPUTER hard"
// and label(1) is "YOU". Then an online run names this machine's player only. Two players at one
// keyboard get no label.
std::string FrontEnd::label(int player) const {
    for (const computer::Seat& seat : computers_)
        if (seat.player == player) return std::string("COMPUTER ") + levelWord(seat.level);
    if (!computers_.empty()) return "YOU";
    if (localPlayer_ != 0) return localPlayer_ == player ? "YOU" : "";
    return "";
}

plat::OverlayText FrontEnd::menuText() const {
    // The settings page is opened from two places: from the title it sits where the title menu
    // does, from a paused match in the middle. `pausing_` tells which.
    const bool onTitle = page_ == Page::title || page_ == Page::level || page_ == Page::join ||
                         page_ == Page::demos || (page_ == Page::settings && !pausing_);
    return {menu_.text(), onTitle ? plat::OverlayPlace::at : plat::OverlayPlace::middle, 320,
            TITLE_MENU_TOP};
}

bool FrontEnd::backendClick(uint32_t x, uint32_t y) {
    if (ending_ || !backendMenuOpen()) return false;
    const plat::OverlayText text = menuText();
    // Worked out from the same menuText() that scene() draws, so a click meets the line the player
    // sees.
    const plat::OverlayBox box = plat::overlayBox(text, FRAME_WIDTH, FRAME_HEIGHT);
    // A click beside the menu is taken but does nothing, as is one on a line that holds no item.
    if (x < box.left || x >= box.right) return true;
    const int item = menu_.itemAtLine(plat::overlayLineAt(text, box, y));
    if (item < 0) return true;
    // A click takes the item; on a setting it steps it, as Enter does.
    menu_.choose(static_cast<size_t>(item));
    // Through menuKey() and not take(), so that a setting changed by a click is applied too.
    menuKey(MenuKey::accept);
    return true;
}

plat::Overlay FrontEnd::scene() const {
    using plat::OverlayPlace;
    plat::Overlay scene;
    const std::string line = overlay();
    const bool playing = gameState != STATE_TITLE;
    const bool scored = wins_[0] + wins_[1] > 0;
    if (!playing) {
        // The key help as the keys are bound: a rebound key's cap drawn anew.
        for (const TitleCap& cap : TITLE_CAPS) {
            // Actions are asked for by a player number from 0, while the caps count from 1. An
            // empty answer leaves the cap as the title shows it.
            const std::string key = hooks_.reboundKey ? hooks_.reboundKey(cap.player - 1, cap.action) : std::string();
            if (!key.empty()) scene.addCap(key, cap.left, cap.top, cap.width, cap.height);
        }
        for (int player = 1; player <= 2; ++player) {
            scene.add(label(player), OverlayPlace::at, TITLE_NAME_CENTRE[player - 1], TITLE_NAME_TOP);
            const std::string pad = hooks_.padOf ? hooks_.padOf(player - 1) : std::string();
            if (!pad.empty())
                scene.add("or the pad: " + desktop::printable(pad, 24), OverlayPlace::at,
                          TITLE_NAME_CENTRE[player - 1], PAD_NOTE_TOP);
        }
        // Online, before the first match: which tank is this machine's.
        if (localPlayer_ != 0)
            scene.add(localPlayer_ == 1 ? "you play the yellow tank" : "you play the red tank",
                      OverlayPlace::at, 320, TITLE_MENU_TOP);
        scene.add(line, OverlayPlace::foot);
    } else {
        for (int player = 1; player <= 2; ++player)
            scene.add(padded(label(player), NAME_LETTERS), OverlayPlace::at, NAME_CENTRE[player - 1],
                      STRIP_TOP);
        // The status line sits in the strip, never over the arena, and
        // takes the score and a note with it.
        std::string strip = scored ? std::to_string(wins_[0]) + ":" + std::to_string(wins_[1]) : std::string();
        // Joined with three spaces, empty parts left out: two wins to one and a note give "2:1
        // effects off".
        for (const std::string* more : {&note_, &line})
            if (!more->empty()) strip += (strip.empty() ? "" : "   ") + *more;
        // With a note or a status line the strip moves to the top middle, where there is room for
        // it; a score alone stays between the health bars.
        if (!line.empty() || !note_.empty()) scene.add(strip, OverlayPlace::at, 320, 0);
        else scene.add(strip, OverlayPlace::at, SCORE_CENTRE, STRIP_TOP);
        if (gameState == STATE_GAME_OVER && gameOverTicks >= 162 && scored) {
            // The banner needs a name on both sides, so a player without a label gets the plain
            // number.
            std::string left = label(1).empty() ? "PLAYER 1" : label(1);
            std::string right = label(2).empty() ? "PLAYER 2" : label(2);
            scene.add(left + "  " + scoreText(wins_[0], wins_[1]) + "  " + right, OverlayPlace::at, 320,
                      BANNER_SCORE_TOP, 2);
        }
        if (run_ == Run::watching && gameState == STATE_GAME_OVER && gameOverTicks > 100 &&
            hooks_.playbackAtEnd && hooks_.playbackAtEnd())
            scene.add(padded("end of the demo", PROMPT_LETTERS), OverlayPlace::at, PROMPT_CENTRE,
                      static_cast<uint32_t>(std::max(0, 479 - bannerTop(gameOverTicks))));
    }
    if (!playing) scene.add(note_, OverlayPlace::at, 320, 96);
    if (page_ != Page::none && page_ != Page::controls) {
        // Dimmed only when the game is really held; behind the online menu it goes on and has to
        // stay visible.
        scene.dim = pausing_;
        scene.texts.push_back(menuText());
    } else if (run_ == Run::local && !active_ && menus_) {
        // A local game without the focus does not tick, so it is shown as paused although no menu
        // is open.
        scene.dim = true;
        scene.add("paused", OverlayPlace::middle);
    }
    return scene;
}

}  // namespace frontend
