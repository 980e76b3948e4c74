// The screens before an online game, over the title picture in the game's
// own window, which the game then takes over as it starts.
//
// Hosting: "waiting for the other player", the words the other player types
// to join (this machine's addresses in them), Esc to stop waiting (the
// program ends). Joining: "joining HOST:PORT...", the connection made a step
// at a time while the window lives, and a failure in plain words
// (enet_link.h's joinWords) with Enter to try again and Esc to play here
// instead, a local game. Each screen says which tank this machine plays.
//
// The lobby is a driver of the backend's (platform/soft/driver.h) while it
// runs: it gives the panel's text and sees the keys; nothing reaches the
// game, which has no window yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "online/session_driver.h"
#include "platform/soft/backend.h"
#include "platform/soft/driver.h"

namespace online {

class Lobby : public plat::Driver {
public:
    enum class Outcome {
        Undecided,
        Play,      // the other player is there: the online game starts
        Quit,      // the program ends (Esc while hosting, the window closed)
        Local,     // a join given up: this machine plays a game of its own
        NoWindow,  // no window to show the lobby in (the backend said why)
    };

    // The host's lobby, over a session that listens already.
    explicit Lobby(SessionDriver& session);
    // The joining lobby: the join starts with the first step.
    Lobby(SessionDriver& session, std::string host, uint16_t port, uint32_t delay);

    // One step of the network, waiting up to `milliseconds` for it.
    void step(uint32_t milliseconds);
    Outcome outcome() const { return outcome_; }
    // Whether a join is under way (false once it failed, and while hosting).
    bool joining() const { return joining_; }
    // The panel's lines.
    std::vector<std::string> lines() const;

    // plat::Driver
    bool backendMessage(plat::UINT message, plat::WPARAM wParam) override;
    std::string overlay() const override;
    // The panel in the middle of the picture.
    plat::Overlay scene() const override;

private:
    void startJoin();
    void failed();

    SessionDriver& session_;
    bool hosting_;
    std::string host_;
    uint16_t port_ = 0;
    uint32_t delay_ = 0;
    bool startPending_ = false;  // a join to start at the next step
    bool joining_ = false;
    std::string failure_;        // the last join's failure, in words
    Outcome outcome_ = Outcome::Undecided;
};

// Runs `lobby` in the backend's window until it has an outcome: opens the
// window at the game's size, shows the title picture (the game's own
// INTROPIC) with the lobby's panel over it, and lets go of the backend as
// the game will find it, its window open.
Lobby::Outcome runLobby(plat::Backend& backend, Lobby& lobby);

}  // namespace online
