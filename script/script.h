// The replay tool's input: one event a line, "SLOT EVENT [KEY]", optionally
// under a demo's header (script/demo.h). The game's own playback reads
// demos with it too, so nothing here reaches the headless backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/printable.h"

namespace script {

// Check is no message: it holds the state hash the game must have after the
// slot (app/snapshot.h), for a player to verify. Press, Release and the Pad
// kinds are what a player touches, not what the game receives: they go
// through the translation to the game's keys (controls/translate.h) first.
enum class EventKind {
    KeyDown, KeyUp, Activate, Deactivate, Close, LoseSurfaces, Check,
    Press, Release, PadAdded, PadRemoved, PadDown, PadUp, PadAxis,
};

struct Event {
    uint64_t slot;
    EventKind kind;
    // The virtual-key code for KeyDown and KeyUp; the key (controls/names.h)
    // for Press and Release; the button for PadDown and PadUp, the axis for
    // PadAxis (SDL's numbers, controls/names.h).
    uint32_t key;
    uint64_t hash;  // for Check
    uint32_t pad = 0;   // the Pad kinds' pad number
    int32_t value = 0;  // PadAxis's position, -32768 to 32767
};

// The pads a script may plug in: 0 to MAX_SCRIPT_PAD.
constexpr uint32_t MAX_SCRIPT_PAD = 15;

// A script's events as a run holds them, in the order of their slots: eight
// bytes each (a 32-bit slot, the kind, the pad and 24 bits of what the kind
// carries), the hashes of the checks beside them. Held in blocks that never
// move, so that a long script grows without a copy of what it holds.
class EventList {
public:
    // False, holding nothing of it, for an event that does not fit: a slot
    // before the last one's or past 32 bits, a pad past 15, a key past 24
    // bits (a PadAxis's axis past 8), a field its kind does not carry.
    // What a script says always fits.
    bool push_back(const Event& event);
    size_t size() const { return packed_.size(); }
    bool empty() const { return packed_.empty(); }
    Event operator[](size_t index) const;
    uint64_t slot(size_t index) const { return packed_[index].slot; }
    // The first event of `slot` or of a later one; size() when there is none.
    size_t firstAt(uint64_t slot) const;
    void clear();

    class Iterator {
    public:
        Iterator(const EventList& list, size_t index) : list_(&list), index_(index) {}
        Event operator*() const { return (*list_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }
        bool operator!=(const Iterator& other) const { return index_ != other.index_; }

    private:
        const EventList* list_;
        size_t index_;
    };
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, size()}; }

private:
    struct Packed {
        uint32_t slot;
        uint32_t rest;  // the kind in bits 0-3, the pad in 4-7, what it carries from 8 on
    };
    static_assert(sizeof(Packed) == 8);
    std::deque<Packed> packed_;
    std::deque<uint64_t> hashes_;  // the checks', in their order
};

// Whether the event is what a player touches rather than a message.
bool touches(const Event& event);

// What a demo's header says; `present` is false for a plain script.
struct DemoHeader {
    bool present = false;
    uint32_t seed = 0;
    uint64_t ticks = 0;
    std::string version;
    // Lines of events at or past the ticks, from line `firstPastEnd` on:
    // not played. A run cut short leaves them, written after its last check.
    uint64_t linesPastEnd = 0;
    uint64_t firstPastEnd = 0;
};

// What a reader says of a demo's lines past its end; empty when none are.
std::string pastEndWarning(const DemoHeader& header);

// A script is read whole before the run, so it is held to a size that keeps
// the tool's memory bounded whatever it is fed (an endless stream included):
// at most 64 MiB of 7-byte lines ("5 up R"), about 9.6 million events, 77 MB
// as an EventList. Its slots are bounded too: script/demo.h.
constexpr size_t SCRIPT_LINE_LIMIT = 4096;              // bytes of one line, without its newline
constexpr uint64_t SCRIPT_SIZE_LIMIT = uint64_t{64} << 20;  // bytes of the whole script

// Parses a script piece by piece as it is read: no more than one line is
// held at a time. On the first bad line feed() or finish() returns false and
// says which in error ("line N: ..."). A script whose first line opens a
// demo header is a demo: its header is read into `header` (when given), and
// its events must lie within its ticks. A byte order mark before the first
// line is skipped, as a Windows editor may save one.
class ScriptParser {
public:
    explicit ScriptParser(EventList& events, DemoHeader* header = nullptr)
        : events_(events), header_(header ? header : &ownHeader_) {
        *header_ = DemoHeader{};
    }
    ScriptParser(const ScriptParser&) = delete;
    ScriptParser& operator=(const ScriptParser&) = delete;
    bool feed(const char* data, size_t size, std::string& error);
    // The last line of a plain script may lack its newline; a demo's may
    // not, since every demo written ends with one: it was cut short.
    bool finish(std::string& error);

private:
    bool endLine(std::string& error);
    EventList& events_;
    DemoHeader ownHeader_;
    DemoHeader* header_;
    std::string line_;
    uint64_t lineNumber_ = 0;  // lines ended so far
    uint64_t bytes_ = 0;
    uint64_t lastSlot_ = 0;
};

// Parses a whole script. On a bad line returns false and says which in error.
bool parseScript(const std::string& text, EventList& events, std::string& error,
                 DemoHeader* header = nullptr);

// Reads and parses a script from a descriptor until its end. On a bad line
// returns false with error "line N: ..."; when reading fails, false with
// readErrno set (and error empty).
bool readScript(int fd, EventList& events, std::string& error, int& readErrno,
                DemoHeader* header = nullptr);

// Opens a script or demo to read, never blocking in the open as a FIFO
// without a writer would. A folder is refused, and so is anything but a
// plain file unless `pipes`; a FIFO is then waited for up to
// `waitMilliseconds` until something writes to it. The descriptor, or -1
// with why not in `why` ("Is a directory", "not a plain file", "nothing
// wrote to it in 60 s").
int openScript(const std::string& path, bool pipes, int waitMilliseconds, std::string& why);

// A key name of the script (G, RETURN, 0x41, ...) as its virtual-key code.
bool parseKey(const std::string& name, uint32_t& key);
// The name a script gives a virtual-key code: its own name, else 0xNN. False
// for a code past 0xFF, which a script cannot name.
bool keyName(uint32_t key, std::string& name);

// The words of a line, split at blanks as the C locale has them.
std::vector<std::string> scriptWords(const std::string& line);
// Decimal digits only, no sign, at most `limit`.
bool parseDecimal(std::string_view text, uint64_t limit, uint64_t& value);

// "5,10,20-30": slots and inclusive ranges separated by commas, with no
// spaces and no empty items.
struct SlotRange {
    uint64_t first, last;
};
bool parseSlotList(const std::string& text, std::vector<SlotRange>& ranges);
// The same, saying what was wrong.
bool parseSlotList(const std::string& text, std::vector<SlotRange>& ranges, std::string& error);

// Text from outside as a message shows it (desktop/printable.h): the one
// way of every program, named here too for the readers of scripts.
using desktop::printable;
using desktop::PRINTABLE_LIMIT;

}  // namespace script
