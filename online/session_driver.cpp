/*
 * Stands between the host's window, the link and the session, and decides what the game gets to
 * see. A hosting machine builds its session at once and then waits for a player; a joining one
 * builds it only when the link reports success, because seed and delay come from there. After that
 * each look moves through the stages held in joined_, activated_, choosing_, alone_ and quitting_,
 * and the message handler reads the same flags to pass a host event on, turn it into a session key
 * or keep it back. Once alone_ is set, the session is left aside and the game runs on real time.
 */
#include "online/session_driver.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/startup.h"
#include "online/keys.h"
#include "platform/window.h"

namespace online {
namespace {

// How long the game is held at a time while it waits for a player or a choice.
constexpr uint32_t HOLD_MILLISECONDS = 20;
constexpr uint32_t JOIN_MILLISECONDS = 10000;
// While the session waits, the picture is shown again this often.
constexpr uint32_t WAIT_FRAME_MILLISECONDS = 16;
// How long the line says which tank this machine plays: the first 3 s.
constexpr uint64_t COLOUR_SHOWN_SLOTS = 200;

}  // namespace

SessionDriver::SessionDriver() = default;
SessionDriver::~SessionDriver() = default;

bool SessionDriver::startHosting(uint16_t port, uint32_t seed, uint32_t delay) {
    hosting_ = true;
    port_ = port;
    seed_ = seed;
    delay_ = delay;
    if (!link_.listen(port)) {
        why_ = link_.why();
        return false;
    }
    addresses_ = machineAddresses();
    // Keeps the list in the overlay from being empty.
    if (addresses_.empty()) addresses_.push_back("127.0.0.1");
    // The session stands from the start: the sound of start-up goes through it too.
    start(0, delay);
    return true;
}

// Also answers true on later calls once a player is in. The link takes the delay as one byte, so
// it must stay below 256 to match the one this session was built with.
bool SessionDriver::waitForPlayer(uint32_t milliseconds) {
    if (!hosting_ || joined_) return joined_;
    if (link_.waitForPlayer(milliseconds, seed_, static_cast<uint8_t>(delay_), [](const std::string& line) {
            std::fprintf(stderr, "Grindlor: %s\n", line.c_str());
            std::fflush(stderr);
        }))
        joined_ = true;
    return joined_;
}

bool SessionDriver::startJoin(const std::string& hostName, uint16_t port, uint32_t delay) {
    port_ = port;
    if (!link_.startJoin(hostName, port, static_cast<uint8_t>(delay), JOIN_MILLISECONDS)) {
        why_ = link_.why();
        return false;
    }
    return true;
}

// Until this returns Joined there is no session on the joining side, which is why other methods
// test session_ first.
JoinStep SessionDriver::stepJoin(uint32_t milliseconds) {
    if (joined_) return JoinStep::Joined;
    const JoinStep step = link_.stepJoin(milliseconds);
    if (step == JoinStep::Failed) why_ = link_.why();
    if (step != JoinStep::Joined) return step;
    seed_ = link_.seed();
    joined_ = true;
    // The delay comes from the link, not from what startJoin was given, so that both sides run
    // with the same one.
    start(1, link_.delay());
    return step;
}

// The session keeps references to this object and to link_, so both must outlive it.
void SessionDriver::start(int localPlayer, uint32_t delay) {
    SessionProgram& self = *this;
    session_ = std::make_unique<Session>(localPlayer, delay, self, link_);
}

// Needs session_ and seed_, so it may be called only after startHosting succeeded or stepJoin
// returned Joined. The session gets a plain pointer; the writer stays owned here.
bool SessionDriver::record(const drivers::DemoTarget& target) {
    demo_ = std::make_unique<script::DemoWriter>();
    if (!drivers::startDemo(*demo_, target, seed_)) {
        why_ = demo_->message();
        demo_.reset();
        return false;
    }
    session_->setDemo(demo_.get());
    return true;
}

const std::string& SessionDriver::demoFailure() const { return session_->demoFailure(); }

// A steady clock, so setting the machine's time cannot disturb pacing. Only differences between
// readings mean anything.
uint64_t SessionDriver::microseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void SessionDriver::pumpBackend() {
    if (backend_) backend_->pump(0);
}

void SessionDriver::sleep(uint32_t microseconds) {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

void SessionDriver::waiting(uint32_t milliseconds) {
    // A wait shorter than a frame shows nothing more: the next slot's frame comes.
    if (!backend_ || milliseconds < WAIT_FRAME_MILLISECONDS) return;
    const uint32_t now = backend_->backendMilliseconds();
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF8 to 8
    // gives 16, and the picture is shown.
    if (now - lastShown_ < WAIT_FRAME_MILLISECONDS) return;
    lastShown_ = now;
    backend_->show();
}

// Ends when the message handler, reached from within pump, clears choosing_ or sets quitting_.
void SessionDriver::holdForChoice(Backend& backend) {
    while (choosing_ && !quitting_) {
        backend.show();
        backend.pump(HOLD_MILLISECONDS);
    }
}

void SessionDriver::goAlone() {
    alone_ = true;
    aloneSinceHost_ = lastHost_;
}

bool SessionDriver::look(bool wait, Backend& backend) {
    // Kept because the session calls pumpBackend and waiting without passing a backend.
    backend_ = &backend;
    lastHost_ = backend.backendMilliseconds();
    // The lobby waits for the player; nothing is shared before.
    if (quitting_ || alone_ || !joined_) return false;
    if (!activated_) {
        // The game is active from here on, whatever the host's focus does;
        // the session's slots start with the next look.
        activated_ = true;
        plat::PostMessageA(mainWindow, plat::WM_ACTIVATEAPP, 1, 0);
        return true;
    }
    if (choosing_) {
        holdForChoice(backend);
        return false;
    }
    const bool posted = session_->look(wait);
    switch (session_->end()) {
        case SessionEnd::None:
        case SessionEnd::Finished:
        case SessionEnd::Left:
            // A close handled while the session pumped host events may have set quitting_ already;
            // then no second WM_CLOSE is posted.
            if (session_->leftWaiting() && !quitting_) {
                // Escape while the other player was awaited: the game quits.
                quitting_ = true;
                plat::PostMessageA(mainWindow, plat::WM_CLOSE, 0, 0);
                return true;
            }
            break;
        // The hold begins with the next look, so what the session posted in this one is still
        // reported.
        case SessionEnd::OtherLeft: choosing_ = true; break;
        case SessionEnd::Lost:
        case SessionEnd::OutOfStep: goAlone(); break;
    }
    return posted;
}

// True lets the game have the message, false keeps it from the game.
bool SessionDriver::backendMessage(plat::UINT message, plat::WPARAM wParam) {
    if (alone_) return true;
    const bool inSession = joined_ && session_ && session_->end() == SessionEnd::None;
    switch (message) {
        case plat::WM_KEYDOWN:
        case plat::WM_KEYUP: {
            const bool down = message == plat::WM_KEYDOWN;
            if (choosing_) {
                if (!down) return false;
                if (wParam == plat::VK_ESCAPE) {
                    choosing_ = false;
                    quitting_ = true;
                    return true;  // the game quits as ever
                }
                if (wParam == plat::VK_F1) {
                    choosing_ = false;
                    goAlone();
                    return true;  // a new match on this keyboard
                }
                return false;
            }
            if (!joined_) {
                // Nothing reaches the shared game before it starts; Escape quits.
                if (down && wParam == plat::VK_ESCAPE) {
                    quitting_ = true;
                    plat::PostMessageA(mainWindow, plat::WM_CLOSE, 0, 0);
                }
                return false;
            }
            if (!inSession) return false;
            if (wParam == plat::VK_F2 || wParam == plat::VK_F3) {
                // Auto-repeat sends more key-downs while the key is held; down, down, down, up
                // must switch only once.
                bool& held = wParam == plat::VK_F2 ? f2Down_ : f3Down_;
                if (down && !held) {
                    if (wParam == plat::VK_F2) session_->toggleEffects();
                    else session_->toggleChannels();
                }
                held = down;
                return false;
            }
            const int player = hosting_ ? 0 : 1;
            // A result of 0 means the key has no part in the shared game.
            const uint32_t key = translateLocalKey(player, static_cast<uint32_t>(wParam));
            if (key != 0) session_->localKey(key, down);
            return false;
        }
        case plat::WM_SYSKEYDOWN:
            // Alt+F4 arrives as a system key and leaves the session as Escape does.
            if (wParam == plat::VK_F4 && inSession) session_->localKey(plat::VK_ESCAPE, true);
            return false;
        case plat::WM_CLOSE:
            // Closing the window leaves the session as Escape does.
            if (inSession && session_->slot() > 0) {
                session_->localKey(plat::VK_ESCAPE, true);
                return false;
            }
            // Reached in the lobby, at slot 0 and after the session has ended. Clearing choosing_
            // also releases a hold under way.
            quitting_ = true;
            choosing_ = false;
            return true;
        case plat::WM_ACTIVATEAPP:
            if (session_) session_->keptBack();
            return false;
        case plat::WM_SETCURSOR:
            return true;
        default:
            return false;
    }
}

// A display lost on one machine must not change a game that both run alike.
bool SessionDriver::backendLosesSurfaces() {
    if (alone_) return true;
    if (session_) session_->keptBack();
    return false;
}

uint32_t SessionDriver::clock(uint32_t backendMilliseconds) {
    lastHost_ = backendMilliseconds;
    // Alone, the game's clock goes on from the session's in real time.
    if (alone_) return clock_ + (backendMilliseconds - aloneSinceHost_);
    return clock_;
}

// Each call counts as one millisecond of virtual time, however fast the host runs. Alone, clock_
// stays fixed as the base to which clock() adds real time.
bool SessionDriver::idle() {
    if (alone_) return false;
    ++clock_;
    return true;
}

bool SessionDriver::fast() const { return !alone_ && session_ && session_->fast(); }

std::string SessionDriver::overlay() const {
    // Tested before session_, since a host already has a session while it waits in the lobby.
    if (hosting_ && !joined_) {
        std::string line = "waiting for a player on port " + std::to_string(port_) + "  (";
        for (size_t i = 0; i < addresses_.size(); ++i) line += (i ? ", " : "") + addresses_[i];
        return line + ")";
    }
    if (!session_) return {};
    std::string line = session_->status();
    if (session_->end() == SessionEnd::None && session_->slot() < COLOUR_SHOWN_SLOTS &&
        !session_->waitingShown())
        line = std::string(hosting_ ? "you play the yellow tank" : "you play the red tank") + "  " + line;
    if (choosing_) line += "  Esc quits, F1 plays on here";
    return line;
}

}  // namespace online
