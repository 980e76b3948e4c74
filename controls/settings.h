// The settings file, $XDG_CONFIG_HOME/grindlor/grindlor.ini
// (~/.config/grindlor/grindlor.ini when that is unset):
//
//     [player1]
//     forward = W, Keypad 8      ; keys by their SDL names, separated by commas
//     fire = Left Shift
//     pad = first                ; first, second, none, or a pad's GUID
//     pad fire = a, righttrigger ; pad buttons and stick directions
//
//     [machine]                  ; this computer's own, never a demo's
//     volume = 80                ; percent, 0 (silent) to 100
//     scaling = fit              ; standard, whole or fit
//     full screen = no           ; yes, or no for a window
//
// A missing file, section or entry is the default. Read strictly by a reader
// of our own: every line that is not a [section], a `name = value` entry, a
// comment (`;` or `#` first) or blank, every unknown section, setting, key
// or pad name, every bad value and every key bound to two actions costs one
// message naming its line, and that entry keeps its default; nothing else
// changes. Lines may end in LF, CRLF or CR alone. The file is opened without
// waiting: a FIFO, a device or a folder in its place is refused with one
// message, and the defaults are played. The controls screen's save writes
// the file whole (the [machine] entries it had kept); this machine's
// settings are saved into it line by line, every other line left as it
// was. Either way to a temporary file renamed over it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controls/bindings.h"

namespace controls {

constexpr const char* SETTINGS_FILE_NAME = "grindlor.ini";
// Extra pad mappings in SDL's own format, from the same folder.
constexpr const char* PAD_MAPPINGS_FILE_NAME = "gamecontrollerdb.txt";
// More than anyone writes by hand; a file past it is not read at all.
constexpr size_t SETTINGS_SIZE_LIMIT = size_t{64} << 10;
// Several times the pad mappings the community keeps for every pad known.
constexpr size_t PAD_MAPPINGS_SIZE_LIMIT = size_t{4} << 20;

// How the picture is scaled into the window or the screen (the SDL
// backend's own Scaling says what each does).
enum class PictureScaling { standard = 0, whole = 1, fit = 2 };  // the menus number them so
// "standard", "whole", "fit": the file's words.
const char* scalingName(PictureScaling scaling);

constexpr int MAX_VOLUME = 100;

// This machine's settings, the [machine] section.
struct MachineSettings {
    int volume = MAX_VOLUME;  // percent, 0 to MAX_VOLUME
    PictureScaling scaling = PictureScaling::standard;
    bool fullscreen = true;  // else a window
    bool operator==(const MachineSettings&) const = default;
};

// Everything the file sets.
struct Settings {
    Bindings bindings = defaultBindings();
    MachineSettings machine;
    bool operator==(const Settings&) const = default;
};

// What of the file is wanted: every line of it, or this machine's section
// alone (a demo watched plays its own keys), every other line passed over
// without a word.
enum class SettingsPart { all, machine };

struct SettingsMessage {
    uint64_t line;
    std::string text;
};

// The settings a text gives, and what was wrong with it, line by line.
Settings parseSettingsText(std::string_view text, std::vector<SettingsMessage>& messages,
                           SettingsPart part = SettingsPart::all);
// The bindings alone, every line of the text read.
Bindings parseSettings(std::string_view text, std::vector<SettingsMessage>& messages);
// The file's text for these settings, every entry written out.
std::string settingsText(const Bindings& bindings, const MachineSettings& machine = {});
// `text` with its [machine] entries set to `machine`: each entry's first
// line in a [machine] section rewritten in place, later ones of the same
// entry left out, the entries it lacked added to its first [machine]
// section (or a section added at the end), every other line kept byte for
// byte, line ends and all.
std::string withMachineSettings(std::string_view text, const MachineSettings& machine);

// The folder of the settings file (and of the pad mappings):
// $XDG_CONFIG_HOME/grindlor, or ~/.config/grindlor.
std::string settingsFolder(std::string& why);

enum class SettingsFile { read, missing, failed };
// Reads a file of the settings folder whole into `text`, never waiting for
// it: `missing` when there is none; `failed` with `why` ("cannot read PATH:
// not a plain file (a FIFO)") when it is not a plain file, is larger than
// `limit` bytes or cannot be read.
SettingsFile readSettingsFile(const std::string& path, size_t limit, std::string& text,
                              std::string& why);
// Reads a settings file. `missing` when there is none (the defaults, and
// nothing to say); `failed` with `why` when it cannot be read. Read, every
// bad line is one message in `messages`, "PATH:LINE: what". The path and
// the file's text are shown escaped (desktop/printable.h), once.
SettingsFile loadSettings(const std::string& path, Settings& settings,
                          std::vector<std::string>& messages, std::string& why,
                          SettingsPart part = SettingsPart::all);
// The bindings alone, every line read.
SettingsFile loadSettings(const std::string& path, Bindings& bindings,
                          std::vector<std::string>& messages, std::string& why);

// Why a save failed, in parts, so that a panel narrower than a path can put
// the reason first.
struct SaveFault {
    std::string reason;  // "No space left on device", "not a plain file (a FIFO)"
    std::string doing;   // shown already: "cannot write", "cannot rename grindlor.ini.new to"
    std::string path;    // as it is: the file, or the folder, it was done to
    // "DOING PATH: REASON", the path shown escaped.
    std::string text() const;
};
// Writes the bindings to PATH through PATH.new, renamed over it once on the
// disk, the file before kept as PATH.bak; the [machine] entries are the
// file's (the defaults when it has none, or cannot be read). A symbolic
// link is followed, so a settings file kept elsewhere stays where it is;
// what is there must be a plain file. Nothing blocks: whatever had the name
// PATH.new is replaced. False with the fault.
bool saveSettings(const std::string& path, const Bindings& bindings, SaveFault& fault);
// Writes this machine's settings into PATH (withMachineSettings) the same
// way, without a backup: every other line stays as it is. A file that
// cannot be read whole is left alone (false, "cannot read PATH: ..."), so
// that no binding is ever lost; one that already says so is not written.
bool saveMachineSettings(const std::string& path, const MachineSettings& machine,
                         SaveFault& fault);

}  // namespace controls
