// The controls screen (grindlor --controls): both players' actions with
// their keys and pad inputs, changed and saved, and a keyboard check.
//
//     Up / Down  choose a row       Space  change it: the next key or pad
//     Backspace  its default again         button pressed (Esc keeps it)
//     Tab        the keyboard check Enter  save and play
//     Esc        leave without saving
//
// A key that another action has is refused, saying whose it is, and so are
// the game's own keys. The pad row cycles first, second, none and the pads
// plugged in. Every key held lights up where it is bound, and the keys
// the keyboard reports held are listed. In the keyboard check keys do
// nothing else (the players' own include Enter and the arrows) until Esc:
// two players pressing at once see which of their keys this keyboard drops.
//
// Nothing here draws: text() is the panel, which the backend shows over the
// game's picture (platform/soft/overlay.h), never in the game's frame. A
// save that fails says why on the panel, the reason first and the path in
// the room the panel has, and whole through `say` (standard error unless
// told otherwise).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/bindings.h"
#include "controls/translate.h"

namespace controls {

// Marks the start and end of lit text in the panel: the overlay draws it
// in reverse.
constexpr char HIGHLIGHT = '\x01';

class ControlsScreen {
public:
    enum class State { open, saved, left };

    // A line for the player outside the panel, without a program's name.
    using Say = std::function<void(const std::string& line)>;

    // Without `say`, its lines go to standard error as the game's.
    ControlsScreen(const Bindings& bindings, std::string settingsPath, Say say = {});

    State state() const { return state_; }
    bool open() const { return state_ == State::open; }
    // As changed here (saved or not).
    const Bindings& bindings() const { return bindings_; }

    // A key as the host reports it (see Translator::keyDown): `name` is
    // what the panel calls it.
    void keyDown(uint32_t physical, int key, const std::string& name);
    void keyUp(uint32_t physical);
    void padButton(uint32_t pad, int button, bool down);
    void padAxis(uint32_t pad, int axis, int32_t value);
    // The pads plugged in and whose they are (Translator::pads()); what a
    // pad pulled out held is let go.
    void setPads(const std::vector<PadInfo>& pads);

    // The panel, lines separated by '\n', lit text between two HIGHLIGHTs.
    std::string text() const;
    // The lines under the rows (separated by '\n'): what the last key did.
    const std::string& message() const { return message_; }

private:
    static constexpr int ROWS_PER_PLAYER = ACTION_COUNT + 1;  // the actions, the pad
    static constexpr int ROW_COUNT = PLAYER_COUNT * ROWS_PER_PLAYER;

    void restoreRow(int player, int item);
    void bindKey(int key, const std::string& name);
    void bindPadInput(int input);
    void padInput(uint32_t pad, int input, bool down);
    void nextPadChoice(int player);
    void save();
    bool padHeld(int player, int input) const;
    std::string rowText(int row) const;

    Bindings bindings_;
    std::string path_;
    Say say_;
    State state_ = State::open;
    int row_ = 0;
    bool waiting_ = false;  // for the next key or pad input of the chosen row
    bool checking_ = false;  // the keyboard check: keys are only shown
    std::string message_;
    std::vector<PadInfo> pads_;

    struct HeldKey {
        uint32_t physical;
        int key;
        std::string name;
    };
    std::vector<HeldKey> heldKeys_;  // in the order they went down
    struct HeldPadInput {
        uint32_t pad;
        int input;
    };
    std::vector<HeldPadInput> heldPadInputs_;
    struct AxisWay {
        uint32_t pad;
        int axis;
        int8_t way;
    };
    std::vector<AxisWay> axes_;
};

}  // namespace controls
