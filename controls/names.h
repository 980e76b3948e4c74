// The names of what a player touches: keyboard keys as SDL names them (the
// names the settings file and the replay scripts use), and a gamepad's
// buttons and axes as SDL's game-controller API names them. Plain tables:
// nothing here needs SDL, so the replay tool reads the same names. A pad's
// inputs have words for a person besides ("left stick up" for lefty-),
// which the screens show and no file keeps.
#pragma once

#include <cstdint>
#include <string_view>

namespace controls {

// A key is its place in the table of names; NO_KEY for one the table lacks.
constexpr int NO_KEY = -1;

// The key of a name in any case ("keypad 8" is "Keypad 8"), or NO_KEY.
// "Comma" names the "," key too, which a list of keys separated by commas
// cannot hold.
int findKey(std::string_view name);
int keyCount();
// SDL's own spelling of the key's name.
const char* keyName(int key);
// The name as a settings list writes it: "Comma" for ",".
const char* keyListName(int key);
// The virtual-key code the key gives the game when no binding says otherwise.
uint32_t keyVirtualKey(int key);
// The letter or digit key whose plain code is `virtualKey`, or NO_KEY: for a
// key the layout names in another script, known by where it sits.
int letterKey(uint32_t virtualKey);

// A gamepad's buttons in SDL's order (a = 0 ... dpright = 14) and its axes
// (leftx = 0 ... righttrigger = 5), the numbers SDL gives them.
constexpr int PAD_BUTTON_COUNT = 15;
constexpr int PAD_AXIS_COUNT = 6;
constexpr int PAD_START = 6;
// What can be bound on a pad: each button, and each way of each axis
// ("lefty-" up, "lefty+" down; a trigger only pulls one way).
constexpr int PAD_INPUT_COUNT = PAD_BUTTON_COUNT + 10;
constexpr int NO_PAD_INPUT = -1;

int findPadButton(std::string_view name);  // -1 when unknown
int findPadAxis(std::string_view name);    // -1 when unknown
int findPadInput(std::string_view name);   // NO_PAD_INPUT when unknown
const char* padButtonName(int button);
const char* padAxisName(int axis);
const char* padInputName(int input);
// The input as a player says it: "A button", "d-pad left", "left stick up",
// "right trigger"; "" when there is no such input.
const char* padInputWords(int input);
// The input of an axis pushed one way, or NO_PAD_INPUT (a trigger pushed back).
int padAxisInput(int axis, bool positive);
bool isTrigger(int axis);

}  // namespace controls
