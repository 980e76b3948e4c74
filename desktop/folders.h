// The game's folders on the desktop: where its settings, pad mappings and
// demos live, by the desktop's base directories, and making them.
#pragma once

#include <string>
#include <system_error>

namespace desktop {

// The game's own folder under one of the base directories the desktop
// names: $VARIABLE/grindlor, or ~/FALLBACK/grindlor when the variable is
// unset (or not an absolute path); empty with `why` when there is no home.
std::string gameFolder(const char* variable, const char* fallback, std::string& why);
// Makes a folder with its parents, as `mkdir -p` would; false with `why`
// ("cannot make the folder F: ...", F shown as printablePath shows it)
// when it cannot, or is no folder.
bool makeFolder(const std::string& folder, std::string& why);
// The same, saying only what went wrong.
bool makeFolder(const std::string& folder, std::error_code& error);

}  // namespace desktop
