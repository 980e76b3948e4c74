// Demos: a replay script (script/script.h) that opens with a header
//
//     # grindlor demo 1
//     # seed 3141592653
//     # ticks 5400
//     # version f9f07d2
//
// and carries, beside the events, `SLOT check HASH` lines: the state hash
// (app/snapshot.h) after the slot, every 64 slots and after the last one. To
// the script reader the header is comments, so a demo plays as it stands.
//
// This piece needs only the game, not a backend: the replay tool and the
// game's own recording and playback link it alike (grindlor_demo).
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/tick.h"
#include "script/script.h"

namespace script {

constexpr uint32_t DEMO_FORMAT = 1;
constexpr uint64_t DEMO_HEADER_LINES = 4;
// The longest run a demo holds: 24 hours of 15 ms slots. A demo's ticks are
// at most this, and a script's slots (a demo's or a plain one's) below it,
// so that no run read from a file goes on for ever and every slot fits in
// 32 bits.
constexpr uint64_t DEMO_TICKS_LIMIT = uint64_t{24} * 60 * 60 * 1000 / TICK_MILLISECONDS;
static_assert(DEMO_TICKS_LIMIT == 5'760'000);
// A check every this many slots, after the last slot of each run of them.
constexpr uint64_t DEMO_CHECK_EVERY = 64;
inline bool demoCheckDue(uint64_t slot) { return (slot + 1) % DEMO_CHECK_EVERY == 0; }

// This build's version, as `git describe` gave it when the tree was
// configured (the project's version without git).
const char* buildVersion();

// Whether a script's first line opens a demo header: its words begin
// "# grindlor demo", whatever follows.
bool opensDemo(const std::string& line);
// Reads line `number` (1 to DEMO_HEADER_LINES) of a demo's header into
// `header`; false with what was wrong in `why` (without the line number).
bool parseDemoHeaderLine(uint64_t number, const std::string& line, DemoHeader& header,
                         std::string& why);
// What header line `number` holds, for a demo that ends before it.
const char* demoHeaderLineWanted(uint64_t number);
// A check's hash: exactly 16 lowercase hex digits.
bool parseCheckHash(const std::string& text, uint64_t& hash);

// One event as a line of a script, newline included: "12 down RETURN\n",
// "63 check 03c1ffaf0863994b\n". False for a key that has no name.
bool eventLine(const Event& event, std::string& line);

// Whether a DemoWriter (of this run or another) holds the file at `path`,
// a demo's partial file: it is being written. False when it is not there.
bool beingWritten(const std::string& path);

// Writes a demo as it is played, into NAME.partial, and renames it to NAME
// when finished: a demo under its own name is always whole. The ticks line
// is padded to a fixed width and brought up to date at every check, so that
// the partial file a crash leaves behind plays up to its last check.
class DemoWriter {
public:
    DemoWriter() = default;
    ~DemoWriter();  // a demo not finished is removed
    DemoWriter(const DemoWriter&) = delete;
    DemoWriter& operator=(const DemoWriter&) = delete;

    // What create() does when a demo is already under the name.
    enum class Existing {
        replace,  // a file named by the player: it is written over when finished
        keep,     // a name of the game's own choosing: fails with EEXIST
    };
    // Makes NAME.partial, exclusively, and writes the header; the file stays
    // locked (flock) while it is written. False, with message() saying why,
    // when it cannot be made, when another run is writing NAME.partial, or
    // when NAME is there and is not a plain file (renaming over a device
    // would replace it). Nothing is left behind by a failure.
    bool create(const std::string& path, uint32_t seed, const std::string& version = buildVersion(),
                Existing existing = Existing::replace);
    // With Existing::keep: whether the name was taken, and another is wanted.
    bool nameTaken() const { return errno_ == EEXIST; }
    // An event of a slot, in the order the game received them.
    bool event(const Event& event);
    // A line of the demo's own, "# TEXT", read by nothing that plays it
    // (the matches won, at its end); false, with nothing written, for a
    // TEXT that is not one line of printable text.
    bool comment(const std::string& text);
    // The state hash after `slot`; flushed with the ticks line set to slot + 1.
    bool check(uint64_t slot, uint64_t hash);
    // Sets the ticks line, closes the file and renames it to its name.
    bool finish(uint64_t ticks);
    void abandon();

    bool failed() const { return errno_ != 0; }
    // The demo's name, as create() took it.
    const std::string& path() const { return path_; }
    // "cannot write NAME: WHY"
    std::string message() const;

private:
    bool fail(int error);
    bool put(const std::string& text);
    bool setTicks(uint64_t ticks);

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string partial_;
    long ticksAt_ = 0;  // where the ticks field starts in the file
    int errno_ = 0;
    std::string why_;  // for a failure that is not the system's
};

}  // namespace script
