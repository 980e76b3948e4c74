/*
 * Turns settings text into key, pad and machine settings and back, and reads and saves the file
 * that holds it. Loading goes from readSettingsFile through textLines and shapeOf to
 * parseSettingsText, which keeps the default where an entry is refused, reports its line, and then
 * settles things bound twice. Saving has two routes: saveSettings writes the text anew and carries
 * the file's [machine] values over, while saveMachineSettings edits those values into the text it
 * finds. Both resolve the target, check what is there, and end in replaceFile. Results, messages
 * and faults travel in reference parameters; nothing is remembered between calls.
 */
#include "controls/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "controls/names.h"
#include "desktop/files.h"
#include "desktop/folders.h"
#include "desktop/printable.h"

namespace controls {
namespace {

namespace fs = std::filesystem;
// Text from the file as a message shows it: escaped, and cut after 40
// characters.
using desktop::printable;

// What an entry of the file sets.
enum class Setting { keys, padInputs, pad };

// An entry that was read and accepted. parseSettingsText collects these so that it can refuse a
// second setting of the same thing and name the line to blame in a conflict.
struct Entry {
    uint64_t line;
    // Counted from 0, while the sections and the messages count from 1.
    int player;
    Setting setting;
    // Stays -1 for Setting::pad, so look at `setting` before indexing with it.
    int action;  // for keys and padInputs
};

bool isBlank(char ch) { return ch == ' ' || ch == '\t'; }

// The result is a view into the caller's text, so that text must outlive it. Text of blanks alone
// comes back empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    // Through unsigned char, because std::tolower is undefined for negative values, which bytes
    // above 127 are where char is signed.
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

// Blanks inside a name count as one space: "pad  fire" is "pad fire".
std::string settingName(std::string_view text) {
    std::string out;
    for (char ch : lowered(text)) {
        if (isBlank(ch)) {
            // A tab becomes a space here too, and leading blanks vanish since `out` is still
            // empty. One trailing space could remain, so shapeOf trims before it calls.
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += ch;
        }
    }
    return out;
}

// The words for an entry in messages, such as "player 2's pad fire" for player 1,
// Setting::padInputs and the action fire.
std::string entryName(const Entry& entry) {
    const std::string who = "player " + std::to_string(entry.player + 1) + "'s ";
    switch (entry.setting) {
        case Setting::keys: return who + actionName(entry.action);
        case Setting::padInputs: return who + "pad " + actionName(entry.action);
        case Setting::pad: return who + "pad";
    }
    return who;
}

std::string defaultText(const Entry& entry) {
    const PlayerBindings& defaults = defaultBindings().players[entry.player];
    switch (entry.setting) {
        case Setting::keys: return keyList(defaults.keys[entry.action]);
        case Setting::padInputs: return padInputList(defaults.padInputs[entry.action]);
        case Setting::pad: return padSettingText(defaults.pad);
    }
    return "";
}

// The tail of a message, starting with its own colon so that it can be put straight after a
// reason.
std::string keepsDefault(const Entry& entry) {
    return ": " + entryName(entry) + " keeps its default (" + defaultText(entry) + ")";
}

// The items of a comma-separated list; false when one is empty.
bool listItems(std::string_view value, std::vector<std::string_view>& items) {
    // An empty value is a list of no items and not a fault: "fire =" leaves that action with
    // nothing bound.
    if (value.empty()) return true;
    for (;;) {
        const size_t comma = value.find(',');
        const std::string_view item = trimmed(value.substr(0, comma));
        // "A,,B" and "A," both stop here: after the last comma the rest is empty, and so is the
        // item taken from it. Items found before that stay in `items`, so the list is of use only
        // on true.
        if (item.empty()) return false;
        items.push_back(item);
        if (comma == std::string_view::npos) return true;
        value.remove_prefix(comma + 1);
    }
}

// The caller lowers the text first, so a GUID is stored in lower case however the file has it.
bool isGuid(std::string_view text) {
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(),
                       [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; });
}

// Reads one entry's value into `bindings`; false with the reason.
bool readValue(const Entry& entry, std::string_view value, Bindings& bindings, std::string& why) {
    // Nothing is stored until the whole value has been accepted. A refused value therefore leaves
    // the player's binding as it was, which is what lets the caller say that the default is kept.
    PlayerBindings& player = bindings.players[entry.player];
    if (entry.setting == Setting::pad) {
        const std::string word = lowered(value);
        if (word == "first") player.pad = {PadChoice::first, {}};
        else if (word == "second") player.pad = {PadChoice::second, {}};
        else if (word == "none") player.pad = {PadChoice::none, {}};
        else if (isGuid(word)) player.pad = {PadChoice::guid, word};
        else {
            why = "pad wants first, second, none or a pad's GUID (32 hex digits), not '" +
                  printable(value) + "'";
            return false;
        }
        return true;
    }
    std::vector<std::string_view> items;
    if (!listItems(value, items)) {
        why = "an empty name in the list '" + printable(value) + "'";
        return false;
    }
    std::vector<int> found;
    for (std::string_view item : items) {
        int thing;
        const char* reserved;
        if (entry.setting == Setting::keys) {
            // Looked up as written in the file, without lowering: how strictly names match is up
            // to findKey, and likewise findPadInput below.
            thing = findKey(item);
            if (thing == NO_KEY) {
                why = "unknown key name '" + printable(item) + "'";
                return false;
            }
            // Null when the key is free to bind; otherwise the words that finish the message
            // "cannot be bound: it is ...".
            reserved = reservedKey(thing);
        } else {
            thing = findPadInput(item);
            if (thing == NO_PAD_INPUT) {
                why = "unknown pad button or stick direction '" + printable(item) + "'";
                return false;
            }
            reserved = reservedPadInput(thing);
        }
        if (reserved != nullptr) {
            why = printable(item) + " cannot be bound: it is " + reserved;
            return false;
        }
        // A name given twice in one list counts once, at its first place: "A, B, A" is stored as
        // A, B. Otherwise one action would hold the same key twice.
        if (std::find(found.begin(), found.end(), thing) == found.end()) found.push_back(thing);
    }
    (entry.setting == Setting::keys ? player.keys : player.padInputs)[entry.action] = found;
    return true;
}

// A key (or one player's pad input) bound to two actions, and the entry to
// blame: the later of the file's two, or the file's one against a default.
struct Conflict {
    // The name of the key or pad input, for the message.
    std::string thing;
    // Points into the entries given to findConflict, as `other` does, so that vector must not grow
    // while a Conflict is in use.
    const Entry* blamed = nullptr;
    const Entry* other = nullptr;  // null: a default
    // The action that holds the thing besides the blamed one, whether an entry of the file or a
    // default put it there.
    Holder otherHolder;
};

const Entry* entryOf(const std::vector<Entry>& entries, const std::vector<bool>& reverted,
                     Holder holder, Setting setting) {
    // Reverted entries are passed over because their values are no longer in the bindings. Null
    // therefore means that what this holder has now is its default. At most one entry can match,
    // as repeats never get into the list.
    for (size_t i = entries.size(); i-- > 0;)
        if (!reverted[i] && entries[i].setting == setting && entries[i].player == holder.player &&
            entries[i].action == holder.action)
            return &entries[i];
    return nullptr;
}

bool findConflict(const Bindings& bindings, const std::vector<Entry>& entries,
                  const std::vector<bool>& reverted, Conflict& conflict) {
    const auto judge = [&](Holder a, Holder b, Setting setting, const std::string& thing) {
        const Entry* ea = entryOf(entries, reverted, a, setting);
        const Entry* eb = entryOf(entries, reverted, b, setting);
        if (ea == nullptr || (eb != nullptr && eb->line > ea->line)) {
            std::swap(ea, eb);
            std::swap(a, b);
        }
        conflict = {thing, ea, eb, b};
        return true;
    };
    for (int p = 0; p < PLAYER_COUNT; ++p) {
        for (int a = 0; a < ACTION_COUNT; ++a) {
            for (int key : bindings.players[p].keys[a]) {
                // The pair passed last is the holder in hand, so that the search looks for a
                // different one. Keys are searched across both players, who share a keyboard; the
                // pad inputs below within one player alone.
                const Holder other = keyHolder(bindings, key, {p, a});
                if (other.found()) return judge({p, a}, other, Setting::keys, keyName(key));
            }
            for (int input : bindings.players[p].padInputs[a]) {
                const Holder other = padInputHolder(bindings, p, input, {p, a});
                if (other.found())
                    return judge({p, a}, other, Setting::padInputs, padInputName(input));
            }
        }
    }
    // Stops at the first conflict it meets, so the caller has to ask again after each one it
    // settles.
    return false;
}

}  // namespace

namespace {

// One line of a settings text, as it was written.
struct TextLine {
    // Counted from 1, which lets parseSettingsText use 0 for "not set yet".
    uint64_t number;
    std::string_view text;  // without its end
    std::string_view end;   // "\n", "\r\n", "\r", or nothing for a last line without one
};

// The lines of `text` (past a byte-order mark), however they end.
std::vector<TextLine> textLines(std::string_view text) {
    std::vector<TextLine> lines;
    uint64_t number = 0;
    while (!text.empty()) {
        // A line ends at LF, CR or CRLF, whichever the editor wrote.
        const size_t end = text.find_first_of("\r\n");
        // Where the next line starts. A CR moves it one further when an LF follows, so that CRLF
        // is not counted as two lines.
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end != std::string_view::npos && text[end] == '\r' && next < text.size() &&
            text[next] == '\n')
            ++next;
        const size_t length = end == std::string_view::npos ? text.size() : end;
        lines.push_back({++number, text.substr(0, length), text.substr(length, next - length)});
        text.remove_prefix(next);
    }
    return lines;
}

// Left in place, it would stick to the first line, and a "[player1]" there would no longer begin
// with '[' and so not be seen as a section. Both readers of the text take it off before splitting
// lines.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// What a line is, by the file's rules.
struct LineShape {
    // The views below point into the text given to shapeOf, while `section` and `name` are changed
    // copies of their own.
    enum Kind { blank, header, entry, notSetting } kind = blank;  // blank: or a comment
    std::string_view line;  // trimmed
    bool closed = false;    // a section's ']'
    std::string section;    // lowered; empty when not closed
    std::string name;       // an entry's, blanks made one
    std::string_view value; // trimmed
};

// Sorts a line by its form alone; whether the section or the name is known is left to the callers.
// parseSettingsText and withMachineSettings both use it, so what is read as a [machine] entry is
// also what gets rewritten. "Full  Screen = Yes" gives the name "full screen" and the value "Yes".
LineShape shapeOf(std::string_view text) {
    LineShape shape;
    shape.line = trimmed(text);
    const std::string_view line = shape.line;
    // A comment has to be a whole line. After a value, a ';' or '#' is part of the value.
    if (line.empty() || line.front() == ';' || line.front() == '#') return shape;
    if (line.front() == '[') {
        shape.kind = LineShape::header;
        // A line that is just "[" ends in '[' and is not closed, so a closed one has at least two
        // characters and size() - 2 below cannot wrap around.
        shape.closed = line.back() == ']';
        if (shape.closed) shape.section = lowered(trimmed(line.substr(1, line.size() - 2)));
        return shape;
    }
    const size_t equals = line.find('=');
    // Split at the first '='; later ones belong to the value. Without any '=', or with nothing
    // before it, the name stays empty and the line is no setting.
    if (equals != std::string_view::npos) shape.name = settingName(trimmed(line.substr(0, equals)));
    if (shape.name.empty()) {
        shape.kind = LineShape::notSetting;
        return shape;
    }
    shape.kind = LineShape::entry;
    shape.value = trimmed(line.substr(equals + 1));
    return shape;
}

// In lower case, as it is compared with the lowered name of a section.
constexpr const char* MACHINE_SECTION = "machine";

// The entries of [machine], in the order the file is written.
enum MachineEntry { VOLUME, SCALING, FULLSCREEN, MACHINE_ENTRY_COUNT };
// In the order of MachineEntry, in lower case and with single spaces, as settingName makes them.
// The same words are used for reading and for writing, so a change here also changes which files
// can still be read.
constexpr const char* MACHINE_ENTRY_NAMES[MACHINE_ENTRY_COUNT] = {"volume", "scaling",
                                                                  "full screen"};
// As a message names them.
constexpr const char* MACHINE_ENTRY_TITLES[MACHINE_ENTRY_COUNT] = {"the volume", "the scaling",
                                                                   "full screen"};

// The place of the name in MachineEntry, or -1 for a name that [machine] does not have.
int machineEntry(const std::string& name) {
    for (int e = 0; e < MACHINE_ENTRY_COUNT; ++e)
        if (name == MACHINE_ENTRY_NAMES[e]) return e;
    return -1;
}

std::string machineValue(const MachineSettings& machine, int entry) {
    switch (entry) {
        // Clamped so that a volume out of range is never written, as readMachineValue would refuse
        // it at the next load.
        case VOLUME: return std::to_string(std::clamp(machine.volume, 0, MAX_VOLUME));
        case SCALING: return scalingName(machine.scaling);
        // Takes in every entry without a case of its own; a new MachineEntry needs one here and a
        // branch in readMachineValue, which also ends in yes or no.
        default: return machine.fullscreen ? "yes" : "no";
    }
}

std::string machineLine(const MachineSettings& machine, int entry) {
    return std::string(MACHINE_ENTRY_NAMES[entry]) + " = " + machineValue(machine, entry);
}

// Reads one [machine] entry's value into `machine`; false with the reason.
bool readMachineValue(int entry, std::string_view value, MachineSettings& machine,
                      std::string& why) {
    const std::string word = lowered(value);
    if (entry == VOLUME) {
        // A whole percent, the sign itself allowed after it: "80", "80 %".
        std::string_view digits = value;
        // Trimmed again, for the blank before the sign: "80 %" becomes "80". A lone "%" leaves
        // nothing and is refused.
        if (!digits.empty() && digits.back() == '%') digits = trimmed(digits.substr(0, digits.size() - 1));
        int percent = 0;
        // Three digits at most, so that it cannot overflow: "100" is the most.
        bool whole = !digits.empty() && digits.size() <= 3;
        // "100" goes 1, 10, 100. In "8x" the x clears `whole` and ends the loop; the number
        // reckoned from it is thrown away with the refusal. A sign is no digit, so "-5" and "+5"
        // are refused as well.
        for (size_t i = 0; whole && i < digits.size(); ++i) {
            whole = std::isdigit(static_cast<unsigned char>(digits[i])) != 0;
            percent = percent * 10 + (digits[i] - '0');
        }
        if (!whole || percent > MAX_VOLUME) {
            why = "volume wants a whole percent from 0 to 100, not '" + printable(value) + "'";
            return false;
        }
        machine.volume = percent;
        return true;
    }
    if (entry == SCALING) {
        for (PictureScaling scaling :
             {PictureScaling::standard, PictureScaling::whole, PictureScaling::fit}) {
            // Compared with the names that scalingName writes, so both directions keep one
            // spelling. A new scaling must be added to the list above as well, or it could be
            // saved but not read.
            if (word == scalingName(scaling)) {
                machine.scaling = scaling;
                return true;
            }
        }
        why = "scaling wants standard, whole or fit, not '" + printable(value) + "'";
        return false;
    }
    if (word == "yes" || word == "no") {
        machine.fullscreen = word == "yes";
        return true;
    }
    why = "full screen wants yes or no, not '" + printable(value) + "'";
    return false;
}

}  // namespace

// The word for a scaling in the file. A value outside the enum also gives "standard", so there is
// always a word to write.
const char* scalingName(PictureScaling scaling) {
    switch (scaling) {
        case PictureScaling::whole: return "whole";
        case PictureScaling::fit: return "fit";
        case PictureScaling::standard: break;
    }
    return "standard";
}

Settings parseSettingsText(std::string_view text, std::vector<SettingsMessage>& messages,
                           SettingsPart part) {
    // Starts from the defaults and changes a setting only once its value is accepted. That is why
    // refused entries need no undoing, and why messages can say that the default is kept.
    Settings settings;
    Bindings& bindings = settings.bindings;
    const bool all = part == SettingsPart::all;
    std::vector<Entry> entries;
    // 0 means not set yet, as lines count from 1. The line is noted only after the value was
    // accepted, so a good "volume = 80" still counts after a refused "volume = loud".
    uint64_t machineLines[MACHINE_ENTRY_COUNT] = {};  // where each was set
    // Gathered apart from `messages`, so that sorting them by line leaves alone what the caller
    // had there already.
    std::vector<SettingsMessage> found;
    enum class Section { none, player, machine, unknown } section = Section::none;
    int player = -1;
    if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK)
        text.remove_prefix(BYTE_ORDER_MARK.size());
    for (const TextLine& textLine : textLines(text)) {
        const uint64_t number = textLine.number;
        const LineShape shape = shapeOf(textLine.text);
        const std::string_view line = shape.line;
        const auto fail = [&](const std::string& why) { found.push_back({number, why}); };
        if (shape.kind == LineShape::blank) continue;
        if (shape.kind == LineShape::header) {
            // Set before the name is looked at, so that entries under a misspelt or unclosed
            // section do not land in the section before it.
            section = Section::unknown;
            player = -1;
            if (shape.section == "player1" || shape.section == "player2") {
                section = Section::player;
                player = shape.section == "player1" ? 0 : 1;
            } else if (shape.section == MACHINE_SECTION) {
                section = Section::machine;
            }
            // When just the machine's part is wanted, faults in section lines go unreported, but
            // the section has still been changed above.
            if (!all) continue;
            if (!shape.closed) fail("a section wants a closing ']': '" + printable(line) + "'");
            else if (section == Section::unknown)
                fail("unknown section '" + printable(line) +
                     "': the sections are [player1], [player2] and [machine]");
            continue;
        }
        // For the machine's part, lines outside [machine] are passed over in silence; `entries`
        // stays empty and the bindings stay the defaults.
        if (!all && section != Section::machine) continue;
        if (shape.kind == LineShape::notSetting) {
            fail("not a setting: '" + printable(line) +
                 "' (settings are 'name = value', under [player1], [player2] or [machine])");
            continue;
        }
        const std::string& name = shape.name;
        if (section == Section::unknown) continue;  // said once, at the section
        if (section == Section::none) {
            // The name decides the advice: "volume" is sent to [machine], and any other name to
            // the players' sections.
            fail("'" + printable(name) + "' comes before any section: it belongs under " +
                 (machineEntry(name) >= 0 ? "[machine]" : "[player1] or [player2]"));
            continue;
        }
        if (section == Section::machine) {
            const int machineAt = machineEntry(name);
            if (machineAt < 0) {
                fail("unknown setting '" + printable(name) +
                     "' under [machine]: the settings there are volume, scaling and full screen");
                continue;
            }
            const std::string title = MACHINE_ENTRY_TITLES[machineAt];
            if (machineLines[machineAt] != 0) {
                fail(title + " is set already on line " + std::to_string(machineLines[machineAt]) +
                     ": this one is left out");
                continue;
            }
            std::string why;
            if (!readMachineValue(machineAt, shape.value, settings.machine, why)) {
                fail(why + ": " + title + " keeps its default (" +
                     machineValue(MachineSettings{}, machineAt) + ")");
                continue;
            }
            machineLines[machineAt] = number;
            continue;
        }
        Entry entry{number, player, Setting::pad, -1};
        if (name != "pad") {
            // rfind from place 0 only tests the start of the name. "pad fire" becomes the pad
            // input for fire; "fire" alone means its keys. settingName has made the blanks one, so
            // cutting four characters is enough.
            const bool padInputs = name.rfind("pad ", 0) == 0;
            const std::string action = padInputs ? name.substr(4) : name;
            for (int a = 0; a < ACTION_COUNT; ++a)
                if (action == actionName(a)) entry.action = a;
            entry.setting = padInputs ? Setting::padInputs : Setting::keys;
            if (entry.action < 0) {
                fail("unknown setting '" + printable(name) +
                     "': the actions are forward, backward, left, right and fire, then pad and "
                     "'pad ACTION'");
                continue;
            }
        }
        // "pad" entries match each other as well, since their action is -1 on both sides.
        const auto given = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
            return e.player == entry.player && e.setting == entry.setting && e.action == entry.action;
        });
        if (given != entries.end()) {
            fail(entryName(entry) + " is set already on line " + std::to_string(given->line) +
                 ": this one is left out");
            continue;
        }
        std::string why;
        if (!readValue(entry, shape.value, bindings, why)) {
            fail(why + keepsDefault(entry));
            continue;
        }
        // Added only now, so a refused entry does not block a later line for the same setting, and
        // each entry here has its value in `bindings`.
        entries.push_back(entry);
    }
    // Every conflict has an entry of the file in it (the defaults have none
    // among themselves), so each one settled takes one entry back to its
    // default, and this ends.
    std::vector<bool> reverted(entries.size(), false);
    Conflict conflict;
    while (findConflict(bindings, entries, reverted, conflict)) {
        const Entry& blamed = *conflict.blamed;
        // The pointer's distance from the start of `entries` is the entry's index, the same in
        // `reverted`. Without this mark the entry would still be found as the source of a value it
        // no longer gives.
        reverted[static_cast<size_t>(conflict.blamed - entries.data())] = true;
        if (blamed.setting == Setting::keys)
            bindings.players[blamed.player].keys[blamed.action] =
                defaultBindings().players[blamed.player].keys[blamed.action];
        else
            bindings.players[blamed.player].padInputs[blamed.action] =
                defaultBindings().players[blamed.player].padInputs[blamed.action];
        std::string where = conflict.other != nullptr
                                ? " (line " + std::to_string(conflict.other->line) + ")"
                                : " by default";
        found.push_back({blamed.line, conflict.thing + " is " + holderText(conflict.otherHolder) +
                                          (blamed.setting == Setting::padInputs ? " on the pad" : "") +
                                          where + keepsDefault(blamed)});
    }
    // Conflicts are found after all lines have been read, so their messages come last; sorting
    // puts them among the others in the order of the file.
    std::stable_sort(found.begin(), found.end(),
                     [](const SettingsMessage& a, const SettingsMessage& b) { return a.line < b.line; });
    messages.insert(messages.end(), found.begin(), found.end());
    return settings;
}

Bindings parseSettings(std::string_view text, std::vector<SettingsMessage>& messages) {
    return parseSettingsText(text, messages).bindings;
}

namespace {

std::string machineSectionText(const MachineSettings& machine, std::string_view end) {
    std::string text = "[machine]";
    text += end;
    for (int e = 0; e < MACHINE_ENTRY_COUNT; ++e) {
        text += machineLine(machine, e);
        text += end;
    }
    return text;
}

}  // namespace

// Builds the whole file from the settings alone: comments and unknown lines of an earlier file are
// not in it. To change a file and keep the rest of it, use withMachineSettings.
std::string settingsText(const Bindings& bindings, const MachineSettings& machine) {
    std::string text =
        "# Grindlor's controls, as its controls screen (grindlor --controls) saved them.\n"
        "# Keys by their SDL names, separated by commas (Comma for the comma key);\n"
        "# pad buttons and stick directions by SDL's game-controller names (lefty- is\n"
        "# the left stick up); pad = first, second, none or a pad's GUID.\n"
        "# [machine] is this computer's own: the volume in percent (0 to 100), the\n"
        "# scaling (standard, whole or fit) and full screen (yes, or no for a window).\n";
    for (int p = 0; p < PLAYER_COUNT; ++p) {
        const PlayerBindings& player = bindings.players[p];
        text += "\n[player" + std::to_string(p + 1) + "]\n";
        for (int a = 0; a < ACTION_COUNT; ++a)
            text += std::string(actionName(a)) + " = " + keyList(player.keys[a]) + "\n";
        text += "pad = " + padSettingText(player.pad) + "\n";
        for (int a = 0; a < ACTION_COUNT; ++a)
            text += "pad " + std::string(actionName(a)) + " = " + padInputList(player.padInputs[a]) +
                    "\n";
    }
    text += "\n" + machineSectionText(machine, "\n");
    return text;
}

// Changes the [machine] values within the text and copies the other lines as they are, comments
// and unknown names included. In "[machine]\nvolume = 50\n" a volume of 80 replaces the second
// line, and the lines for scaling and full screen are added after it. Empty text gives just the
// [machine] section.
std::string withMachineSettings(std::string_view text, const MachineSettings& machine) {
    std::string out;
    if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
        out = BYTE_ORDER_MARK;
        text.remove_prefix(BYTE_ORDER_MARK.size());
    }
    const std::vector<TextLine> lines = textLines(text);
    // Lines added end as the file's first line does.
    std::string_view end = "\n";
    for (const TextLine& line : lines) {
        if (!line.end.empty()) {
            end = line.end;
            break;
        }
    }
    // The lines kept (or rewritten), their ends as they were; added lines
    // go in after `addAfter`, the last line written of the first [machine].
    std::vector<std::string> kept;
    // Runs beside `kept`, one end for each line, so the two must grow together. The views point
    // into `text` or at the literal "\n" above.
    std::vector<std::string_view> ends;
    // Set for an entry at the first line that has it, in whichever [machine] section that line
    // stands.
    bool written[MACHINE_ENTRY_COUNT] = {};
    bool inMachine = false, inFirstMachine = false, seenMachine = false;
    // A count of lines in `kept`, not in `lines`: the two drift apart once a repeated entry is
    // dropped.
    size_t addAfter = 0;
    for (const TextLine& line : lines) {
        const LineShape shape = shapeOf(line.text);
        if (shape.kind == LineShape::header) {
            inMachine = shape.section == MACHINE_SECTION;
            // Worked out before `seenMachine` is updated, or the first [machine] would already
            // count as seen. A second one has its entries rewritten but does not move the place
            // for added lines.
            inFirstMachine = inMachine && !seenMachine;
            seenMachine = seenMachine || inMachine;
        }
        // Names that [machine] does not know give -1 and are copied like the lines of other
        // sections.
        const int entry = inMachine && shape.kind == LineShape::entry ? machineEntry(shape.name) : -1;
        if (entry >= 0 && written[entry]) continue;  // read as left out, and left out now
        if (entry >= 0) {
            written[entry] = true;
            // The line is written anew even when the value is the same, so "Volume=80%" becomes
            // "volume = 80".
            kept.push_back(machineLine(machine, entry));
        } else {
            kept.emplace_back(line.text);
        }
        ends.push_back(line.end);
        // Blank lines and comments do not move the place. Added entries thus go straight after the
        // section's last setting, ahead of the blank line that parts it from the next section.
        if (inFirstMachine && shape.kind != LineShape::blank) addAfter = kept.size();
    }
    std::vector<std::string> added;
    for (int e = 0; e < MACHINE_ENTRY_COUNT; ++e)
        if (!written[e]) added.push_back(machineLine(machine, e));
    if (!seenMachine) {
        // A section of its own at the end, a blank line before it.
        if (!kept.empty() && !trimmed(kept.back()).empty()) {
            // An empty line with an end is the blank line. If the line before it had no end, the
            // loop at the bottom gives it one.
            kept.emplace_back();
            ends.push_back(end);
        }
        added.insert(added.begin(), "[machine]");
        addAfter = kept.size();
    }
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(addAfter), added.begin(), added.end());
    // The same number of ends at the same place, which keeps each line of `kept` beside its own
    // end.
    ends.insert(ends.begin() + static_cast<std::ptrdiff_t>(addAfter), added.size(), end);
    for (size_t i = 0; i < kept.size(); ++i) {
        out += kept[i];
        // A last line without an end gets one when something comes after it.
        out += ends[i].empty() && i + 1 < kept.size() ? end : ends[i];
    }
    return out;
}

std::string settingsFolder(std::string& why) { return desktop::gameFolder("XDG_CONFIG_HOME", ".config", why); }

namespace {

// Whole mebibytes as MiB, the rest in KiB rounded down: 1048576 is "1 MiB" and 1572864 is "1536
// KiB".
std::string sizeText(size_t bytes) {
    if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes >> 10) + " KiB";
}

// readSettingsFile, saying only what went wrong.
SettingsFile readPlainFile(const std::string& path, size_t limit, std::string& text,
                           std::string& reason) {
    // `reason` stays empty unless something went wrong, and the steps below use that as their sign
    // of success. It is empty for a missing file too, so the result has to tell those two apart.
    text.clear();
    reason.clear();
    // Without blocking: a FIFO opens at once, with no writer, and is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return SettingsFile::missing;
        reason = std::strerror(errno);
        return SettingsFile::failed;
    }
    struct stat info {};
    // Asked of the open descriptor and not of the path, so the answer is about the very file that
    // is read, even if the name is given to another one meanwhile.
    if (::fstat(fd, &info) != 0) {
        reason = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        reason = desktop::notPlainFile(info.st_mode);
    } else if (static_cast<uint64_t>(info.st_size) > limit) {
        reason = "larger than " + sizeText(limit);
    } else {
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            // A signal interrupted the read before it gave anything, so it is tried again.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                reason = std::strerror(errno);
                break;
            }
            if (got == 0) break;
            // It may grow while it is read.
            if (text.size() + static_cast<size_t>(got) > limit) {
                reason = "larger than " + sizeText(limit);
                break;
            }
            text.append(chunk, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    // Every way past the open ends here, after the close. A read that failed halfway hands over no
    // part of the text.
    if (reason.empty()) return SettingsFile::read;
    text.clear();
    return SettingsFile::failed;
}

}  // namespace

SettingsFile readSettingsFile(const std::string& path, size_t limit, std::string& text,
                              std::string& why) {
    std::string reason;
    // A missing file is no failure: `why` is left alone then, so go by the result and not by
    // `why`.
    const SettingsFile read = readPlainFile(path, limit, text, reason);
    if (read == SettingsFile::failed)
        why = "cannot read " + desktop::printablePath(path) + ": " + reason;
    return read;
}

SettingsFile loadSettings(const std::string& path, Settings& settings,
                          std::vector<std::string>& messages, std::string& why,
                          SettingsPart part) {
    // Set to the defaults before reading, so a missing or unreadable file leaves the caller with
    // usable settings. Refused entries do not make the load fail; they are appended to `messages`
    // as "path:line: text".
    settings = Settings{};
    std::string text;
    const SettingsFile read = readSettingsFile(path, SETTINGS_SIZE_LIMIT, text, why);
    if (read != SettingsFile::read) return read;
    std::vector<SettingsMessage> found;
    settings = parseSettingsText(text, found, part);
    const std::string shown = desktop::printablePath(path);
    for (const SettingsMessage& m : found)
        messages.push_back(shown + ":" + std::to_string(m.line) + ": " + m.text);
    return SettingsFile::read;
}

SettingsFile loadSettings(const std::string& path, Bindings& bindings,
                          std::vector<std::string>& messages, std::string& why) {
    Settings settings;
    const SettingsFile read = loadSettings(path, settings, messages, why);
    bindings = settings.bindings;
    return read;
}

// The whole message on one line. The parts are kept separately so that a caller can also arrange
// them in its own way.
std::string SaveFault::text() const {
    return doing + " " + desktop::printablePath(path) + ": " + reason;
}

namespace {

// Takes the error as a number that the caller has saved. Making the strings for `doing` and `path`
// may allocate memory, and that may change errno.
SaveFault fault(int error, std::string doing, std::string path) {
    return {std::strerror(error), std::move(doing), std::move(path)};
}

// Writes `text` whole into a new file at `path` and onto the disk. What
// was there under that name goes first: the name is ours, and opening
// whatever it was (a FIFO with no reader) could wait for ever.
bool writeWhole(const std::string& path, const std::string& text, SaveFault& failed) {
    // Nothing there to remove is the usual case and no fault.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        const int error = errno;
        failed = fault(error, "cannot replace", path);
        return false;
    }
    // With O_EXCL the open fails if something has taken the name since the unlink, and it does not
    // follow a symbolic link put there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        failed = fault(error, "cannot write", path);
        return false;
    }
    // write may take less than it is given, so the loop goes on from `done` until the whole text
    // is written. Empty text skips it and leaves an empty file.
    size_t done = 0;
    int error = 0;
    while (done < text.size() && error == 0) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) error = errno;
        else if (put == 0) error = EIO;
        else done += static_cast<size_t>(put);
    }
    // The data must be on the disk before replaceFile renames the file; otherwise a power cut
    // could leave the new name on a file without its contents.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    // Some file systems report a failed write only at the close. An earlier error is kept, as it
    // is nearer the cause.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        failed = fault(error, "cannot write", path);
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

// Puts the renamed entry of the folder onto the disk. Its failures are not reported, since the new
// file is already in place by then.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A path's last part, as a message names it beside its folder.
std::string fileName(const std::string& path) { return fs::path(path).filename().string(); }

// Where a save goes: the file a symbolic link points to, in a folder made
// when it is not there; false with the fault.
bool saveTarget(const std::string& path, std::string& file, std::string& folder,
                SaveFault& failed) {
    std::error_code error;
    fs::path target = path;
    if (fs::is_symlink(target, error)) {
        // Renaming over the link would replace the link itself; with the resolved path the link
        // stays and the file behind it is replaced. If resolving fails, the path is used as given.
        const fs::path resolved = fs::weakly_canonical(target, error);
        if (!error) target = resolved;
    }
    // A bare file name has no parent, and its folder is then the current one.
    folder = (target.parent_path().empty() ? fs::path(".") : target.parent_path()).string();
    if (!desktop::makeFolder(folder, error)) {
        failed = {error.message(), "cannot make the folder", folder};
        return false;
    }
    file = target.string();
    return true;
}

// Whether there is a file at `file`; false with the fault when what is
// there is no plain file. Only a plain file is replaced: a FIFO, a device
// or a folder in its place was put there for a purpose of the player's
// own (a link to /dev/null, say), and renaming over it would undo that, or
// fail late.
bool plainOrNothing(const std::string& file, bool& before, SaveFault& failed) {
    struct stat info {};
    // stat follows links, so it judges what the path leads to. `before` also tells the callers
    // whether there is text to read and a file to back up.
    before = ::stat(file.c_str(), &info) == 0;
    if (before && !S_ISREG(info.st_mode)) {
        failed = {desktop::notPlainFile(info.st_mode), "cannot write", file};
        return false;
    }
    return true;
}

// The file before becomes the backup: a second name for it when the file
// system has them, a copy otherwise.
bool keepBackup(const std::string& file, SaveFault& failed) {
    const std::string backup = file + ".bak";
    // link does not replace an existing name, so the backup of the save before has to go first.
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT) {
        const int error = errno;
        failed = fault(error, "cannot replace", backup);
        return false;
    }
    // Both names now lead to the same file. The rename in replaceFile later takes `file` away from
    // it, and the old contents live on under the backup's name.
    if (::link(file.c_str(), backup.c_str()) == 0) return true;
    std::string text, reason;
    // Copied without a size limit, so a file too large to be read as settings is still backed up.
    if (readPlainFile(file, SIZE_MAX, text, reason) != SettingsFile::read) {
        // An empty reason means that the file has vanished since it was checked.
        failed = {reason.empty() ? std::strerror(ENOENT) : reason, "cannot read", file};
        return false;
    }
    return writeWhole(backup, text, failed);
}

// Puts `text` in place of `file` through FILE.new, renamed over it once on
// the disk, the file before kept as the backup when `backup`: the settings
// file itself is whole at every moment.
bool replaceFile(const std::string& file, const std::string& folder, const std::string& text,
                 bool backup, SaveFault& failed) {
    // Beside the file, in the same folder, because rename works only within one file system.
    const std::string partial = file + ".new";
    if (!writeWhole(partial, text, failed)) return false;
    // The backup waits until the new text is whole on the disk. If either step fails, `file` has
    // not been touched.
    if (backup && !keepBackup(file, failed)) {
        ::unlink(partial.c_str());
        return false;
    }
    if (::rename(partial.c_str(), file.c_str()) != 0) {
        // Saved before the unlink below, which may change errno.
        const int error = errno;
        failed = fault(error, "cannot rename " + desktop::printablePath(fileName(partial)) + " to",
                       file);
        ::unlink(partial.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

}  // namespace

bool saveSettings(const std::string& path, const Bindings& bindings, SaveFault& failed) {
    std::string file, folder;
    bool before = false;
    if (!saveTarget(path, file, folder, failed) || !plainOrNothing(file, before, failed))
        return false;
    // This machine's entries stay what the file says.
    MachineSettings machine;
    std::string text, reason;
    if (before && readPlainFile(file, SETTINGS_SIZE_LIMIT, text, reason) == SettingsFile::read) {
        // Dropped, as a save has nowhere to show them. A [machine] entry that is refused here is
        // written with its default.
        std::vector<SettingsMessage> ignored;
        machine = parseSettingsText(text, ignored, SettingsPart::machine).machine;
    }
    return replaceFile(file, folder, settingsText(bindings, machine), before, failed);
}

bool saveMachineSettings(const std::string& path, const MachineSettings& machine,
                         SaveFault& failed) {
    std::string file, folder;
    bool before = false;
    if (!saveTarget(path, file, folder, failed) || !plainOrNothing(file, before, failed))
        return false;
    std::string text, reason;
    // Unlike saveSettings, this stops when the file cannot be read: the new text is built on the
    // old, and no backup is made, so going on would lose the player's bindings. With no file,
    // `text` is empty and a file with just [machine] is made.
    if (before &&
        readPlainFile(file, SETTINGS_SIZE_LIMIT, text, reason) == SettingsFile::failed) {
        failed = {reason, "cannot read", file};
        return false;
    }
    const std::string saved = withMachineSettings(text, machine);
    // Nothing to change, so the file and its time stamp are left alone.
    if (before && saved == text) return true;
    // No backup, so FILE.bak stays what the last saveSettings made it.
    return replaceFile(file, folder, saved, false, failed);
}

}  // namespace controls
