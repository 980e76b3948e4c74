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
// The page fetches the script; what it holds, and every parameter, is
// checked here, and a bad one is refused with a message naming it.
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
}

namespace {

constexpr int EXIT_REFUSED = 2;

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

}  // namespace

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

    script::EventList events;
    script::DemoHeader header;
    const bool scripted = pageText(web_script, text);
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
    } else {
        // The computer's seat is there whether it plays or not: the menu
        // can start it.
        assembly.emplace(*backend, nullptr, true);
    }
    // The menus over the title, the pause and the score, on a live page.
    std::optional<frontend::FrontEnd> front;
    if (!scripted) {
        front.emplace(assembly->front(), frontend::FrontEnd::Run::local, frontend::FrontEndHooks{});
        front->setSeed(seed);
        front->setComputers(seats);
        if (param("menu", text) && text == "0") front->withoutMenus();
        if (seats.empty()) front->showTitleMenu();
        assembly->standInFront(*front);
    }
    const int exitCode =
        winMain(plat::GetModuleHandleA(nullptr), nullptr, "", plat::SW_SHOWNORMAL);
    backend->shutdown();
    return exitCode;
}
