/*
 * Builds the default bindings from tables of names, answers who holds a key or pad input, and
 * writes bindings out as text. makeDefaults turns the names into the indexes of controls/names.h
 * through named, and defaultBindings keeps the one result that restoreDefault copies from. The
 * holder functions scan in player and action order, so a key in two lists is reported for the
 * first. Nothing here refuses a binding: a caller asks reservedKey or reservedPadInput, then the
 * matching holder function, before it changes a list.
 */
#include "controls/bindings.h"

#include <algorithm>

#include "app/keyboard.h"
#include "controls/names.h"
#include "platform/window.h"

namespace controls {
namespace {

constexpr const char* ACTION_NAMES[ACTION_COUNT] = {"forward", "backward", "left", "right",
                                                     "fire"};

// The actions are the tanks' own, in the game's order: a binding's action
// is an index of the game's key table.
static_assert(PLAYER_COUNT == TANK_COUNT && int{ACTION_COUNT} == TANK_ACTION_COUNT);
static_assert(int{FORWARD} == TANK_FORWARD && int{BACKWARD} == TANK_BACKWARD &&
              int{TURN_LEFT} == TANK_TURN_LEFT && int{TURN_RIGHT} == TANK_TURN_RIGHT &&
              int{FIRE} == TANK_FIRE);

constexpr const char* DEFAULT_KEYS[PLAYER_COUNT][ACTION_COUNT][2] = {
    {{"R"}, {"C"}, {"D"}, {"G"}, {"A"}},
    {{"Up"}, {"Down"}, {"Left"}, {"Right"}, {"Return", "Keypad Enter"}},
};

constexpr const char* DEFAULT_PAD_INPUTS[ACTION_COUNT][3] = {
    {"dpup", "lefty-"},
    {"dpdown", "lefty+"},
    {"dpleft", "leftx-"},
    {"dpright", "leftx+"},
    {"a", "rightshoulder", "righttrigger"},
};

// The table's names as keys or pad inputs, by `find`; the unused places
// of a row are null.
template <size_t N>
std::vector<int> named(const char* const (&names)[N], int (*find)(std::string_view)) {
    // A name that `find` does not know would go in as -1, so the defaults must be spelled as in
    // the tables of controls/names.cpp, in any case.
    std::vector<int> found;
    for (const char* name : names)
        if (name != nullptr) found.push_back(find(name));
    return found;
}

Bindings makeDefaults() {
    Bindings bindings;
    for (int p = 0; p < PLAYER_COUNT; ++p) {
        for (int a = 0; a < ACTION_COUNT; ++a) {
            bindings.players[p].keys[a] = named(DEFAULT_KEYS[p][a], findKey);
            bindings.players[p].padInputs[a] = named(DEFAULT_PAD_INPUTS[a], findPadInput);
        }
    }
    // Player 1 keeps PadSetting's own default, first; without this line both players would ask for
    // the first pad.
    bindings.players[1].pad.choice = PadChoice::second;
    return bindings;
}

bool holds(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool same(Holder a, Holder b) { return a.player == b.player && a.action == b.action; }

}  // namespace

const char* actionName(int action) {
    return action >= 0 && action < ACTION_COUNT ? ACTION_NAMES[action] : "";
}

// No range check, unlike actionName: both numbers must be valid places of the table.
uint32_t gameKey(int player, int action) { return TANK_KEYS[player][action].virtualKey; }

bool isActionKey(uint32_t virtualKey) { return tankKeyPlace(virtualKey).player >= 0; }

const Bindings& defaultBindings() {
    // Built on the first call and kept to the program's end, so callers may hold on to the
    // reference.
    static const Bindings defaults = makeDefaults();
    return defaults;
}

// Leaves the player's pad setting alone and does not look whether another action has taken a
// default key since; ControlsScreen::restoreRow does that check for itself.
void restoreDefault(Bindings& bindings, int player, int action) {
    const PlayerBindings& from = defaultBindings().players[player];
    bindings.players[player].keys[action] = from.keys[action];
    bindings.players[player].padInputs[action] = from.padInputs[action];
}

const char* reservedKey(int key) {
    // Goes by the code, not the key, so keys that share one are reserved together: Left Alt and
    // Right Alt both give 0x12.
    switch (keyVirtualKey(key)) {
        case plat::VK_F1: return "the game's own key for a new match";
        case plat::VK_F2: return "the game's own key for the sound";
        case plat::VK_F3: return "the game's own key for the stereo sides";
        case plat::VK_ESCAPE: return "the game's own key to quit";
        case plat::VK_F10: return "the window's key (F10)";
        case plat::VK_MENU: return "the window's key (Alt+Enter)";
        default: return nullptr;
    }
}

const char* reservedPadInput(int input) {
    return input == PAD_START ? "the pad's key for a new match (F1)" : nullptr;
}

// The default `except` is {-1, -1}, which no pair of the loops equals, so then nothing is left
// out.
Holder keyHolder(const Bindings& bindings, int key, Holder except) {
    for (int p = 0; p < PLAYER_COUNT; ++p)
        for (int a = 0; a < ACTION_COUNT; ++a)
            if (!same({p, a}, except) && holds(bindings.players[p].keys[a], key)) return {p, a};
    return {};
}

// Looks at one player only: both players may bind the same input, as the defaults do, each for
// their own pad.
Holder padInputHolder(const Bindings& bindings, int player, int input, Holder except) {
    for (int a = 0; a < ACTION_COUNT; ++a)
        if (!same({player, a}, except) && holds(bindings.players[player].padInputs[a], input))
            return {player, a};
    return {};
}

std::string holderText(Holder holder) {
    if (!holder.found()) return "nobody's";
    return "player " + std::to_string(holder.player + 1) + "'s " + actionName(holder.action);
}

std::string keyList(const std::vector<int>& keys) {
    std::string text;
    // keyListName rather than keyName: a "," key written as itself could not be told from the
    // separator.
    for (int key : keys) text += (text.empty() ? "" : ", ") + std::string(keyListName(key));
    return text;
}

std::string padInputList(const std::vector<int>& inputs) {
    std::string text;
    for (int input : inputs) text += (text.empty() ? "" : ", ") + std::string(padInputName(input));
    return text;
}

std::string padSettingText(const PadSetting& pad) {
    switch (pad.choice) {
        case PadChoice::first: return "first";
        case PadChoice::second: return "second";
        case PadChoice::none: return "none";
        case PadChoice::guid: return pad.guid;
    }
    return "";
}

}  // namespace controls
