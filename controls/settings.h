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
// its line, and that entry keeps its default; nothing else changes. The
// game never writes the file on its own: only the controls screen's save
// does, to a temporary file renamed over it, the one before kept as
// grindlor.ini.bak.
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
// Reads a settings file. `missing` when there is none (the defaults, and
// nothing to say); `failed` with `why` when it cannot be read. Read, every
// bad line is one message in `messages`, "PATH:LINE: what".
SettingsFile loadSettings(const std::string& path, Bindings& bindings,
                          std::vector<std::string>& messages, std::string& why);
// Writes the bindings to PATH through PATH.new, renamed over it once on the
// disk, the file before kept as PATH.bak. A symbolic link is followed, so a
// settings file kept elsewhere stays where it is. False with `why`.
bool saveSettings(const std::string& path, const Bindings& bindings, std::string& why);

}  // namespace controls
