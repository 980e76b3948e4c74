// From what the players touch to the game's own keys (controls/translate.h).
#include "controls/translate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/names.h"
#include "controls/settings.h"
#include "platform/window.h"

namespace {

using controls::KeyMessage;
using controls::KeyMessages;
using controls::Translator;
using controls::VK_UNASSIGNED;

// Braces fill KeyMessage by position: down or up, the key code, then whether it repeats. A repeat
// is therefore a down message with the last flag set.
constexpr KeyMessage down(uint32_t key) { return {true, key, false}; }
constexpr KeyMessage repeat(uint32_t key) { return {true, key, true}; }
constexpr KeyMessage up(uint32_t key) { return {false, key, false}; }

// Turns messages into text so that a failed comparison prints something readable. Order counts,
// and an empty list gives an empty string: up('A') then up('R') reads "up 65; up 82; ".
std::string shown(const KeyMessages& messages) {
    std::string text;
    for (const KeyMessage& m : messages)
        text += std::string(m.down ? (m.repeat ? "repeat " : "down ") : "up ") +
                std::to_string(m.virtualKey) + "; ";
    return text;
}

// The text must parse without a single message. front() is reached only when the check fails,
// because gtest evaluates the streamed part only then, so an empty vector is never read.
controls::Bindings settings(const std::string& text) {
    std::vector<controls::SettingsMessage> messages;
    controls::Bindings bindings = controls::parseSettings(text, messages);
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    return bindings;
}

// A key by its name, as a host reports it: its own number is its place in
// the table, its own code the table's.
struct Keyboard {
    // Held only by reference: which keys are down is remembered in the translator, so a press and
    // its later release must go through the same one.
    Translator& translator;
    KeyMessages press(const char* name) {
        KeyMessages out;
        const int key = controls::findKey(name);
        translator.keyDown(static_cast<uint32_t>(key), key, controls::keyVirtualKey(key), out);
        return out;
    }
    KeyMessages release(const char* name) {
        KeyMessages out;
        const int key = controls::findKey(name);
        translator.keyUp(static_cast<uint32_t>(key), key, controls::keyVirtualKey(key), out);
        return out;
    }
};

// expected is the complete output of the step, so empty braces claim that nothing is sent.
struct KeyStep {
    bool press;
    const char* key;
    KeyMessages expected;
};

struct BindingCase {
    const char* what;
    const char* settings;
    // Played in order on one translator; a later step may depend on keys that earlier ones left
    // down.
    std::vector<KeyStep> steps;
};

// Runs each case through press and release and compares every step's output, including the steps
// that should stay silent.
TEST(Translation, KeysThroughTheBindings) {
    using namespace plat;
    // Holding is counted per code sent, not per key touched. With W and Keypad 8 both on forward,
    // W sends down 'R', Keypad 8 adds nothing, and its second press is a repeat because it is
    // itself already down. Letting go of W is silent while Keypad 8 still holds, and only the last
    // release sends up 'R'. Keys bound to nothing share VK_UNASSIGNED in the same way.
    const BindingCase cases[] = {
        {"the defaults are the game's own keys",
         "",
         {{true, "R", {down('R')}},
          {true, "R", {repeat('R')}},
          {false, "R", {up('R')}},
          {true, "Up", {down(VK_UP)}},
          {false, "Up", {up(VK_UP)}},
          {true, "Keypad Enter", {down(VK_RETURN)}},
          {false, "Keypad Enter", {up(VK_RETURN)}},
          {true, "F1", {down(VK_F1)}},
          {true, "Escape", {down(VK_ESCAPE)}},
          {true, "Q", {down('Q')}}}},
        {"remapped: W drives, R no longer does but is still a key",
         "[player1]\nforward = W\n",
         {{true, "W", {down('R')}},
          {false, "W", {up('R')}},
          {true, "R", {down(VK_UNASSIGNED)}},
          {false, "R", {up(VK_UNASSIGNED)}}}},
        {"bindings, not people: player 2's key pressed by player 1",
         "[player1]\nfire = Left Shift\n[player2]\nfire = A\n",
         {{true, "A", {down(VK_RETURN)}},
          {true, "Left Shift", {down('A')}},
          {true, "Return", {down(VK_UNASSIGNED)}}}},
        {"a key unbound altogether",
         "[player2]\nfire =\n",
         {{true, "Return", {down(VK_UNASSIGNED)}},
          {true, "Keypad Enter", {}},  // the other unbound key holds the same code
          {false, "Return", {}},
          {false, "Keypad Enter", {up(VK_UNASSIGNED)}}}},
        {"two keys for one action hold it together",
         "[player1]\nforward = W, Keypad 8\n",
         {{true, "W", {down('R')}},
          {true, "Keypad 8", {}},
          {true, "Keypad 8", {repeat('R')}},
          {false, "W", {}},
          {false, "Keypad 8", {up('R')}}}},
        {"a release never seen pressed still reaches the game",
         "",
         {{false, "G", {up('G')}}}},
    };
    for (const BindingCase& c : cases) {
        // A new translator for each case, since some cases end with keys still down that would
        // silence or change the next one's messages.
        Translator translator(settings(c.settings));
        Keyboard keyboard{translator};
        for (const KeyStep& step : c.steps) {
            const KeyMessages got = step.press ? keyboard.press(step.key) : keyboard.release(step.key);
            EXPECT_EQ(shown(got), shown(step.expected))
                << c.what << ": " << (step.press ? "press " : "release ") << step.key;
        }
    }
}

// Pads by the host's numbers; their GUIDs as a host would give them.
struct PadStep {
    enum Kind { added, removed, button, axis } kind;
    uint32_t pad;
    // The defaults let a step stop early, as in {S::added, 7}. Fields are filled by position, so a
    // removal that expects messages must still spell out "" and 0 before them.
    const char* what = "";  // the button or axis
    int32_t value = 0;      // an axis's position, or a button's 1 down / 0 up
    KeyMessages expected = {};
};

// The same number always gives the same GUID, which is how a pad pulled out and added again can be
// known as the one from before.
std::string guidOf(uint32_t pad) { return "0300000000000000000000000000000" + std::to_string(pad); }

// Keeps no state of its own, so a second call with the same translator carries on from where the
// first left the pads. Step numbers in failures start at 0 in each call.
void play(Translator& translator, const std::vector<PadStep>& steps, const char* what) {
    int n = 0;
    for (const PadStep& step : steps) {
        KeyMessages got;
        switch (step.kind) {
            // padAdded has no list to fill, so got stays empty and an added step must expect
            // nothing.
            case PadStep::added: translator.padAdded(step.pad, guidOf(step.pad), "pad"); break;
            case PadStep::removed: translator.padRemoved(step.pad, got); break;
            case PadStep::button:
                translator.padButton(step.pad, controls::findPadButton(step.what), step.value != 0, got);
                break;
            case PadStep::axis:
                translator.padAxis(step.pad, controls::findPadAxis(step.what), step.value, got);
                break;
        }
        EXPECT_EQ(shown(got), shown(step.expected)) << what << ", step " << n;
        ++n;
    }
}

// Follows ownership and held keys through one session. Pad 7 holds 'R' by stick and d-pad and 'A'
// by the shoulder button, yet its removal sends one up for each code, 'A' first although 'R' went
// down earlier.
TEST(Translation, PadsPluggedInPulledOutAndPluggedInAgain) {
    using namespace plat;
    using S = PadStep;
    Translator translator;
    play(translator,
         {
             // The first pad is player 1's: a fires, the stick drives.
             {S::added, 7},
             {S::button, 7, "a", 1, {down('A')}},
             {S::button, 7, "a", 0, {up('A')}},
             {S::axis, 7, "lefty", -32768, {down('R')}},
             {S::button, 7, "dpup", 1, {}},  // the d-pad holds forward too
             {S::button, 7, "rightshoulder", 1, {down('A')}},
             // Plugged in mid-match, the second is player 2's at once.
             {S::added, 9},
             {S::button, 9, "dpleft", 1, {down(VK_LEFT)}},
             // A third pad is nobody's.
             {S::added, 11},
             {S::button, 11, "a", 1, {}},
             // Pulled out while holding: every key it held goes up at once.
             {S::removed, 7, "", 0, {up('A'), up('R')}},
             // Plugged in again, the first pad is player 1's again.
             {S::added, 7},
             {S::axis, 7, "leftx", 32767, {down('G')}},
             // start is F1; a button bound to nothing still counts as a key.
             {S::button, 9, "start", 1, {down(VK_F1)}},
             {S::button, 9, "x", 1, {down(VK_UNASSIGNED)}},
             {S::button, 9, "x", 0, {up(VK_UNASSIGNED)}},
             // A pad unknown, or a second press of a button held: nothing.
             {S::button, 5, "a", 1, {}},
             {S::button, 9, "dpleft", 1, {}},
         },
         "plug order");
    // Pads 7, 9 and 11: the one plugged in again is counted once, and the press from unknown pad 5
    // added none.
    ASSERT_EQ(translator.pads().size(), 3u);
    // Players count from 0 here, so 0 is [player1] in the settings, 1 is [player2] and -1 means
    // nobody.
    EXPECT_EQ(translator.playerOfPad(7), 0);
    EXPECT_EQ(translator.playerOfPad(9), 1);
    EXPECT_EQ(translator.playerOfPad(11), -1);
}

// Pad 2 goes to the player who has had none, pad 3 then takes the place pad 1 left, and pad 1
// comes back to find both taken.
TEST(Translation, APadForAPlayerWhoseOwnIsOutOnlyWhenNobodyElseIsWithout) {
    using S = PadStep;
    Translator translator;
    play(translator, {{S::added, 1}, {S::removed, 1}, {S::added, 2}}, "a second pad");
    // The expected 1 is the second player; the "player 1" in the message is the first, whose index
    // is 0.
    EXPECT_EQ(translator.playerOfPad(2), 1) << "player 1 waits for its own pad";
    play(translator, {{S::added, 3}}, "a third pad");
    EXPECT_EQ(translator.playerOfPad(3), 0) << "nobody else is without one: player 1 takes it";
    play(translator, {{S::added, 1}}, "the first again");
    EXPECT_EQ(translator.playerOfPad(1), -1);
}

TEST(Translation, PadsNamedInTheSettings) {
    using S = PadStep;
    // Pad 2 is claimed by its GUID although it arrives later; "first" goes by plugging order and
    // so means pad 1.
    Translator byGuid(settings("[player1]\npad = " + guidOf(2) + "\n[player2]\npad = first\n"));
    play(byGuid, {{S::added, 1}, {S::added, 2}}, "by GUID");
    EXPECT_EQ(byGuid.playerOfPad(1), 1);
    EXPECT_EQ(byGuid.playerOfPad(2), 0);

    Translator swapped(settings("[player1]\npad = second\n[player2]\npad = first\n"));
    play(swapped, {{S::added, 1}, {S::added, 2}}, "swapped");
    EXPECT_EQ(swapped.playerOfPad(1), 1);
    EXPECT_EQ(swapped.playerOfPad(2), 0);

    // With player 1 refusing pads, the first one plugged in falls to player 2, and its d-pad sends
    // VK_UP instead of 'R'.
    Translator none(settings("[player1]\npad = none\n"));
    play(none, {{S::added, 1}, {S::button, 1, "dpup", 1, {down(plat::VK_UP)}}}, "none");
    EXPECT_EQ(none.playerOfPad(1), 1);

    // Naming an input replaces the defaults for that action. The freed button a still sends
    // VK_UNASSIGNED, while the freed stick sends nothing, since an axis without a binding is no
    // key.
    Translator remapped(settings("[player1]\npad fire = b\npad forward = righttrigger\n"));
    play(remapped,
         {{S::added, 1},
          {S::button, 1, "a", 1, {down(controls::VK_UNASSIGNED)}},
          {S::button, 1, "b", 1, {down('A')}},
          {S::axis, 1, "righttrigger", 20000, {down('R')}},
          {S::axis, 1, "lefty", -32768, {}}},  // the stick no longer drives
         "pad inputs remapped");
}

// Two thresholds keep a stick resting near the edge from flickering. Of 32768, a quarter is 8192,
// so -8191 is one short and -8192 presses; a fifth is 6553.6, so -7000 still holds and -6553
// releases. In a jump from end to end, the old direction goes up before the new one goes down.
TEST(Translation, AStickCountsPastAQuarterAndStopsInsideAFifth) {
    using S = PadStep;
    Translator translator;
    play(translator,
         {{S::added, 1},
          {S::axis, 1, "lefty", -8191, {}},
          {S::axis, 1, "lefty", -8192, {down('R')}},
          {S::axis, 1, "lefty", -7000, {}},  // between the two: still pushed
          {S::axis, 1, "lefty", -6553, {up('R')}},
          {S::axis, 1, "lefty", 32767, {down('C')}},
          {S::axis, 1, "lefty", -32768, {up('C'), down('R')}},  // straight across
          {S::axis, 1, "lefty", 0, {up('R')}},
          {S::axis, 1, "righttrigger", 6000, {}},
          {S::axis, 1, "righttrigger", 9000, {down('A')}},
          {S::axis, 1, "righttrigger", -32768, {up('A')}},
          {S::axis, 1, "rightx", 32767, {}}},  // bound to nothing: no key at all
         "thresholds");
}

// Changing bindings must leave no key stuck in the game, whether a keyboard or a pad holds it, and
// must deal out the pads already plugged in again.
TEST(Translation, NewBindingsLetGoOfWhatWasHeldAndGivePadsAgain) {
    Translator translator;
    Keyboard keyboard{translator};
    keyboard.press("R");
    translator.padAdded(1, guidOf(1), "pad");
    KeyMessages out;
    translator.padButton(1, controls::findPadButton("a"), true, out);
    // Drops the down of 'A', so that the comparison sees only what setBindings sends.
    out.clear();
    translator.setBindings(settings("[player1]\npad = none\n"), out);
    EXPECT_EQ(shown(out), shown({up('A'), up('R')}));
    // The pad was player 1's under the defaults; the new settings refuse it there, so it moves to
    // player 2 without being plugged in again.
    EXPECT_EQ(translator.playerOfPad(1), 1);
}

}  // namespace
