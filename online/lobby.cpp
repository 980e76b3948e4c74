#include "online/lobby.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "platform/kernel.h"
#include "platform/soft/image_decode.h"
#include "platform/window.h"
#include "script/script.h"

namespace online {
namespace {

// The game's picture, which the lobby's window is opened at.
constexpr uint32_t WIDTH = 640;
constexpr uint32_t HEIGHT = 480;
// Each round of the lobby's loop waits this long for the network: the
// window's events are handled some 60 times a second.
constexpr uint32_t STEP_MILLISECONDS = 15;
// A panel's line is broken at a space before it grows longer than this.
constexpr size_t LINE_CHARACTERS = 56;

// `text` in lines of at most LINE_CHARACTERS, broken at spaces where it can be.
void addWrapped(std::vector<std::string>& lines, const std::string& text) {
    size_t at = 0;
    while (text.size() - at > LINE_CHARACTERS) {
        size_t cut = text.rfind(' ', at + LINE_CHARACTERS);
        if (cut == std::string::npos || cut <= at) cut = at + LINE_CHARACTERS;
        lines.push_back(text.substr(at, cut - at));
        at = cut < text.size() && text[cut] == ' ' ? cut + 1 : cut;
    }
    lines.push_back(text.substr(at));
}

// The title picture as the game shows it, with its own colours; false when
// the resource is not there or not a picture of the game's size.
bool showTitle(plat::Backend& backend) {
    const plat::HMODULE module = plat::GetModuleHandleA(nullptr);
    const plat::HRSRC found = plat::FindResourceA(module, "INTROPIC", plat::RT_BITMAP);
    if (!found) return false;
    const void* data = plat::LockResource(plat::LoadResource(module, found));
    if (!data) return false;
    plat::image::Image title;
    if (!plat::image::decodeInfo(static_cast<const uint8_t*>(data),
                                 plat::SizeofResource(module, found), -1, title) ||
        title.width != static_cast<int32_t>(WIDTH) || title.height != static_cast<int32_t>(HEIGHT))
        return false;
    plat::PALETTEENTRY palette[256] = {};
    for (int i = 0; i < 256; ++i)
        palette[i] = {title.colours[i].red, title.colours[i].green, title.colours[i].blue, 0};
    backend.present(title.indices.data(), title.stride, WIDTH, HEIGHT, palette);
    return true;
}

}  // namespace

Lobby::Lobby(SessionDriver& session) : session_(session), hosting_(true) {}

Lobby::Lobby(SessionDriver& session, std::string host, uint16_t port, uint32_t delay)
    : session_(session), hosting_(false), host_(std::move(host)), port_(port), delay_(delay),
      startPending_(true), joining_(true) {}

void Lobby::startJoin() {
    startPending_ = false;
    failure_.clear();
    joining_ = session_.startJoin(host_, port_, delay_);
    if (!joining_) failed();
}

void Lobby::failed() {
    joining_ = false;
    failure_ = session_.why();
    std::fprintf(stderr, "Grindlor: could not join: %s\n", failure_.c_str());
    std::fflush(stderr);
}

void Lobby::step(uint32_t milliseconds) {
    if (outcome_ != Outcome::Undecided) return;
    if (hosting_) {
        if (session_.waitForPlayer(milliseconds)) outcome_ = Outcome::Play;
        return;
    }
    if (startPending_) startJoin();
    if (!joining_) {
        // Nothing to wait for but the player's key.
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    switch (session_.stepJoin(milliseconds)) {
        case JoinStep::Joining: break;
        case JoinStep::Joined: outcome_ = Outcome::Play; break;
        case JoinStep::Failed: failed(); break;
    }
}

std::vector<std::string> Lobby::lines() const {
    std::vector<std::string> out;
    if (hosting_) {
        const std::vector<std::string>& addresses = session_.addresses();
        const std::string port = std::to_string(session_.port());
        out.push_back("waiting for the other player");
        out.push_back("you play the yellow tank");
        out.push_back("");
        out.push_back("the other player types");
        out.push_back("grindlor --join " + (addresses.empty() ? "ADDRESS" : addresses.front()) + ":" +
                      port);
        out.push_back("or Join an online game in the menu");
        if (addresses.size() > 1) {
            std::string more = "this machine is also";
            for (size_t i = 1; i < addresses.size(); ++i)
                more += (i > 1 ? ", " : " ") + addresses[i];
            addWrapped(out, more);
        }
        out.push_back("");
        out.push_back("Esc stops waiting");
        return out;
    }
    const std::string where = script::printable(host_) + ":" + std::to_string(port_);
    if (joining_) {
        out.push_back("joining " + where + "...");
        out.push_back("you will play the red tank");
        out.push_back("");
        out.push_back("Esc plays on this machine instead");
        return out;
    }
    out.push_back("could not join " + where);
    addWrapped(out, failure_);
    out.push_back("");
    out.push_back("Enter tries again");
    out.push_back("Esc plays on this machine instead");
    return out;
}

std::string Lobby::overlay() const {
    std::string text;
    for (const std::string& line : lines()) text += (text.empty() ? "" : "\n") + line;
    return text;
}

plat::Overlay Lobby::scene() const {
    plat::Overlay scene;
    scene.add(overlay(), plat::OverlayPlace::middle);
    return scene;
}

bool Lobby::backendMessage(plat::UINT message, plat::WPARAM wParam) {
    if (outcome_ != Outcome::Undecided) return false;
    if (message == plat::WM_CLOSE || (message == plat::WM_SYSKEYDOWN && wParam == plat::VK_F4)) {
        // The window closed, or Alt+F4: the program ends, as the game's would.
        outcome_ = Outcome::Quit;
    } else if (message == plat::WM_KEYDOWN && wParam == plat::VK_ESCAPE) {
        outcome_ = hosting_ ? Outcome::Quit : Outcome::Local;
    } else if (message == plat::WM_KEYDOWN && wParam == plat::VK_RETURN && !hosting_ &&
               !joining_) {
        startPending_ = true;
        joining_ = true;
        failure_.clear();
    }
    // The game has no window yet: nothing is for it.
    return false;
}

Lobby::Outcome runLobby(plat::Backend& backend, Lobby& lobby) {
    if (!backend.openDisplay() || !backend.setDisplayMode(WIDTH, HEIGHT, 8))
        return Lobby::Outcome::NoWindow;
    // Without the picture the panel stands on black: still every word.
    showTitle(backend);
    plat::Driver* before = backend.driver();
    backend.setDriver(&lobby);
    backend.pollEvents(false);
    while (lobby.outcome() == Lobby::Outcome::Undecided) {
        lobby.step(STEP_MILLISECONDS);
        backend.pollEvents(false);
    }
    backend.setDriver(before);
    return lobby.outcome();
}

}  // namespace online
