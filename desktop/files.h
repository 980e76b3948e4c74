// What the game says of a path that is not a plain file where it reads or
// writes one of its own files (settings, pad mappings, demos).
#pragma once

#include <sys/types.h>

#include <string>

namespace desktop {

// "a folder", "a FIFO", "a character device", ...
const char* fileKind(mode_t mode);
// "not a plain file (a FIFO)"
std::string notPlainFile(mode_t mode);

}  // namespace desktop
