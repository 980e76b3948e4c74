/*
 * Runs the screen on which the players change their bindings: key and pad events edit bindings_,
 * and text() writes the whole panel afresh from the current state. Presses are first kept in lists
 * of what is held, which stop a repeat from acting twice and light up the rows. A new key then
 * goes to the keyboard check, to the action waiting for a key, or to the row commands, in that
 * order. row_ counts through both players' rows: divided by ROWS_PER_PLAYER it gives the player,
 * and the remainder is the action or, at ACTION_COUNT, the pad row. Only save() writes the
 * settings.
 */
#include "controls/screen.h"

#include <algorithm>
#include <cstdio>

#include "controls/names.h"
#include "controls/settings.h"
#include "desktop/printable.h"

namespace controls {
namespace {

// Columns of the rows: the action, its keys, its pad inputs. The defaults
// fit whole: player 2's fire keys "Return, Keypad Enter" and the fire row's
// "A button, right shoulder, right trigger". The panel is as wide as the
// title's key help, which it covers whole at 640 x 480; each line keeps its
// first and last letter's room blank, clear of the panel's border.
constexpr size_t KEYS_COLUMN = 24;
constexpr size_t PAD_COLUMN = 50;
constexpr size_t PANEL_WIDTH = 96;
// Where a line is cut: its last letter's room stays blank.
constexpr size_t LINE_WIDTH = PANEL_WIDTH - 1;

const char* const PLAYER_TITLES[PLAYER_COUNT] = {"player 1 (yellow)", "player 2 (red)"};

// The first test matters because findKey also gives NO_KEY for a name it lacks; two unknowns must
// not match.
bool named(int key, const char* name) { return key != NO_KEY && key == findKey(name); }

// Text cut to `width` characters, the highlight marks not counted.
void appendTo(std::string& line, const std::string& text, size_t width) {
    // What the line already shows counts too, so `width` is a column of the whole line: with 94
    // characters shown and a width of 95, only one more letter goes in.
    size_t shown = 0;
    for (char ch : line) shown += ch != HIGHLIGHT ? 1 : 0;
    bool lit = false;
    for (char ch : text) {
        // Marks are copied even past the cut, so text cut inside a highlight still gets its
        // closing mark.
        if (ch == HIGHLIGHT) {
            lit = !lit;
            line += ch;
        } else if (shown < width) {
            line += ch;
            ++shown;
        }
    }
    // Closes a highlight that the text itself left open, which would otherwise run on into what
    // follows.
    if (lit) line += HIGHLIGHT;
}

void padTo(std::string& line, size_t column) {
    size_t shown = 0;
    for (char ch : line) shown += ch != HIGHLIGHT ? 1 : 0;
    // The gap is counted without marks: " > forward" shows 10 characters, so column 24 takes 14
    // spaces. A line already at the column still gets one space, to keep the next text apart.
    if (shown < column) line.append(column - shown, ' ');
    else line += ' ';
}

std::string lit(const std::string& text, bool on) {
    return on ? HIGHLIGHT + text + HIGHLIGHT : text;
}

// The room of a message line, as text() cuts it after its blank first letter.
constexpr size_t MESSAGE_WIDTH = LINE_WIDTH - 1;

// A failed save as the panel has room for it: the reason first, then what
// could not be done to which file, then the folder it is in, each cut from
// the middle when it is wider than the panel. Never cut at the edge, where
// the reason would be.
std::string faultLines(const SaveFault& fault) {
    const size_t slash = fault.path.rfind('/');
    const std::string name = slash == std::string::npos ? fault.path : fault.path.substr(slash + 1);
    std::string text = "not saved: " + fault.reason + "\n" + fault.doing + " ";
    // The file name shares its line with `doing` and a space. The min keeps the unsigned
    // subtraction from wrapping round when `doing` alone fills the line.
    const size_t room = MESSAGE_WIDTH - std::min(MESSAGE_WIDTH, fault.doing.size() + 1);
    text += desktop::printableWithin(name, room);
    if (slash != std::string::npos) {
        // A file directly under the root has its slash at 0, where the substring would be empty,
        // so the folder is written out.
        const std::string in = slash == 0 ? "/" : fault.path.substr(0, slash);
        // The 3 is the room of "in ".
        text += "\nin " + desktop::printableWithin(in, MESSAGE_WIDTH - 3);
    }
    return text;
}

void sayOnStandardError(const std::string& line) {
    std::fprintf(stderr, "Grindlor: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace

ControlsScreen::ControlsScreen(const Bindings& bindings, std::string settingsPath, Say say)
    : bindings_(bindings), path_(std::move(settingsPath)),
      say_(say ? std::move(say) : Say(sayOnStandardError)) {}

void ControlsScreen::keyDown(uint32_t physical, int key, const std::string& name) {
    // A physical key already in the list is a repeat of a held one. It is known by `physical`, not
    // by `key`, since different keys the table lacks all share NO_KEY.
    const bool again = std::any_of(heldKeys_.begin(), heldKeys_.end(),
                                   [&](const HeldKey& h) { return h.physical == physical; });
    // Kept even when the screen is not open, so that a key already down is known and its repeats
    // do nothing once it opens.
    if (!again) heldKeys_.push_back({physical, key, name});
    if (again || !open()) return;
    const int player = row_ / ROWS_PER_PLAYER;
    const int item = row_ % ROWS_PER_PLAYER;
    if (checking_) {
        // Every other key is only shown: the players' own are Enter and the arrows.
        if (named(key, "Escape")) {
            checking_ = false;
            message_.clear();
        }
        return;
    }
    if (waiting_) {
        // Escape is taken before bindKey sees it, so it ends the wait instead of being refused as
        // a reserved key.
        if (named(key, "Escape")) {
            waiting_ = false;
            message_ = "kept as it was";
        } else {
            // A refused key leaves waiting_ set, so the player can simply press another.
            bindKey(key, name);
        }
        return;
    }
    if (named(key, "Up")) {
        // ROW_COUNT is added first so that going up from row 0 gives the last row and not -1.
        row_ = (row_ + ROW_COUNT - 1) % ROW_COUNT;
    } else if (named(key, "Down")) {
        row_ = (row_ + 1) % ROW_COUNT;
    } else if (named(key, "Space")) {
        // The pad row has no key to wait for; each press of space steps to the next choice.
        if (item == ACTION_COUNT) {
            nextPadChoice(player);
        } else {
            waiting_ = true;
            message_ = "press a key or pad button for " + holderText({player, item}) +
                       " (esc: keep it)";
        }
    } else if (named(key, "Backspace") || named(key, "Delete")) {
        restoreRow(player, item);
    } else if (named(key, "Tab")) {
        checking_ = true;
        message_.clear();
    } else if (named(key, "Return") || named(key, "Keypad Enter")) {
        save();
    } else if (named(key, "Escape")) {
        // Leaves without touching the settings file.
        state_ = State::left;
    }
}

// Gives one row its defaults back while keeping each key with one action. If player 1's fire has
// taken Up, restoring player 2's forward leaves its key list empty and the message names Up as
// left out.
void ControlsScreen::restoreRow(int player, int item) {
    const PlayerBindings& defaults = defaultBindings().players[player];
    PlayerBindings& mine = bindings_.players[player];
    if (item == ACTION_COUNT) {
        mine.pad = defaults.pad;
        message_ = "player " + std::to_string(player + 1) + "'s pad: " + padSettingText(mine.pad);
        return;
    }
    // What another action has taken in the meantime stays that action's.
    const Holder chosen{player, item};
    std::string taken;
    const auto leftOut = [&](const char* name) {
        taken += (taken.empty() ? "" : ", ") + std::string(name);
    };
    mine.keys[item].clear();
    for (int key : defaults.keys[item]) {
        // Leaving `chosen` out keeps the half-filled list from counting. Keys are looked up among
        // both players, pad inputs below only among this player's.
        if (keyHolder(bindings_, key, chosen).found()) leftOut(keyName(key));
        else mine.keys[item].push_back(key);
    }
    mine.padInputs[item].clear();
    for (int input : defaults.padInputs[item]) {
        if (padInputHolder(bindings_, player, input, chosen).found()) leftOut(padInputWords(input));
        else mine.padInputs[item].push_back(input);
    }
    message_ = holderText(chosen) + ": its default again" +
               (taken.empty() ? "" : ", but for what other actions have: " + taken);
}

void ControlsScreen::keyUp(uint32_t physical) {
    // Goes by the physical key, as keyDown does, so a release clears the right entry even for a
    // key without a name in the table.
    heldKeys_.erase(std::remove_if(heldKeys_.begin(), heldKeys_.end(),
                                   [&](const HeldKey& h) { return h.physical == physical; }),
                    heldKeys_.end());
}

// Called while waiting_, for the current row. Each refusal returns before waiting_ is cleared, so
// the screen goes on waiting with the reason as its message.
void ControlsScreen::bindKey(int key, const std::string& name) {
    const Holder chosen{row_ / ROWS_PER_PLAYER, row_ % ROWS_PER_PLAYER};
    if (key == NO_KEY) {
        message_ = name + " cannot be bound: the settings have no name for it";
        return;
    }
    if (const char* why = reservedKey(key)) {
        message_ = std::string(keyName(key)) + " cannot be bound: it is " + why;
        return;
    }
    // The action's own keys are no conflict: pressing one it already has is accepted.
    const Holder other = keyHolder(bindings_, key, chosen);
    if (other.found()) {
        message_ = std::string(keyName(key)) + " is " + holderText(other) + " already";
        return;
    }
    // Replaces the whole list: after Return is pressed for player 2's fire, Keypad Enter no longer
    // fires.
    bindings_.players[chosen.player].keys[chosen.action] = {key};
    waiting_ = false;
    message_ = holderText(chosen) + ": " + keyName(key);
}

// The counterpart of bindKey for pads, but a conflict is looked for only within the same player's
// inputs.
void ControlsScreen::bindPadInput(int input) {
    const Holder chosen{row_ / ROWS_PER_PLAYER, row_ % ROWS_PER_PLAYER};
    if (const char* why = reservedPadInput(input)) {
        message_ = std::string(padInputWords(input)) + " cannot be bound: it is " + why;
        return;
    }
    const Holder other = padInputHolder(bindings_, chosen.player, input, chosen);
    if (other.found()) {
        message_ = std::string(padInputWords(input)) + " is " + holderText(other) + " on the pad already";
        return;
    }
    bindings_.players[chosen.player].padInputs[chosen.action] = {input};
    waiting_ = false;
    message_ = holderText(chosen) + " on the pad: " + padInputWords(input);
}

// Keeps the list of held inputs free of duplicates, and binds on the first press only. A release
// is handled in any mode, so that nothing stays lit.
void ControlsScreen::padInput(uint32_t pad, int input, bool down) {
    const auto same = [&](const HeldPadInput& h) { return h.pad == pad && h.input == input; };
    const bool held = std::any_of(heldPadInputs_.begin(), heldPadInputs_.end(), same);
    if (!down) {
        heldPadInputs_.erase(std::remove_if(heldPadInputs_.begin(), heldPadInputs_.end(), same),
                             heldPadInputs_.end());
        return;
    }
    if (held) return;
    heldPadInputs_.push_back({pad, input});
    if (open() && waiting_) bindPadInput(input);
}

void ControlsScreen::padButton(uint32_t pad, int button, bool down) {
    if (button >= 0 && button < PAD_BUTTON_COUNT) padInput(pad, button, down);
}

// Turns an axis's stream of values into presses and releases, so that a stick or trigger can be
// bound and lit like a button. The last way of each axis of each pad is kept in axes_, and only a
// change of way goes on to padInput.
void ControlsScreen::padAxis(uint32_t pad, int axis, int32_t value) {
    if (axis < 0 || axis >= PAD_AXIS_COUNT) return;
    auto found = std::find_if(axes_.begin(), axes_.end(),
                              [&](const AxisWay& a) { return a.pad == pad && a.axis == axis; });
    if (found == axes_.end()) found = axes_.insert(axes_.end(), {pad, axis, 0});
    // A trigger has no input for the negative way, so such values count as 0.
    if (isTrigger(axis)) value = std::max(value, 0);
    const int8_t now = axisWay(found->way, value);
    if (now == found->way) return;
    // The old way is released before the new one is pressed: leftx going straight from negative to
    // positive releases input 15, then presses 16.
    if (found->way != 0) padInput(pad, padAxisInput(axis, found->way > 0), false);
    found->way = now;
    if (now != 0) padInput(pad, padAxisInput(axis, now > 0), true);
}

void ControlsScreen::setPads(const std::vector<PadInfo>& pads) {
    // Stored first, since `gone` looks the pads up in the new list.
    pads_ = pads;
    const auto gone = [&](uint32_t pad) {
        return std::none_of(pads_.begin(), pads_.end(), [&](const PadInfo& p) { return p.id == pad; });
    };
    // An entry left behind would make padInput take a later press under the same id as already
    // held and ignore it.
    heldPadInputs_.erase(std::remove_if(heldPadInputs_.begin(), heldPadInputs_.end(),
                                        [&](const HeldPadInput& h) { return gone(h.pad); }),
                         heldPadInputs_.end());
    // Likewise, a way left behind would be the starting point for the next value under that id.
    axes_.erase(std::remove_if(axes_.begin(), axes_.end(), [&](const AxisWay& a) { return gone(a.pad); }),
                axes_.end());
}

void ControlsScreen::nextPadChoice(int player) {
    // first, second, none, then each pad plugged in by its GUID.
    std::vector<PadSetting> choices = {{PadChoice::first, {}}, {PadChoice::second, {}},
                                       {PadChoice::none, {}}};
    for (const PadInfo& pad : pads_) {
        const PadSetting byGuid{PadChoice::guid, pad.guid};
        // Two pads with the same GUID make one choice; listed twice, the search below would find
        // the first again and never get past it.
        if (std::find(choices.begin(), choices.end(), byGuid) == choices.end())
            choices.push_back(byGuid);
    }
    PadSetting& now = bindings_.players[player].pad;
    const auto at = std::find(choices.begin(), choices.end(), now);
    // Wraps round after the last choice. A setting not among them, such as the GUID of a pad since
    // unplugged, also goes to "first".
    now = at == choices.end() || at + 1 == choices.end() ? choices.front() : *(at + 1);
    message_ = "player " + std::to_string(player + 1) + "'s pad: " + padSettingText(now);
}

void ControlsScreen::save() {
    SaveFault fault;
    if (!saveSettings(path_, bindings_, fault)) {
        // On failure state_ is left as it was and the edits stay in bindings_, so saving can be
        // tried again. The panel gets the shortened lines, say_ the full text.
        message_ = faultLines(fault);
        say_("the controls are not saved: " + fault.text());
        return;
    }
    state_ = State::saved;
    message_ = "saved";
}

// Whether the input is down on a pad that is this player's. The held list knows only pad ids, so
// the player comes from pads_; a pad given to nobody lights no row.
bool ControlsScreen::padHeld(int player, int input) const {
    for (const HeldPadInput& h : heldPadInputs_) {
        if (h.input != input) continue;
        for (const PadInfo& pad : pads_)
            if (pad.id == h.pad && pad.player == player) return true;
    }
    return false;
}

std::string ControlsScreen::rowText(int row) const {
    const int player = row / ROWS_PER_PLAYER;
    const int item = row % ROWS_PER_PLAYER;
    const PlayerBindings& mine = bindings_.players[player];
    // All three markers are three characters wide, so the names stay in line as the choice moves.
    std::string line = row == row_ ? (waiting_ ? " ? " : " > ") : "   ";
    if (item == ACTION_COUNT) {
        line += "pad";
        padTo(line, KEYS_COLUMN);
        std::string which = padSettingText(mine.pad);
        if (mine.pad.choice == PadChoice::guid) which = "the pad " + which;
        std::string plugged = "none plugged in";
        for (const PadInfo& pad : pads_)
            if (pad.player == player) plugged = pad.name.empty() ? "a pad" : pad.name;
        appendTo(line, which + ": " + plugged, LINE_WIDTH);
        return line;
    }
    bool held = false;
    std::string keys;
    for (int key : mine.keys[item]) {
        const bool down = std::any_of(heldKeys_.begin(), heldKeys_.end(),
                                      [&](const HeldKey& h) { return h.key == key; });
        held = held || down;
        keys += (keys.empty() ? "" : ", ") + lit(keyName(key), down);
    }
    std::string inputs;
    for (int input : mine.padInputs[item]) {
        const bool down = padHeld(player, input);
        held = held || down;
        inputs += (inputs.empty() ? "" : ", ") + lit(padInputWords(input), down);
    }
    // The action's name lights up when any one of its keys or pad inputs is down.
    line += lit(actionName(item), held);
    padTo(line, KEYS_COLUMN);
    // Cut two short of the pad column, so that at least two blanks part the lists. The default
    // "Return, Keypad Enter" ends at 24 + 20 = 44, within the 48.
    appendTo(line, keys.empty() ? "-" : keys, PAD_COLUMN - 2);
    padTo(line, PAD_COLUMN);
    appendTo(line, inputs.empty() ? "-" : inputs, LINE_WIDTH);
    return line;
}

std::string ControlsScreen::text() const {
    // The heading, centred, spans the panel: it sets the panel's width.
    std::string heading = std::string((PANEL_WIDTH - 10) / 2, ' ') + lit(" controls ", true);
    padTo(heading, PANEL_WIDTH);
    std::string text = heading + "\n";
    for (int p = 0; p < PLAYER_COUNT; ++p) {
        std::string title = std::string("   ") + PLAYER_TITLES[p];
        padTo(title, KEYS_COLUMN);
        title += "keys";
        padTo(title, PAD_COLUMN);
        title += "pad";
        text += "\n" + title + "\n";
        for (int i = 0; i < ROWS_PER_PLAYER; ++i) text += rowText(p * ROWS_PER_PLAYER + i) + "\n";
    }
    std::string held;
    // By the name each press came with, so a key that the table lacks is reported too.
    for (const HeldKey& h : heldKeys_) held += (held.empty() ? "" : " ") + h.name;
    std::string reports = " the keyboard reports: ";
    appendTo(reports, held.empty() ? "no key held" : held, LINE_WIDTH);
    text += "\n" + reports + "\n\n";
    if (checking_) {
        text += " " + lit(" keyboard check ", true) +
                " both players hold their keys at once: each key held lights up\n"
                " where it is bound, and a key the keyboard drops stays dark. esc: end the check\n";
    } else {
        text += " up/down: choose   space: change   backspace: its default   tab: keyboard check\n"
                " enter: save and play   esc: leave without saving\n";
    }
    // Each line of the message cut at the panel's edge, should one be wider.
    for (size_t at = 0; at <= message_.size();) {
        const size_t end = std::min(message_.find('\n', at), message_.size());
        std::string line = " ";
        appendTo(line, message_.substr(at, end - at), LINE_WIDTH);
        text += "\n" + line;
        at = end + 1;
    }
    return text;
}

}  // namespace controls
