/*
 * Translates between the names of keys and pad inputs and the integers used for them elsewhere, by
 * searching or indexing constant tables. A key's integer is its row in KEYS; a pad input's is a
 * button number, 0 to 14, or 15 to 24 for an axis pushed one way. The find functions ignore case
 * and give -1 for an unknown name, while the name functions give an empty string, not null, for a
 * number out of range. Order carries meaning: PAD_AXIS_INPUTS, PAD_INPUT_WORDS and the arithmetic
 * in padAxisInput must change together.
 */
#include "controls/names.h"

#include <cctype>

namespace controls {
namespace {

// One row of KEYS; the row's index is the key itself.
struct KeyNameEntry {
    const char* name;
    // Not unique: Return and Keypad Enter both give 0x0D, so a code alone does not tell which key
    // was pressed.
    uint32_t virtualKey;
};

// SDL's key names (as SDL_GetKeyName gives them on a US layout) and the
// code each key gives the game (platform/sdl/keys.cpp): every key the game
// names, and a code for every other.
constexpr KeyNameEntry KEYS[] = {
    {"A", 0x41}, {"B", 0x42}, {"C", 0x43}, {"D", 0x44},
    {"E", 0x45}, {"F", 0x46}, {"G", 0x47}, {"H", 0x48},
    {"I", 0x49}, {"J", 0x4A}, {"K", 0x4B}, {"L", 0x4C},
    {"M", 0x4D}, {"N", 0x4E}, {"O", 0x4F}, {"P", 0x50},
    {"Q", 0x51}, {"R", 0x52}, {"S", 0x53}, {"T", 0x54},
    {"U", 0x55}, {"V", 0x56}, {"W", 0x57}, {"X", 0x58},
    {"Y", 0x59}, {"Z", 0x5A}, {"1", 0x31}, {"2", 0x32},
    {"3", 0x33}, {"4", 0x34}, {"5", 0x35}, {"6", 0x36},
    {"7", 0x37}, {"8", 0x38}, {"9", 0x39}, {"0", 0x30},
    {"Return", 0x0D}, {"Escape", 0x1B}, {"Backspace", 0x08}, {"Tab", 0x09},
    {"Space", 0x20}, {"-", 0xBD}, {"=", 0xBB}, {"[", 0xDB},
    {"]", 0xDD}, {"\\", 0xDC}, {"#", 0xDC}, {";", 0xBA},
    {"'", 0xDE}, {"`", 0xC0}, {",", 0xBC}, {".", 0xBE},
    {"/", 0xBF}, {"CapsLock", 0x14}, {"F1", 0x70}, {"F2", 0x71},
    {"F3", 0x72}, {"F4", 0x73}, {"F5", 0x74}, {"F6", 0x75},
    {"F7", 0x76}, {"F8", 0x77}, {"F9", 0x78}, {"F10", 0x79},
    {"F11", 0x7A}, {"F12", 0x7B}, {"PrintScreen", 0x2C}, {"ScrollLock", 0x91},
    {"Pause", 0x13}, {"Insert", 0x2D}, {"Home", 0x24}, {"PageUp", 0x21},
    {"Delete", 0x2E}, {"End", 0x23}, {"PageDown", 0x22}, {"Right", 0x27},
    {"Left", 0x25}, {"Down", 0x28}, {"Up", 0x26}, {"Numlock", 0x90},
    {"Keypad /", 0x6F}, {"Keypad *", 0x6A}, {"Keypad -", 0x6D}, {"Keypad +", 0x6B},
    {"Keypad Enter", 0x0D}, {"Keypad 1", 0x61}, {"Keypad 2", 0x62}, {"Keypad 3", 0x63},
    {"Keypad 4", 0x64}, {"Keypad 5", 0x65}, {"Keypad 6", 0x66}, {"Keypad 7", 0x67},
    {"Keypad 8", 0x68}, {"Keypad 9", 0x69}, {"Keypad 0", 0x60}, {"Keypad .", 0x6E},
    {"Application", 0x5D}, {"F13", 0x7C}, {"F14", 0x7D}, {"F15", 0x7E},
    {"F16", 0x7F}, {"F17", 0x80}, {"F18", 0x81}, {"F19", 0x82},
    {"F20", 0x83}, {"F21", 0x84}, {"F22", 0x85}, {"F23", 0x86},
    {"F24", 0x87}, {"Execute", 0x2B}, {"Help", 0x2F}, {"Select", 0x29},
    {"Mute", 0xAD}, {"VolumeUp", 0xAF}, {"VolumeDown", 0xAE}, {"Keypad ,", 0x6C},
    {"Clear", 0x0C}, {"Keypad Decimal", 0x6E}, {"Left Ctrl", 0x11}, {"Left Shift", 0x10},
    {"Left Alt", 0x12}, {"Left GUI", 0x5B}, {"Right Ctrl", 0x11}, {"Right Shift", 0x10},
    {"Right Alt", 0x12}, {"Right GUI", 0x5C}, {"ModeSwitch", 0x12}, {"AudioNext", 0xB0},
    {"AudioPrev", 0xB1}, {"AudioStop", 0xB2}, {"AudioPlay", 0xB3}, {"MediaSelect", 0xB5},
    {"Mail", 0xB4}, {"AC Search", 0xAA}, {"AC Home", 0xAC}, {"AC Back", 0xA6},
    {"AC Forward", 0xA7}, {"AC Stop", 0xA9}, {"AC Refresh", 0xA8}, {"AC Bookmarks", 0xAB},
    {"Sleep", 0x5F}, {"App1", 0xB6}, {"App2", 0xB7}, {"+", 0xBB},
    {"Keypad =", 0x88}, {"Menu", 0x88},
};

// The place is the button's number. PAD_START relies on "start" being at 6.
constexpr const char* PAD_BUTTONS[PAD_BUTTON_COUNT] = {
    "a",         "b",          "x",           "y",            "back",
    "guide",     "start",      "leftstick",   "rightstick",   "leftshoulder",
    "rightshoulder", "dpup",   "dpdown",      "dpleft",       "dpright",
};

// The two triggers must stay last, at 4 and 5: isTrigger and padAxisInput tell them from the
// sticks by number.
constexpr const char* PAD_AXES[PAD_AXIS_COUNT] = {
    "leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger",
};

// After the buttons, in this order.
constexpr const char* PAD_AXIS_INPUTS[PAD_INPUT_COUNT - PAD_BUTTON_COUNT] = {
    "leftx-", "leftx+", "lefty-", "lefty+", "rightx-",
    "rightx+", "righty-", "righty+", "lefttrigger", "righttrigger",
};

// The inputs in words, in the order of padInputName's: the buttons, then
// the axes' ways. A stick's axis pushed negative is left or up.
constexpr const char* PAD_INPUT_WORDS[PAD_INPUT_COUNT] = {
    "A button",          "B button",          "X button",         "Y button",
    "back button",       "guide button",      "start button",     "left stick press",
    "right stick press", "left shoulder",     "right shoulder",   "d-pad up",
    "d-pad down",        "d-pad left",        "d-pad right",      "left stick left",
    "left stick right",  "left stick up",     "left stick down",  "right stick left",
    "right stick right", "right stick up",    "right stick down", "left trigger",
    "right trigger",
};

// Equal but for the case of letters; differing lengths are ruled out first, so the loop can index
// both.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The table's size comes from its type, so no place may be left null: each one is read as a
// string.
template <size_t N>
int findIn(const char* const (&names)[N], std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (sameName(names[i], name)) return static_cast<int>(i);
    return -1;
}

}  // namespace

int findKey(std::string_view name) {
    // The alias is swapped for the real name before the search, as the table has no "Comma" row;
    // keyListName is the way back.
    if (sameName(name, "Comma")) name = ",";
    for (int i = 0; i < keyCount(); ++i)
        if (sameName(KEYS[i].name, name)) return i;
    return NO_KEY;
}

int keyCount() { return static_cast<int>(std::size(KEYS)); }

const char* keyName(int key) { return key >= 0 && key < keyCount() ? KEYS[key].name : ""; }

const char* keyListName(int key) {
    const char* name = keyName(key);
    // The first letter is enough, as no other name in KEYS starts with a comma. An unknown key's
    // empty name has '\0' there and passes through.
    return name[0] == ',' ? "Comma" : name;
}

// 0 stands for no such key; no row of KEYS has that code.
uint32_t keyVirtualKey(int key) { return key >= 0 && key < keyCount() ? KEYS[key].virtualKey : 0; }

int letterKey(uint32_t virtualKey) {
    // For these two ranges the code is the character itself: 0x41 is 'A', so the name becomes "A"
    // and the key 0. Lower case must stay out, since 0x61, an 'a' as a character, is the code of
    // Keypad 1.
    const bool letter = virtualKey >= 'A' && virtualKey <= 'Z';
    const bool digit = virtualKey >= '0' && virtualKey <= '9';
    if (!letter && !digit) return NO_KEY;
    // Ended with '\0' because findKey's string_view measures its length from it.
    const char name[2] = {static_cast<char>(virtualKey), '\0'};
    return findKey(name);
}

int findPadButton(std::string_view name) { return findIn(PAD_BUTTONS, name); }

int findPadAxis(std::string_view name) { return findIn(PAD_AXES, name); }

int findPadInput(std::string_view name) {
    // Buttons first, then axes with a direction: "righttrigger" is no button but place 9 of
    // PAD_AXIS_INPUTS, so it gives 15 + 9 = 24. A bare "leftx" matches neither table, as a stick's
    // axis needs its sign.
    if (const int button = findPadButton(name); button >= 0) return button;
    const int axis = findIn(PAD_AXIS_INPUTS, name);
    return axis >= 0 ? PAD_BUTTON_COUNT + axis : NO_PAD_INPUT;
}

const char* padButtonName(int button) {
    return button >= 0 && button < PAD_BUTTON_COUNT ? PAD_BUTTONS[button] : "";
}

const char* padAxisName(int axis) { return axis >= 0 && axis < PAD_AXIS_COUNT ? PAD_AXES[axis] : ""; }

const char* padInputName(int input) {
    if (input >= 0 && input < PAD_BUTTON_COUNT) return PAD_BUTTONS[input];
    // The reverse of findPadInput: 17 is 17 - 15 = place 2, "lefty-".
    if (input >= PAD_BUTTON_COUNT && input < PAD_INPUT_COUNT)
        return PAD_AXIS_INPUTS[input - PAD_BUTTON_COUNT];
    return "";
}

const char* padInputWords(int input) {
    return input >= 0 && input < PAD_INPUT_COUNT ? PAD_INPUT_WORDS[input] : "";
}

bool isTrigger(int axis) { return axis >= 4 && axis < PAD_AXIS_COUNT; }

int padAxisInput(int axis, bool positive) {
    if (axis < 0 || axis >= PAD_AXIS_COUNT) return NO_PAD_INPUT;
    // The four stick axes take two inputs each, eight in all, so the triggers follow at 15 + 8:
    // axis 5 gives 15 + 8 + 1 = 24, "righttrigger".
    if (isTrigger(axis)) return positive ? PAD_BUTTON_COUNT + 8 + (axis - 4) : NO_PAD_INPUT;
    // Negative comes before positive for each stick axis: lefty is axis 1, so its negative way is
    // 15 + 2 = 17 and its positive way 18.
    return PAD_BUTTON_COUNT + axis * 2 + (positive ? 1 : 0);
}

}  // namespace controls
