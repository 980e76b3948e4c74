// Online play in the real game: the session (online/session.h) between the
// host's input and the game, as a driver of the backend's
// (platform/soft/driver.h).
//
// The host's keys become the local player's shared keys (either key set
// drives the local tank), F2 and F3 switch this machine's sound, Escape or
// closing the window leaves; the focus and the display stay this machine's.
// The game's clock is the session's, the same on both machines slot for
// slot; the backend shows nothing while slots run again.
//
// Before the game starts, the lobby (online/lobby.h) waits for the player
// or joins, a step at a time. Then a line over the picture says what the
// session is doing: the tank this machine plays for the first seconds, the
// round trip, "waiting for the other player", and at the end "the other
// player left" (Escape then quits, F1 goes on as a game on this keyboard
// alone), "connection lost" or "out of step at slot N" (the game goes on
// here alone). While the session waits for the other's keys the window
// keeps showing the last picture with the line, frame after frame, and
// answers its keys and the desktop; Escape then quits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drivers/demo_folder.h"
#include "online/enet_link.h"
#include "online/session.h"
#include "platform/soft/driver.h"
#include "script/demo.h"

namespace online {

class SessionDriver : public plat::Driver, private SessionProgram {
public:
    SessionDriver();
    ~SessionDriver() override;

    // The hosting machine's side: listens on `port`; false with why().
    bool startHosting(uint16_t port, uint32_t seed, uint32_t delay);
    // One step of waiting for the player, up to `milliseconds`: true once
    // one has joined. Each comer refused costs a line on standard error.
    bool waitForPlayer(uint32_t milliseconds);
    // The other side, before the game starts: the start of a join (false
    // with why() when it fails at once), then its steps, each up to
    // `milliseconds`. Once joined the seed is the host's. A join that failed
    // may start again.
    bool startJoin(const std::string& hostName, uint16_t port, uint32_t delay);
    JoinStep stepJoin(uint32_t milliseconds);
    const JoinProblem& joinProblem() const { return link_.problem(); }
    // Whether this machine hosts the game (it plays player 1).
    bool hosting() const { return hosting_; }
    // Whether the other player is there: the game can start.
    bool joined() const { return joined_; }
    uint16_t port() const { return port_; }
    // This machine's addresses, for the one who joins to type.
    const std::vector<std::string>& addresses() const { return addresses_; }
    uint32_t seed() const { return seed_; }
    const std::string& why() const { return why_; }
    // Writes the session as a demo (drivers/demo_folder.h); false with why().
    bool record(const drivers::DemoTarget& target);
    // The demo of a session that ended without finishing it is not kept.
    const std::string& demoFailure() const;

    // plat::Driver
    bool look(bool wait, Backend& backend) override;
    bool backendMessage(plat::UINT message, plat::WPARAM wParam) override;
    bool backendLosesSurfaces() override;
    uint32_t clock(uint32_t backendMilliseconds) override;
    bool idle() override;
    bool fast() const override;
    std::string overlay() const override;

private:
    // SessionProgram
    uint32_t gameClock() override { return clock_; }
    void setGameClock(uint32_t milliseconds) override { clock_ = milliseconds; }
    uint64_t microseconds() override;
    void pumpBackend() override;
    void sleep(uint32_t microseconds) override;
    void waiting(uint32_t milliseconds) override;

    void start(int localPlayer, uint32_t delay);
    void holdForChoice(Backend& backend);
    void goAlone();

    EnetLink link_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<script::DemoWriter> demo_;
    Backend* backend_ = nullptr;
    bool hosting_ = false;
    bool joined_ = false;
    bool activated_ = false;
    bool quitting_ = false;
    bool alone_ = false;      // the session is over: the keyboard is the game's
    bool choosing_ = false;   // the other left: Escape quits, F1 plays on here
    bool f2Down_ = false;
    bool f3Down_ = false;
    uint16_t port_ = 0;
    uint32_t seed_ = 0;
    uint32_t delay_ = DEFAULT_DELAY;
    std::vector<std::string> addresses_;
    std::string why_;
    uint32_t clock_ = 0;
    uint32_t aloneSinceHost_ = 0;
    uint32_t lastHost_ = 0;
    uint32_t lastShown_ = 0;  // the backend's clock when a wait last showed the picture
};

}  // namespace online
