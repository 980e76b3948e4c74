// From what the players touch to the game's own keys: the one translation
// that the SDL backend and the replay tool share. Keys come in as the host
// reports them, pads as the host numbers them; out come key presses and
// releases of the game's own virtual keys, which the host posts to the
// game's window as it always did.
//
// - A key bound to an action gives that action's own key, whoever presses
//   it; a key that is no longer bound, but whose own code is an action's,
//   gives VK_UNASSIGNED (it still counts as a key, so it ends the title
//   screen); every other key gives its own code. F1, F2, F3 and Esc are
//   never bound, and stay the game's.
// - Several things bound to one action hold its key together: it goes down
//   with the first and up with the last. A key held down again (the
//   keyboard's auto-repeat) comes again as a repeat.
// - Pads go to players as the settings say (controls/bindings.h): by GUID,
//   or in the order they are plugged in among the players without one. A
//   pad pulled out lets go of everything it held at once, and plugged in
//   again goes back to the player it left; meanwhile another pad goes to
//   that player only when no other player is without one. A third pad is
//   nobody's.
// - A pad's buttons not bound to anything count as keys (VK_UNASSIGNED),
//   its start button is F1. A stick counts pushed past a quarter of its
//   travel, and back only inside a fifth, so that it does not chatter.
//
// A plain value: copied, it keeps everything held (a playback keeps it with
// each state it keeps).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/bindings.h"

namespace controls {

// Where a stick or trigger starts to count, and where it stops again.
constexpr int32_t AXIS_PRESS = 8192;    // 25 % of the travel
constexpr int32_t AXIS_RELEASE = 6554;  // 20 %

// Which way an axis counts as pushed (-1, 0 or 1) at `value`, from the way
// it counted before: past AXIS_PRESS to count, inside AXIS_RELEASE to stop.
int8_t axisWay(int8_t before, int32_t value);

struct KeyMessage {
    bool down;
    uint32_t virtualKey;
    bool repeat;  // a key already down, pressed again
    bool operator==(const KeyMessage&) const = default;
};
using KeyMessages = std::vector<KeyMessage>;

struct PadInfo {
    uint32_t id;  // the host's number for the pad, while it is plugged in
    std::string guid;
    std::string name;
    int player;  // -1: nobody's
};

class Translator {
public:
    explicit Translator(const Bindings& bindings = defaultBindings());

    const Bindings& bindings() const { return bindings_; }
    // New bindings: everything held is let go (into `out`), and the pads
    // plugged in are given to players again by the new settings.
    void setBindings(const Bindings& bindings, KeyMessages& out);

    // A key pressed or released. `physical` is the host's own number for
    // the key, `key` its name (controls/names.h, or NO_KEY for a key the
    // table lacks), `ownCode` the virtual-key code it has by itself.
    void keyDown(uint32_t physical, int key, uint32_t ownCode, KeyMessages& out);
    void keyUp(uint32_t physical, int key, uint32_t ownCode, KeyMessages& out);

    // A pad plugged in (nothing when one of that number is in already) or
    // pulled out.
    void padAdded(uint32_t pad, const std::string& guid, const std::string& name);
    void padRemoved(uint32_t pad, KeyMessages& out);
    void padButton(uint32_t pad, int button, bool down, KeyMessages& out);
    void padAxis(uint32_t pad, int axis, int32_t value, KeyMessages& out);

    // The pads plugged in, in the order they came.
    std::vector<PadInfo> pads() const;
    int playerOfPad(uint32_t pad) const;

private:
    struct Pad {
        uint32_t id;
        std::string guid;
        std::string name;
        int player;
        int8_t axes[6];  // which way each axis counts as pushed: -1, 0, 1
    };
    struct Held {
        uint64_t source;
        uint32_t virtualKey;
    };

    uint32_t keyCode(int key, uint32_t ownCode) const;
    uint32_t padCode(int player, int input) const;
    void press(uint64_t source, uint32_t virtualKey, KeyMessages& out);
    void release(uint64_t source, KeyMessages& out);
    bool holding(uint32_t virtualKey) const;
    Pad* findPad(uint32_t pad);
    const Pad* findPad(uint32_t pad) const;
    void assign(Pad& pad);
    void releasePad(uint32_t pad, KeyMessages& out);

    Bindings bindings_;
    std::vector<Held> held_;
    std::vector<Pad> pads_;  // in the order they were plugged in
    std::string lastGuid_[PLAYER_COUNT];  // of the pad each player last lost
};

}  // namespace controls
