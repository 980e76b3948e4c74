// The replay tool's input: one event a line, "SLOT EVENT [KEY]".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace replay {

enum class EventKind { KeyDown, KeyUp, Activate, Deactivate, Close, LoseSurfaces };

struct Event {
    uint64_t slot;
    EventKind kind;
    uint32_t key;  // virtual-key code, for KeyDown and KeyUp
};

// A script is read whole before the run, so it is held to a size that keeps
// the tool's memory bounded whatever it is fed (an endless stream included).
constexpr size_t SCRIPT_LINE_LIMIT = 4096;              // bytes of one line, without its newline
constexpr uint64_t SCRIPT_SIZE_LIMIT = uint64_t{64} << 20;  // bytes of the whole script

// Parses a script piece by piece as it is read: no more than one line is
// held at a time. On the first bad line feed() or finish() returns false and
// says which in error ("line N: ...").
class ScriptParser {
public:
    explicit ScriptParser(std::vector<Event>& events) : events_(events) {}
    bool feed(const char* data, size_t size, std::string& error);
    bool finish(std::string& error);  // the last line may lack its newline

private:
    bool endLine(std::string& error);
    std::vector<Event>& events_;
    std::string line_;
    uint64_t lineNumber_ = 0;  // lines ended so far
    uint64_t bytes_ = 0;
    uint64_t lastSlot_ = 0;
};

// Parses a whole script. On a bad line returns false and says which in error.
bool parseScript(const std::string& text, std::vector<Event>& events, std::string& error);

// Reads and parses a script from a descriptor until its end. On a bad line
// returns false with error "line N: ..."; when reading fails, false with
// readErrno set (and error empty).
bool readScript(int fd, std::vector<Event>& events, std::string& error, int& readErrno);

// A key name of the script (G, RETURN, 0x41, ...) as its virtual-key code.
bool parseKey(const std::string& name, uint32_t& key);

// "5,10,20-30": slots and inclusive ranges separated by commas, with no
// spaces and no empty items.
struct SlotRange {
    uint64_t first, last;
};
bool parseSlotList(const std::string& text, std::vector<SlotRange>& ranges);
// The same, saying what was wrong.
bool parseSlotList(const std::string& text, std::vector<SlotRange>& ranges, std::string& error);

// Text from outside as it may be shown in a message: control bytes, a
// backslash and bytes that are not UTF-8 escaped (\x1b, \\), and cut after
// `limit` characters with "…" so that a huge token stays readable.
constexpr size_t PRINTABLE_LIMIT = 40;
std::string printable(std::string_view text, size_t limit = PRINTABLE_LIMIT);

}  // namespace replay
