// Text from outside the program (a command line, a path, a file's bytes, a
// host name, a build name from the network) as a message shows it: one way
// for every message of the game, the replay tool and the web page, so that
// nothing they are fed can move a terminal's cursor, change its colours or
// hide in a message. It lives this low so that every layer that quotes such
// text can reach it (controls/ among them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace desktop {

// Control bytes, a backslash and bytes that are not UTF-8 escaped (\x1b,
// \\), each once, and cut after `limit` characters with "…" so that a huge
// token stays readable. Whole UTF-8 characters are kept as they are, but for
// those that cannot be seen (a byte order mark, a no-break or zero-width
// space, a direction mark), whose bytes are escaped.
constexpr size_t PRINTABLE_LIMIT = 40;
std::string printable(std::string_view text, size_t limit = PRINTABLE_LIMIT);

// A path is shown whole: it names something, and a cut one names nothing.
std::string printablePath(std::string_view path);

// The text as printable() shows it, whole, in at most `width` bytes: one
// that takes more keeps its start and its end around "...", cut only
// between whole characters and escapes. For a panel of fixed width whose
// font draws one letter a byte, so the mark is three dots.
std::string printableWithin(std::string_view text, size_t width);

}  // namespace desktop
