// The game's entry in the browser. The page (platform/web/index.html) makes a
// fresh instance of the module for every run and calls grindlor_run, which
// returns when the game ends; everything of a run lives in that instance.
//
// The page's address may say:
//   ?seed=N            the seed, 0 to 4294967295 (default: the calendar
//                      clock, as on the desktop)
//   ?computer=P[:L]    the computer plays player P (1 or 2) at level L (1 to
//                      3, default 2), as the game's --computer does
//   ?script=URL&stop=N plays a replay script slot by slot, as the replay
//                      tool does, and stops after slot N (default: a demo's
//                      last slot, or a plain script's last event's); the
//                      page's title then says `stopped N`, or where a check
//                      of the script did not hold (`out of step at slot N:
//                      ...`, as the replay tool says it)
//   ?watch=PATH        watches one of the demos shipped with the page
//                      (shipped_demos.h; the title menu's Watch a demo
//                      offers them) at its own speed, with its sound: the
//                      page's keys steer the watch, not the tanks
// The page fetches the script or the demo; what it holds, and every
// parameter, is checked here, and a bad one is refused with a message
// naming it.
#include <emscripten.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "computer/computer.h"
#include "drivers/assemble.h"
#include "drivers/slot_driver.h"
#include "frontend/front_end.h"
#include "game/records.h"
#include "platform/kernel.h"
#include "platform/soft/backend.h"
#include "platform/web/shipped_demos.h"
#include "platform/web/web_backend.h"
#include "script/script.h"

extern "C" {
// A parameter of the page's address: its length, or -1 when it is not
// given; at most `size` bytes of it are copied.
int32_t web_param(const char* name, char* buffer, int32_t size);
// The text of the script the page fetched, the same way.
int32_t web_script(char* buffer, int32_t size);
// The page shows why the run cannot start.
void web_refuse(const char* text);
// Once this run has ended the page loads itself again: with ?watch=PATH,
// or without parameters for an empty `watch`.
void web_relaunch(const char* watch);
// The touch pad, on a touch screen, plays this player's tank (1 or 2).
void web_touch_player(int32_t player);
}

namespace {

constexpr int EXIT_REFUSED = 2;

using plat::web::SHIPPED_DEMO_COUNT;
using plat::web::SHIPPED_DEMOS;
using plat::web::ShippedDemo;

const ShippedDemo* shippedDemo(const std::string& path) {
    for (size_t i = 0; i < SHIPPED_DEMO_COUNT; ++i)
        if (path == SHIPPED_DEMOS[i].path) return &SHIPPED_DEMOS[i];
    return nullptr;
}

// A length as M:SS, of ticks of 15 ms, in whole seconds as a clock shows them.
std::string lengthText(uint64_t ticks) {
    const uint64_t seconds = ticks * 15 / 1000;
    const uint64_t rest = seconds % 60;
    return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

std::vector<frontend::DemoChoice> shippedChoices() {
    std::vector<frontend::DemoChoice> choices;
    for (size_t i = 0; i < SHIPPED_DEMO_COUNT; ++i) {
        const ShippedDemo& demo = SHIPPED_DEMOS[i];
        choices.push_back({demo.path, demo.label, lengthText(demo.ticks)});
    }
    return choices;
}

// The page to load once this run has ended, if the menu asked for one.
bool relaunchAsked = false;
std::string relaunchWatch;

bool pageText(int32_t (*read)(char*, int32_t), std::string& text) {
    const int32_t size = read(nullptr, 0);
    if (size < 0) return false;
    text.assign(static_cast<size_t>(size), '\0');
    read(text.data(), size);
    return true;
}

bool param(const char* name, std::string& value) {
    const int32_t size = web_param(name, nullptr, 0);
    if (size < 0) return false;
    value.assign(static_cast<size_t>(size), '\0');
    web_param(name, value.data(), size);
    return true;
}

int refuse(const std::string& text) {
    web_refuse(text.c_str());
    return EXIT_REFUSED;
}

// A scripted run that ends held where it is: after its last slot, or at
// the check that did not hold, the game gets no turn again, and the title
// says which.
class PageSlots : public drivers::SlotDriver {
public:
    PageSlots(const script::EventList& events, uint64_t ticks,
              plat::web::WebBackend& backend)
        : SlotDriver(events, ticks), backend_(backend) {}

protected:
    bool atEnd() override {
        // A run cut short by the script's own close never comes here: the
        // game has ended by then.
        if (!outOfStep().empty()) backend_.halt(outOfStep());
        backend_.halt("stopped " + std::to_string(slot() - 1));
    }

private:
    plat::web::WebBackend& backend_;
};

// A demo watched: its events go to the game slot by slot as a script's do,
// but paced by the real clock as the live game is, with its sound. The
// page's keys and focus are not the game's: Space pauses, Home starts it
// again, Esc is the front end's menu. A pause, and the demo's end, hold
// the game in a look for messages, the time held no time of the demo's.
class PageWatch : public drivers::SlotDriver {
public:
    PageWatch(const script::EventList& events, uint64_t ticks) : SlotDriver(events, ticks) {}

    bool paused() const { return paused_; }
    void togglePause() { paused_ = !paused_; }
    void quit() { quitting_ = true; }

    bool look(bool wait, Backend& backend) override {
        if (closed_) return false;
        if (!activated_) {
            // The game is active from the start, whatever the page's focus:
            // this look only brings the activation, the slots start with the
            // next.
            activated_ = true;
            plat::PostMessageA(mainWindow, plat::WM_ACTIVATEAPP, 1, 0);
            return true;
        }
        for (;;) {
            if (quitting_) {
                closed_ = true;
                plat::PostMessageA(mainWindow, plat::WM_CLOSE, 0, 0);
                return true;
            }
            if (paused_ || finished()) {
                hold(backend);
                continue;
            }
            const bool posted = SlotDriver::look(wait, backend);
            // Past the last slot no tick may run: the end holds at once.
            if (!finished()) return posted;
        }
    }

    bool backendMessage(plat::UINT message, plat::WPARAM wParam) override {
        switch (message) {
            case plat::WM_KEYDOWN:
                if (wParam == plat::VK_SPACE) togglePause();
                if (wParam == plat::VK_HOME) restart();
                return false;
            case plat::WM_CLOSE:
                closed_ = true;
                return true;
            default: return false;  // the demo has its own keys and focus
        }
    }
    bool backendLosesSurfaces() override { return false; }
    // A check of the demo this build does not meet stops it on that frame.
    std::string overlay() const override {
        return outOfStep().empty() ? std::string()
                                   : "out of step at slot " + std::to_string(outOfStepSlot());
    }
    uint32_t clock(uint32_t backendMilliseconds) override { return backendMilliseconds - held_; }

    // The same demo from its start: the page loaded again.
    void restart() {
        relaunchAsked = true;
        relaunchWatch = path_;
        quit();
    }
    void setPath(std::string path) { path_ = std::move(path); }

protected:
    bool atEnd() override { return false; }

private:
    void hold(Backend& backend) {
        const uint32_t before = backend.backendMilliseconds();
        backend.holdSound(true);
        backend.show();
        backend.pump(30);
        held_ += backend.backendMilliseconds() - before;
        backend.holdSound(paused_ || finished());
    }

    std::string path_;
    uint32_t held_ = 0;
    bool activated_ = false;
    bool paused_ = false;
    bool quitting_ = false;
    bool closed_ = false;
};

}  // namespace

// The demos the page offers, a line each: path, a tab, its label, a tab,
// its length; for the page, which fetches nothing else for ?watch=.
extern "C" EMSCRIPTEN_KEEPALIVE const char* grindlor_demos() {
    static std::string list;
    list.clear();
    for (const frontend::DemoChoice& choice : shippedChoices())
        list += choice.path + "\t" + choice.label + "\t" + choice.note + "\n";
    return list.c_str();
}

// The tick counter of the game, for the page's tests of pacing and focus.
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t grindlor_ticks() { return frameCounter; }

extern "C" EMSCRIPTEN_KEEPALIVE int grindlor_run() {
    std::string text;
    uint32_t seed = static_cast<uint32_t>(std::time(nullptr));
    bool hasSeed = false;
    if (param("seed", text)) {
        uint64_t value = 0;
        if (!script::parseDecimal(text, UINT32_MAX, value))
            return refuse("?seed=" + script::printable(text) +
                          ": the seed is a whole number from 0 to 4294967295");
        seed = static_cast<uint32_t>(value);
        hasSeed = true;
    }
    // ?computer=PLAYER[:LEVEL], as the game's --computer; one player at most
    // from the page's address.
    std::vector<computer::Seat> seats;
    if (param("computer", text)) {
        std::string error;
        if (!computer::addSeat(text, seats, error))
            return refuse("?computer=" + script::printable(text) + ": " + error);
    }

    std::string watchPath;
    const bool watching = param("watch", watchPath);
    if (watching) {
        std::string shipped;
        for (size_t i = 0; i < SHIPPED_DEMO_COUNT; ++i)
            shipped += std::string(shipped.empty() ? "" : ", ") + SHIPPED_DEMOS[i].path;
        if (shippedDemo(watchPath) == nullptr)
            return refuse("?watch=" + script::printable(watchPath) + ": not a demo of this page (" +
                          shipped + ")");
        if (param("script", text)) return refuse("?watch= and ?script= do not go together");
        if (hasSeed) return refuse("?seed= does not go with ?watch=: a demo has its own");
        if (!seats.empty())
            return refuse("?computer= does not go with ?watch=: a demo plays its own keys");
        if (param("stop", text))
            return refuse("?stop= wants ?script=: it says where to stop playing one");
    }

    script::EventList events;
    script::DemoHeader header;
    const bool scripted = !watching && pageText(web_script, text);
    uint64_t stop = 0;
    if (scripted) {
        std::string error;
        if (!script::parseScript(text, events, error, &header)) {
            std::string url;
            param("script", url);
            return refuse("?script=" + script::printable(url) + ": " + error);
        }
        if (header.present) {
            if (!hasSeed) seed = header.seed;
            stop = header.ticks > 0 ? header.ticks - 1 : 0;
        } else {
            stop = events.empty() ? 0 : events.slot(events.size() - 1);
        }
        if (param("stop", text) &&
            !script::parseDecimal(text, UINT64_MAX - 1, stop))
            return refuse("?stop=" + script::printable(text) +
                          ": the slot to stop after is a whole number from 0");
    } else if (param("stop", text)) {
        return refuse("?stop= wants ?script=: it says where to stop playing one");
    }

    std::optional<PageWatch> watch;
    if (watching) {
        std::string error;
        if (!pageText(web_script, text))
            return refuse("?watch=" + script::printable(watchPath) + ": not fetched");
        if (!script::parseScript(text, events, error, &header))
            return refuse("?watch=" + script::printable(watchPath) + ": " + error);
        if (!header.present)
            return refuse("?watch=" + script::printable(watchPath) +
                          ": not a demo: it does not open with '# grindlor demo 1'");
        seed = header.seed;
        // The page stays open: the watch ends where the run was closed.
        uint64_t ticks = header.ticks;
        for (const script::Event e : events)
            if (drivers::SlotDriver::closes(e)) {
                ticks = e.slot;
                break;
            }
        watch.emplace(events, ticks);
        watch->setPath(watchPath);
    }

    // Never freed: the platform core may still reach its backend while the
    // instance goes away, and the page drops the whole instance anyway.
    auto* backend = new plat::web::WebBackend(seed, scripted);
    plat::setBackend(backend);
    // A script's slots post the computers' keys themselves; a live page has
    // them at the keyboard.
    computer::startComputers(seats, seed);
    std::optional<PageSlots> slots;
    std::optional<drivers::Assembly> assembly;
    if (scripted) {
        slots.emplace(events, stop + 1, *backend);
        assembly.emplace(*backend, *slots);
    } else if (watching) {
        assembly.emplace(*backend, *watch);
    } else {
        // The computer's seat is there whether it plays or not: the menu
        // can start it.
        assembly.emplace(*backend, nullptr, true);
    }
    // The menus over the title, the pause and the score, on a live page.
    std::optional<frontend::FrontEnd> front;
    if (!scripted) {
        frontend::FrontEndHooks hooks;
        // No network, no settings file: the shipped demos are what it has.
        hooks.online = false;
        hooks.listDemos = shippedChoices;
        hooks.relaunch = [](std::vector<std::string> words) {
            relaunchAsked = true;
            relaunchWatch = words.size() == 2 && words[0] == "--play" ? words[1] : std::string();
        };
        hooks.againstComputer = [](int you) { web_touch_player(you); };
        if (watching) {
            PageWatch* watched = &*watch;
            hooks.watchingHelp = "Space pause   Home start   Esc menu";
            hooks.playbackPaused = [watched] { return watched->paused(); };
            hooks.togglePlaybackPause = [watched] { watched->togglePause(); };
            hooks.restartPlayback = [watched] { watched->restart(); };
            // Quit is back to the page's title menu.
            hooks.quitPlayback = [watched] {
                relaunchAsked = true;
                relaunchWatch.clear();
                watched->quit();
            };
            hooks.playbackAtEnd = [watched] { return watched->finished(); };
        }
        front.emplace(assembly->front(),
                      watching ? frontend::FrontEnd::Run::watching : frontend::FrontEnd::Run::local,
                      std::move(hooks));
        front->setSeed(seed);
        front->setComputers(seats);
        if (param("menu", text) && text == "0") front->withoutMenus();
        if (seats.empty() && !watching) front->showTitleMenu();
        assembly->standInFront(*front);
    }
    const int exitCode =
        winMain(plat::GetModuleHandleA(nullptr), nullptr, "", plat::SW_SHOWNORMAL);
    backend->shutdown();
    if (relaunchAsked) web_relaunch(relaunchWatch.c_str());
    return exitCode;
}
