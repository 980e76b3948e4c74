/*
 * Turns script text into a packed EventList. openScript gives a descriptor, readScript feeds its
 * bytes to a ScriptParser in chunks, and parseScript does the same with text already in memory.
 * feed() gathers bytes in line_ until a newline, endLine() parses the whole line and appends its
 * event, and finish() must follow the last feed() to deal with an unended line. Whether the first
 * line opens a demo decides how strictly the rest is read, through the shared DemoHeader. Slot
 * lists and the names of keys are handled here too.
 */
#include "script/script.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/keyboard.h"
#include "controls/names.h"
#include "desktop/files.h"
#include "platform/window.h"
#include "script/demo.h"

namespace script {
namespace {

struct NamedKey {
    const char* name;
    uint32_t code;
};

// Read both ways: parseKey looks up the name, keyName the code. Names match by exact case, and
// codes not listed are written as 0x and two hex digits.
constexpr NamedKey KEY_NAMES[] = {
    {"G", VK_KEY_G},         {"C", VK_KEY_C},           {"D", VK_KEY_D},
    {"R", VK_KEY_R},         {"A", VK_KEY_A},           {"RIGHT", plat::VK_RIGHT},
    {"DOWN", plat::VK_DOWN}, {"LEFT", plat::VK_LEFT},   {"UP", plat::VK_UP},
    {"RETURN", plat::VK_RETURN}, {"F1", plat::VK_F1},   {"F2", plat::VK_F2},
    {"F3", plat::VK_F3},     {"ESCAPE", plat::VK_ESCAPE}, {"SPACE", plat::VK_SPACE},
};

// The blanks that separate the words of a line, as the C locale has them.
bool isBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// The first line of a file a Windows editor saved may start with a byte
// order mark: no part of the line.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
// The result points into the caller's text and is valid only as long as that is.
std::string_view withoutByteOrderMark(std::string_view line) {
    if (line.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) line.remove_prefix(BYTE_ORDER_MARK.size());
    return line;
}

// Lets endLine tell a slot that is too large from one that is no number, as parseDecimal answers
// false to both.
bool digitsOnly(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) {
        return std::isdigit(static_cast<unsigned char>(ch)) != 0;
    });
}

}  // namespace

bool touches(const Event& event) {
    switch (event.kind) {
        case EventKind::Press:
        case EventKind::Release:
        case EventKind::PadAdded:
        case EventKind::PadRemoved:
        case EventKind::PadDown:
        case EventKind::PadUp:
        case EventKind::PadAxis: return true;
        // A kind added to EventKind counts as not touching until it is listed above.
        default: return false;
    }
}

// Packs an event into two 32-bit words: the slot, then the kind in bits 0 to 3, the pad in bits 4
// to 7 and 24 bits that depend on the kind. Whatever operator[] could not give back is refused
// with the list unchanged, not cut to fit.
bool EventList::push_back(const Event& event) {
    constexpr uint32_t CARRIED_LIMIT = uint32_t{1} << 24;
    const auto kind = static_cast<uint32_t>(event.kind);
    // Slots may repeat but not go down, because firstAt() searches by halves and needs them in
    // order.
    if (event.slot > UINT32_MAX || (!packed_.empty() && event.slot < packed_.back().slot) ||
        event.pad > 0xF || kind > 0xF)
        return false;
    uint32_t carried = 0;
    switch (event.kind) {
        case EventKind::Check:
            if (event.key != 0 || event.value != 0 || hashes_.size() >= CARRIED_LIMIT) return false;
            // A 64-bit hash does not fit in 24 bits, so the event carries the index its hash is
            // about to get in hashes_.
            carried = static_cast<uint32_t>(hashes_.size());
            break;
        case EventKind::PadAxis:
            if (event.key > 0xFF || event.value < INT16_MIN || event.value > INT16_MAX || event.hash != 0)
                return false;
            // The cast to 16 bits keeps a negative value's sign bits out of the key: key 1 with
            // value -2 gives 0x1FFFE.
            carried = event.key << 16 | static_cast<uint16_t>(event.value);
            break;
        default:
            if (event.key >= CARRIED_LIMIT || event.value != 0 || event.hash != 0) return false;
            carried = event.key;
            break;
    }
    // Done after all the checks, so that a refused event leaves no stray hash to shift the
    // indexes.
    if (event.kind == EventKind::Check) hashes_.push_back(event.hash);
    packed_.push_back({static_cast<uint32_t>(event.slot), kind | event.pad << 4 | carried << 8});
    return true;
}

Event EventList::operator[](size_t index) const {
    const Packed packed = packed_[index];
    Event event{};
    event.slot = packed.slot;
    event.kind = static_cast<EventKind>(packed.rest & 0xF);
    event.pad = packed.rest >> 4 & 0xF;
    const uint32_t carried = packed.rest >> 8;
    if (event.kind == EventKind::Check) {
        event.hash = hashes_[carried];
    } else if (event.kind == EventKind::PadAxis) {
        event.key = carried >> 16;
        // Going through int16_t brings the sign back: 0xFFFE becomes -2.
        event.value = static_cast<int16_t>(carried & 0xFFFF);
    } else {
        event.key = carried;
    }
    return event;
}

size_t EventList::firstAt(uint64_t slot) const {
    // Finds the first event at or after `slot`, or the size of the list when there is none. With
    // slots 3, 5, 5 and 9, asking for 5 gives 1, for 6 gives 3 and for 10 gives 4.
    const auto found = std::lower_bound(packed_.begin(), packed_.end(), slot,
                                        [](const Packed& p, uint64_t s) { return p.slot < s; });
    return static_cast<size_t>(found - packed_.begin());
}

void EventList::clear() {
    // Both go together, since check events hold indexes into hashes_.
    packed_.clear();
    hashes_.clear();
}

bool parseDecimal(std::string_view text, uint64_t limit, uint64_t& value) {
    // UINT64_MAX has 20 digits. Leading zeros count towards the length, and no sign or blank is
    // accepted.
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char ch : text) {
        if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
        uint64_t digit = static_cast<uint64_t>(ch - '0');
        // A digit above the limit would wrap `limit - digit` round.
        if (digit > limit || v > (limit - digit) / 10) return false;
        // The test above comes before the multiplication, so this cannot overflow. With limit
        // 32767 and v at 3276, a digit 7 passes, as (32767 - 7) / 10 is 3276, while an 8 gives
        // 3275 and is refused.
        v = v * 10 + digit;
    }
    // Written on success only; callers keep their old value otherwise.
    value = v;
    return true;
}

std::vector<std::string> scriptWords(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isBlank(line[at])) ++at;
        size_t end = at;
        while (end < line.size() && !isBlank(line[end])) ++end;
        // Blanks at the end of a line leave an empty stretch here. Dropping it means that no word
        // is ever empty, which the header's ticks check relies on.
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

bool parseKey(const std::string& name, uint32_t& key) {
    for (const NamedKey& k : KEY_NAMES) {
        if (name == k.name) {
            key = k.code;
            return true;
        }
    }
    // Exactly two hex digits, the form keyName writes: "0x1B" gives 27, while "0x7" and "0x123"
    // are unknown keys.
    if (name.size() == 4 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(name[2])) &&
        std::isxdigit(static_cast<unsigned char>(name[3]))) {
        key = static_cast<uint32_t>(std::strtoul(name.c_str() + 2, nullptr, 16));
        return true;
    }
    return false;
}

bool keyName(uint32_t key, std::string& name) {
    for (const NamedKey& k : KEY_NAMES) {
        if (key == k.code) {
            name = k.name;
            return true;
        }
    }
    // A larger code would need more than the two digits parseKey reads back, and would not fit in
    // `hex`, which has room for four characters and the end mark.
    if (key > 0xFF) return false;
    char hex[5];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(key));
    name = hex;
    return true;
}

bool ScriptParser::feed(const char* data, size_t size, std::string& error) {
    // Past the size limit the script is refused at the line the limit
    // falls in, before a byte more is held.
    const bool tooBig = size > SCRIPT_SIZE_LIMIT - bytes_;
    const size_t taken = tooBig ? static_cast<size_t>(SCRIPT_SIZE_LIMIT - bytes_) : size;
    // Grows by no more than what was left, so the subtractions from the limit above do not wrap
    // round.
    bytes_ += taken;
    for (size_t at = 0; at < taken;) {
        const char* newline = static_cast<const char*>(std::memchr(data + at, '\n', taken - at));
        const size_t end = newline ? static_cast<size_t>(newline - data) : taken;
        // Written as a subtraction because line_ is kept within the limit, and the sum could
        // overflow. The newline is not counted, so a line of exactly the limit passes.
        if (end - at > SCRIPT_LINE_LIMIT - line_.size()) {
            error = "line " + std::to_string(lineNumber_ + 1) + ": longer than " +
                    std::to_string(SCRIPT_LINE_LIMIT) + " bytes";
            return false;
        }
        // A chunk may end anywhere in a line; the piece waits in line_ for the next feed() or for
        // finish().
        line_.append(data + at, end - at);
        at = end;
        if (newline) {
            ++at;
            if (!endLine(error)) return false;
        }
    }
    // Reported after the lines before the limit have been parsed, so a mistake in one of them is
    // named first.
    if (tooBig) {
        error = "line " + std::to_string(lineNumber_ + 1) + ": the script passes " +
                std::to_string(SCRIPT_SIZE_LIMIT >> 20) + " MiB";
        return false;
    }
    return true;
}

bool ScriptParser::finish(std::string& error) {
    const uint64_t next = lineNumber_ + 1;
    // A cut line can still parse: an axis value 3000 that lost its last digit reads as 300. So a
    // demo must end with a newline. When no line has ended yet, endLine() has not set `present`,
    // and the opening is looked for here.
    if (!line_.empty() && (header_->present ||
                           (lineNumber_ == 0 && opensDemo(std::string(withoutByteOrderMark(line_)))))) {
        error = "line " + std::to_string(next) +
                ": cut short: a demo's last line ends with a newline";
        return false;
    }
    if (header_->present && lineNumber_ < DEMO_HEADER_LINES) {
        error = "line " + std::to_string(next) + ": the demo ends inside its header, before '" +
                demoHeaderLineWanted(next) + "'";
        return false;
    }
    // A plain script may leave out the last newline.
    return line_.empty() || endLine(error);
}

bool ScriptParser::endLine(std::string& error) {
    ++lineNumber_;
    std::string line;
    // Empties line_ for the next line whichever way this one ends.
    line.swap(line_);
    // The difference is 3 bytes with a mark and 0 without.
    if (lineNumber_ == 1) line.erase(0, line.size() - withoutByteOrderMark(line).size());
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNumber_) + ": " + why;
        return false;
    };
    // A demo's header is the script's first lines; to a plain script they
    // are comments.
    if (lineNumber_ == 1 && opensDemo(line)) header_->present = true;
    // Must come before comments are cut below, which would leave nothing of a header line.
    if (header_->present && lineNumber_ <= DEMO_HEADER_LINES) {
        std::string why;
        return parseDemoHeaderLine(lineNumber_, line, *header_, why) || fail(why);
    }
    // Comment and blank lines give no event but have been counted, so the line numbers in messages
    // match the file.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const std::vector<std::string> parts = scriptWords(line);
    if (parts.empty()) return true;
    Event event{};
    // The highest slot is one below the limit, 5759999, so that a run including it has at most
    // DEMO_TICKS_LIMIT slots.
    if (!parseDecimal(parts[0], DEMO_TICKS_LIMIT - 1, event.slot)) {
        if (!digitsOnly(parts[0])) return fail("bad slot '" + printable(parts[0]) + "'");
        return fail("slot " + printable(parts[0]) + " is past the longest run, " +
                    std::to_string(DEMO_TICKS_LIMIT) + " slots (24 hours)");
    }
    // Past the ticks nothing is played: the lines a run cut short wrote
    // after its last check (the check line goes out just before the ticks
    // are brought up to it) are counted and left.
    if (header_->present && event.slot >= header_->ticks) {
        // The number is kept for the first such line only. The rest of the line is not looked at,
        // so one broken off by a crash does not spoil the demo.
        if (header_->linesPastEnd++ == 0) header_->firstPastEnd = lineNumber_;
        return true;
    }
    // Equal slots are fine: several events may fall in one.
    if (event.slot < lastSlot_) return fail("slots must not decrease");
    lastSlot_ = event.slot;
    if (parts.size() < 2) return fail("missing event");
    const std::string& what = parts[1];
    // How many words the event takes. Each branch first checks that it has that many, so
    // parts[wanted] exists when the count at the end finds more.
    size_t wanted = 2;
    if (what == "down" || what == "up") {
        event.kind = what == "down" ? EventKind::KeyDown : EventKind::KeyUp;
        if (parts.size() < 3) return fail("missing key");
        if (!parseKey(parts[2], event.key)) return fail("unknown key '" + printable(parts[2]) + "'");
        wanted = 3;
    } else if (what == "press" || what == "release") {
        // A key's SDL name may hold blanks ("Left Shift"): the rest of the line.
        event.kind = what == "press" ? EventKind::Press : EventKind::Release;
        if (parts.size() < 3) return fail("missing key name");
        // The words are joined again by single blanks, however many the line had between them.
        std::string name = parts[2];
        for (size_t i = 3; i < parts.size(); ++i) name += " " + parts[i];
        const int key = controls::findKey(name);
        if (key == controls::NO_KEY) return fail("unknown key name '" + printable(name) + "'");
        event.key = static_cast<uint32_t>(key);
        // The name took every word, so nothing can be left over.
        wanted = parts.size();
    } else if (what == "pad") {
        uint64_t pad = 0;
        if (parts.size() < 3) return fail("missing pad number");
        if (!parseDecimal(parts[2], MAX_SCRIPT_PAD, pad))
            return fail("bad pad number '" + printable(parts[2]) + "': pads are 0 to " +
                        std::to_string(MAX_SCRIPT_PAD));
        event.pad = static_cast<uint32_t>(pad);
        if (parts.size() < 4) return fail("missing pad event");
        const std::string& how = parts[3];
        wanted = 4;
        if (how == "added") {
            event.kind = EventKind::PadAdded;
        } else if (how == "removed") {
            event.kind = EventKind::PadRemoved;
        } else if (how == "down" || how == "up") {
            event.kind = how == "down" ? EventKind::PadDown : EventKind::PadUp;
            if (parts.size() < 5) return fail("missing pad button");
            const int button = controls::findPadButton(parts[4]);
            if (button < 0) return fail("unknown pad button '" + printable(parts[4]) + "'");
            event.key = static_cast<uint32_t>(button);
            wanted = 5;
        } else if (how == "axis") {
            event.kind = EventKind::PadAxis;
            if (parts.size() < 5) return fail("missing pad axis");
            const int axis = controls::findPadAxis(parts[4]);
            if (axis < 0) return fail("unknown pad axis '" + printable(parts[4]) + "'");
            event.key = static_cast<uint32_t>(axis);
            if (parts.size() < 6) return fail("missing axis value");
            const std::string& text = parts[5];
            // A lone "-" is not taken for a sign; it goes to parseDecimal whole and is refused
            // there.
            const bool negative = text.size() > 1 && text[0] == '-';
            uint64_t magnitude = 0;
            if (!parseDecimal(std::string_view(text).substr(negative ? 1 : 0), negative ? 32768 : 32767,
                              magnitude))
                return fail("bad axis value '" + printable(text) + "': it wants -32768 to 32767");
            // The magnitude is read without its sign, so that -32768 is allowed while 32768 is
            // not; both fit in 32 bits before the negation.
            event.value = negative ? -static_cast<int32_t>(magnitude) : static_cast<int32_t>(magnitude);
            wanted = 6;
        } else {
            return fail("unknown pad event '" + printable(how) + "'");
        }
    } else if (what == "activate") {
        event.kind = EventKind::Activate;
    } else if (what == "deactivate") {
        event.kind = EventKind::Deactivate;
    } else if (what == "close") {
        event.kind = EventKind::Close;
    } else if (what == "lose-surfaces") {
        event.kind = EventKind::LoseSurfaces;
    } else if (what == "check") {
        event.kind = EventKind::Check;
        if (parts.size() < 3) return fail("missing hash");
        if (!parseCheckHash(parts[2], event.hash))
            return fail("bad hash '" + printable(parts[2]) + "': it wants 16 lowercase hex digits");
        wanted = 3;
    } else {
        return fail("unknown event '" + printable(what) + "'");
    }
    // Names the first surplus word: "5 close now" complains of 'now'.
    if (parts.size() != wanted) return fail("unexpected '" + printable(parts[wanted]) + "'");
    // Within the limits above every event fits.
    return events_.push_back(event) || fail("an event the reader cannot hold");
}

bool parseScript(const std::string& text, EventList& events, std::string& error,
                 DemoHeader* header) {
    ScriptParser parser(events, header);
    // finish() runs only when every line fed was good, so `error` holds the first mistake.
    return parser.feed(text.data(), text.size(), error) && parser.finish(error);
}

// Fails in two ways the caller can tell apart: a read error sets readErrno and empties `error`,
// while a mistake in the script fills `error` and leaves readErrno alone. The descriptor stays
// open either way.
bool readScript(int fd, EventList& events, std::string& error, int& readErrno,
                DemoHeader* header) {
    ScriptParser parser(events, header);
    std::vector<char> chunk(size_t{64} << 10);
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        // A signal came before any byte was read; nothing is lost by asking again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            readErrno = errno;
            error.clear();
            return false;
        }
        if (got == 0) return parser.finish(error);
        if (!parser.feed(chunk.data(), static_cast<size_t>(got), error)) return false;
    }
}

// Returns a descriptor the caller must close, or -1 with the reason in `why`.
int openScript(const std::string& path, bool pipes, int waitMilliseconds, std::string& why) {
    // Never blocking here: opening a FIFO waits for a writer, for ever when
    // none comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    // Every refusal after the open goes through here, so that the descriptor is closed. The reason
    // is made before the call, while errno still belongs to the step that failed.
    auto refuse = [&](const std::string& reason) {
        ::close(fd);
        why = reason;
        return -1;
    };
    struct stat status {};
    // Asks about the opened file and not the path, which could name another file by now.
    if (::fstat(fd, &status) != 0) return refuse(std::strerror(errno));
    if (S_ISDIR(status.st_mode)) return refuse(std::strerror(EISDIR));
    if (!S_ISREG(status.st_mode) && !pipes) return refuse(desktop::notPlainFile(status.st_mode));
    if (S_ISFIFO(status.st_mode)) {
        // Ready once something has written, or a writer came and went.
        pollfd ready{fd, POLLIN, 0};
        int got;
        do got = ::poll(&ready, 1, waitMilliseconds);
        while (got < 0 && errno == EINTR);
        if (got < 0) return refuse(std::strerror(errno));
        // Whole seconds: a wait of 2500 ms is reported as 2 s.
        if (got == 0)
            return refuse("nothing wrote to it in " + std::to_string(waitMilliseconds / 1000) + " s");
    }
    // Read as a file is: a pipe's writer may be slow.
    const int flags = ::fcntl(fd, F_GETFL);
    // Left non-blocking, a pipe that is empty for a moment would fail with EAGAIN, which
    // readScript takes for a read error.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return refuse(std::strerror(errno));
    return fd;
}

bool parseSlotList(const std::string& text, std::vector<SlotRange>& ranges) {
    std::string error;
    return parseSlotList(text, ranges, error);
}

bool parseSlotList(const std::string& text, std::vector<SlotRange>& ranges, std::string& error) {
    // One rule for every item: digits, or digits-digits, between commas;
    // a space, an empty item or a stray comma anywhere refuses the list.
    std::vector<SlotRange> parsed;
    // Items are gathered in `parsed` first, so that a mistake in a later one leaves `ranges` as it
    // was. "3,10-12" gives 3 to 3 and 10 to 12.
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        const std::string_view item =
            std::string_view(text).substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        SlotRange range{};
        // The first dash splits the item. In "1-2-3" the second half is "2-3", and in "-5" the
        // first half is empty; parseDecimal refuses both.
        const size_t dash = item.find('-');
        if (item.empty()) {
            error = "an empty item";
            return false;
        }
        if (dash == std::string_view::npos) {
            if (!parseDecimal(item, UINT64_MAX, range.first)) {
                error = "bad slot '" + printable(item) + "'";
                return false;
            }
            range.last = range.first;
        } else if (!parseDecimal(item.substr(0, dash), UINT64_MAX, range.first) ||
                   !parseDecimal(item.substr(dash + 1), UINT64_MAX, range.last)) {
            error = "bad range '" + printable(item) + "'";
            return false;
        } else if (range.last < range.first) {
            // Equal ends are allowed: "5-5" is the one slot 5.
            error = "range '" + printable(item) + "' runs backwards";
            return false;
        }
        parsed.push_back(range);
        if (comma == std::string::npos) break;
        // After a trailing comma this is the length of the text, so the next item comes out empty
        // and is refused.
        at = comma + 1;
    }
    // Added after what the caller already had, in the order written; overlapping ranges are not
    // merged.
    ranges.insert(ranges.end(), parsed.begin(), parsed.end());
    return true;
}

std::string pastEndWarning(const DemoHeader& header) {
    if (header.linesPastEnd == 0) return {};
    return std::to_string(header.linesPastEnd) + (header.linesPastEnd == 1 ? " line" : " lines") +
           " from line " + std::to_string(header.firstPastEnd) + " on, past its end at slot " +
           std::to_string(header.ticks) + ", not played (as a run cut short leaves them)";
}

}  // namespace script
