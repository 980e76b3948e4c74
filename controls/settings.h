// The settings file, $XDG_CONFIG_HOME/grindlor/grindlor.ini
// (~/.config/grindlor/grindlor.ini when that is unset):
//
//     [player1]
//     forward = W, Keypad 8      ; keys by their SDL names, separated by commas
//     fire = Left Shift
//     pad = first                ; first, second, none, or a pad's GUID
//     pad fire = a, righttrigger ; pad buttons and stick directions
//
// A missing file, section or entry is the default. Read strictly by a reader
// of our own: every line that is not a [section], a `name = value` entry, a
// comment (`;` or `#` first) or blank, every unknown section, setting, key
// or pad name, and every key bound to two actions costs one message naming
// its line, and that entry keeps its default; nothing else changes. Lines
// may end in LF, CRLF or CR alone. The file is opened without waiting: a
// FIFO, a device or a folder in its place is refused with one message, and
// the defaults are played. The game never writes the file on its own: only
// the controls screen's save does, to a temporary file renamed over it, the
// one before kept as grindlor.ini.bak.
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

struct SettingsMessage {
    uint64_t line;
    std::string text;
};

// The bindings a settings text gives, and what was wrong with it, line by line.
Bindings parseSettings(std::string_view text, std::vector<SettingsMessage>& messages);
// The file's text for these bindings, every entry written out.
std::string settingsText(const Bindings& bindings);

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
// disk, the file before kept as PATH.bak. A symbolic link is followed, so a
// settings file kept elsewhere stays where it is; what is there must be a
// plain file. Nothing blocks: whatever had the name PATH.new is replaced.
// False with the fault.
bool saveSettings(const std::string& path, const Bindings& bindings, SaveFault& fault);

}  // namespace controls
