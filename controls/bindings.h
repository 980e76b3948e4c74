// What each player's actions are bound to: keys, pad buttons and stick
// directions, and which pad the player takes. The game knows nothing of
// this: it only ever receives its own key of each action (the window
// procedure's), which these bindings choose when to send.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace controls {

constexpr int PLAYER_COUNT = 2;
enum Action : int { FORWARD, BACKWARD, TURN_LEFT, TURN_RIGHT, FIRE, ACTION_COUNT };

// The settings' name of an action: forward, backward, left, right, fire.
const char* actionName(int action);
// The game's own key of a player's action: R C D G A, and Up Down Left Right Return.
uint32_t gameKey(int player, int action);
// Whether a virtual-key code is the game's key of some action.
bool isActionKey(uint32_t virtualKey);

// A key the game takes for no action: sent instead of an action's own key
// by a key no longer bound to it, so that it still counts as a key press
// (the title screen ends on any key) and moves nothing. The backend gives
// keys it has no code for the same one.
using plat::VK_UNASSIGNED;

// Which pad a player takes: the first or second pad plugged in (among the
// players without one of their own), none, or the pad of one GUID.
enum class PadChoice { first, second, none, guid };
struct PadSetting {
    PadChoice choice = PadChoice::first;
    std::string guid;  // 32 lowercase hex digits, for PadChoice::guid
    bool operator==(const PadSetting&) const = default;
};

struct PlayerBindings {
    std::vector<int> keys[ACTION_COUNT];       // controls/names.h keys
    std::vector<int> padInputs[ACTION_COUNT];  // controls/names.h pad inputs
    PadSetting pad;
    bool operator==(const PlayerBindings&) const = default;
};

struct Bindings {
    PlayerBindings players[PLAYER_COUNT];
    bool operator==(const Bindings&) const = default;
};

// The game's own keys exactly (Return and the keypad's Enter both fire for
// player 2, as they always did), the d-pad and left stick to drive, a, the
// right shoulder and the right trigger to fire; pads in the order they are
// plugged in.
const Bindings& defaultBindings();
// A player's action with its default keys and pad inputs again.
void restoreDefault(Bindings& bindings, int player, int action);

// Why a key may not be bound, or null when it may: the game's own keys (F1,
// F2, F3, Escape) and the keys the window takes (Alt, F10).
const char* reservedKey(int key);
// Why a pad input may not be bound (start is F1), or null.
const char* reservedPadInput(int input);

// A player's action, or none.
struct Holder {
    int player = -1;
    int action = -1;
    bool found() const { return player >= 0; }
};
// Who has a key (a key is one action's at most); `except` is left out.
Holder keyHolder(const Bindings& bindings, int key, Holder except = {});
// Who of one player has a pad input.
Holder padInputHolder(const Bindings& bindings, int player, int input, Holder except = {});
// "player 1's forward"
std::string holderText(Holder holder);

// "5, keypad 8" and "dpup, lefty-": the bound things as a settings list.
std::string keyList(const std::vector<int>& keys);
std::string padInputList(const std::vector<int>& inputs);
std::string padSettingText(const PadSetting& pad);

}  // namespace controls
