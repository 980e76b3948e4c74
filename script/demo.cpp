/*
 * Reads and writes what makes a script a demo: the header, the check hashes, and events as lines
 * of text. The script parser hands header lines to parseDemoHeaderLine and hashes to
 * parseCheckHash; eventLine goes the other way, from an Event to a line that parser reads. A
 * DemoWriter wants create() first, then events and checks in slot order, then finish(). Until
 * finish() renames it, the demo lives in a locked partial file. The first failure sticks in
 * errno_, and put() and setTicks() refuse to write from then on, until create() starts afresh.
 */
#include "script/demo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "controls/names.h"

#ifndef GRINDLOR_VERSION
#error "GRINDLOR_VERSION is set by CMakeLists.txt from git describe"
#endif

namespace script {
namespace {

// The ticks field is written this wide whatever it holds, so that it can be
// rewritten in place: 20 digits hold any slot count.
constexpr size_t TICKS_WIDTH = 20;

// `name` is the word a header line must carry after its "#"; `wanted` is the pattern shown in
// messages when it does not.
struct HeaderLine {
    const char* name;
    const char* wanted;
};

// Lines 2 to 4 of the header, in their order.
constexpr HeaderLine HEADER_LINES[] = {
    {"seed", "# seed N"},
    {"ticks", "# ticks N"},
    {"version", "# version TEXT"},
};

// A version is one word of printable characters, as git describe gives it.
bool isOneWord(const std::string& text) {
    // An empty version would leave a header line of two words, which parseDemoHeaderLine refuses
    // as missing.
    if (text.empty()) return false;
    for (char ch : text)
        if (static_cast<unsigned char>(ch) <= 0x20 || static_cast<unsigned char>(ch) == 0x7F)
            return false;
    return true;
}

}  // namespace

const char* buildVersion() { return GRINDLOR_VERSION; }

bool opensDemo(const std::string& line) {
    // Compared word by word, so extra blanks do not matter, but "#grindlor" run together is one
    // word and does not match. A missing format still opens a demo, so that it is reported instead
    // of read as a plain script's comment.
    const std::vector<std::string> words = scriptWords(line);
    return words.size() >= 3 && words[0] == "#" && words[1] == "grindlor" && words[2] == "demo";
}

const char* demoHeaderLineWanted(uint64_t number) {
    if (number == 1) return "# grindlor demo 1";
    if (number >= 2 && number <= DEMO_HEADER_LINES) return HEADER_LINES[number - 2].wanted;
    return "";
}

bool parseDemoHeaderLine(uint64_t number, const std::string& line, DemoHeader& header,
                         std::string& why) {
    const std::vector<std::string> words = scriptWords(line);
    uint64_t value = 0;
    if (number == 1) {
        if (!opensDemo(line)) {
            why = "a demo opens with '# grindlor demo 1', not '" + printable(line) + "'";
            return false;
        }
        if (words.size() < 4) {
            why = "the demo header names no format";
            return false;
        }
        if (!parseDecimal(words[3], UINT32_MAX, value)) {
            why = "bad demo format '" + printable(words[3]) + "'";
            return false;
        }
        // Looked at before any surplus words, so that a demo of another format is refused for its
        // format whatever else its first line holds.
        if (value != DEMO_FORMAT) {
            // The word goes into the message as it is: parseDecimal has just shown that it is all
            // digits.
            why = "a demo of format " + words[3] + "; this build reads format " +
                  std::to_string(DEMO_FORMAT);
            return false;
        }
        if (words.size() > 4) {
            why = "unexpected '" + printable(words[4]) + "'";
            return false;
        }
        header.present = true;
        return true;
    }
    // `number` must be 2 to 4 here, as nothing checks the index. ScriptParser::endLine counts from
    // 1 and stops calling after DEMO_HEADER_LINES.
    const HeaderLine& wanted = HEADER_LINES[number - 2];
    if (words.size() < 2 || words[0] != "#" || words[1] != wanted.name) {
        why = std::string("the demo header wants '") + wanted.wanted + "' here, not '" +
              printable(line) + "'";
        return false;
    }
    if (words.size() < 3) {
        why = std::string("missing ") + wanted.name;
        return false;
    }
    if (words.size() > 3) {
        why = "unexpected '" + printable(words[3]) + "'";
        return false;
    }
    const std::string& text = words[2];
    if (number == 2) {
        if (!parseDecimal(text, UINT32_MAX, value)) {
            why = "bad seed '" + printable(text) + "': it wants 0 to 4294967295";
            return false;
        }
        // The limit given to parseDecimal makes this cast lossless.
        header.seed = static_cast<uint32_t>(value);
    } else if (number == 3) {
        // Tells a number that is too large from a word that is no number. 5760000 passes; 5760001
        // is all digits and gets this message; "54x0" falls through to the next one.
        if (std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; }) &&
            !parseDecimal(text, DEMO_TICKS_LIMIT, value)) {
            why = "ticks " + printable(text) + ": a demo holds at most " +
                  std::to_string(DEMO_TICKS_LIMIT) + " slots (24 hours)";
            return false;
        }
        if (!parseDecimal(text, DEMO_TICKS_LIMIT, value)) {
            why = "bad ticks '" + printable(text) + "': it wants a number";
            return false;
        }
        header.ticks = value;
    } else {
        header.version = text;
    }
    return true;
}

bool parseCheckHash(const std::string& text, uint64_t& hash) {
    // Sixteen digits of four bits fill the 64 exactly, so the shifts below push no set bit out.
    // `hash` is written only once every digit has passed.
    if (text.size() != 16) return false;
    uint64_t value = 0;
    for (char ch : text) {
        int digit;
        if (ch >= '0' && ch <= '9') digit = ch - '0';
        else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
        else return false;
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    hash = value;
    return true;
}

// On false, `line` is left holding the slot alone, so it must not be used.
bool eventLine(const Event& event, std::string& line) {
    line = std::to_string(event.slot);
    std::string key;
    switch (event.kind) {
        case EventKind::KeyDown:
        case EventKind::KeyUp:
            // This is the script's own keyName, which fails for codes above 0xFF; the press and
            // release cases use the one in controls.
            if (!keyName(event.key, key)) return false;
            line += event.kind == EventKind::KeyDown ? " down " : " up ";
            line += key;
            break;
        case EventKind::Activate: line += " activate"; break;
        case EventKind::Deactivate: line += " deactivate"; break;
        case EventKind::Close: line += " close"; break;
        case EventKind::LoseSurfaces: line += " lose-surfaces"; break;
        case EventKind::Press: line += " press " + std::string(controls::keyName(static_cast<int>(event.key))); break;
        case EventKind::Release: line += " release " + std::string(controls::keyName(static_cast<int>(event.key))); break;
        case EventKind::PadAdded:
        case EventKind::PadRemoved:
        case EventKind::PadDown:
        case EventKind::PadUp:
        case EventKind::PadAxis:
            // The pad events share their start, and the kind decides the rest: slot 5 and pad 1
            // give "5 pad 1 added".
            line += " pad " + std::to_string(event.pad);
            if (event.kind == EventKind::PadAdded) line += " added";
            else if (event.kind == EventKind::PadRemoved) line += " removed";
            else if (event.kind == EventKind::PadAxis)
                line += " axis " + std::string(controls::padAxisName(static_cast<int>(event.key))) +
                        " " + std::to_string(event.value);
            else
                line += (event.kind == EventKind::PadDown ? " down " : " up ") +
                        std::string(controls::padButtonName(static_cast<int>(event.key)));
            break;
        case EventKind::Check: {
            constexpr char DIGITS[] = "0123456789abcdef";
            line += " check ";
            // The highest four bits go first and leading zeros are kept, since parseCheckHash
            // wants all 16 digits: 0x1f becomes fourteen zeros and "1f".
            for (int shift = 60; shift >= 0; shift -= 4) line += DIGITS[(event.hash >> shift) & 0xF];
            break;
        }
    }
    line += '\n';
    return true;
}

DemoWriter::~DemoWriter() { abandon(); }

bool DemoWriter::fail(int error) {
    // Keeps the first error, as later ones mostly follow from it. A zero becomes EIO, because
    // failed() takes 0 to mean that all is well. The result is false so that callers can return it
    // directly.
    if (errno_ == 0) errno_ = error ? error : EIO;
    return false;
}

std::string DemoWriter::message() const {
    return "cannot write " + printable(path_, SIZE_MAX) + ": " +
           (why_.empty() ? std::strerror(errno_) : why_);
}

bool beingWritten(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOFOLLOW makes a symbolic link count
    // as not being written.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // An flock belongs to the open file, not to the process, so even a writer in this same run
    // makes this attempt fail. A lock gained here goes again with the close.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool DemoWriter::create(const std::string& path, uint32_t seed, const std::string& version,
                        Existing existing) {
    // A writer can be used again: an unfinished demo is dropped first, and only then are the name
    // and the old error replaced.
    abandon();
    path_ = path;
    errno_ = 0;
    why_.clear();
    if (path.empty()) {
        why_ = "a demo wants a file name";
        return fail(EINVAL);
    }
    if (!isOneWord(version)) {
        why_ = "the version '" + printable(version) + "' is not one word";
        return fail(EINVAL);
    }
    std::error_code error;
    // The link itself is looked at here, so a dangling one counts as a name in use. The check for
    // a plain file below follows the link, and so refuses a dangling one.
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (std::filesystem::exists(status)) {
        if (existing == Existing::keep) return fail(EEXIST);
        if (!std::filesystem::is_regular_file(std::filesystem::status(path, error))) {
            why_ = "not a plain file (a demo is written beside its name and renamed to it)";
            return fail(EINVAL);
        }
    }
    const std::string partial = path + ".partial";
    // Must come before the unlink below, which would otherwise take the name from a partial file
    // another writer still holds.
    if (beingWritten(partial)) {
        if (existing == Existing::keep) return fail(EEXIST);
        why_ = "another run is writing " + printable(partial, SIZE_MAX);
        return fail(EBUSY);
    }
    // What a run cut short left under this name is replaced; never what
    // another run has just made (the file is made exclusively).
    if (existing == Existing::replace) ::unlink(partial.c_str());
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail(errno);
    // Held until the demo has its own name: pruning and later runs leave a
    // demo alone while it is being written.
    // Another program may hold it for a moment (a look whether it is being
    // written, or pruning that took it for one left over and removes it).
    struct stat made {};
    // A link count of 0 means the file was removed between its making and the lock; what was
    // written to it would have no name to be renamed from.
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &made) != 0 || made.st_nlink == 0) {
        ::close(fd);
        return fail(EEXIST);
    }
    // Set only now that the file is made and locked: abandon() removes whatever partial_ names,
    // and before this point that could be another writer's file.
    partial_ = partial;
    // A demo that got this name between the look above and the partial's
    // making (finished by another run) is never written over.
    if (existing == Existing::keep && std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        // file_ is still null, so abandon() only removes the name, and the descriptor has to be
        // closed by hand after it.
        abandon();
        ::close(fd);
        return fail(EEXIST);
    }
    // From here on the stream owns the descriptor, and closing the stream also lets go of the
    // lock.
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        // Saved first, since the removal and the close may change errno.
        const int why = errno;
        abandon();
        ::close(fd);
        return fail(why);
    }
    // Big enough that the lines between two checks go out together at the
    // check's flush, so that a crash leaves whole lines behind.
    std::setvbuf(file_, nullptr, _IOFBF, size_t{64} << 10);
    const std::string opening = "# grindlor demo " + std::to_string(DEMO_FORMAT) + "\n# seed " +
                                std::to_string(seed) + "\n# ticks ";
    // The offset setTicks() returns to. With seed 7 the two lines before take 18 and 9 bytes and
    // "# ticks " takes 8, so the field starts at byte 35.
    ticksAt_ = static_cast<long>(opening.size());
    if (put(opening + std::string(TICKS_WIDTH, ' ') + "\n# version " + version + "\n") && setTicks(0))
        return true;
    // A full disk, say: nothing is left behind.
    abandon();
    // abandon() leaves errno_ and why_ alone, so message() can still tell what went wrong.
    return false;
}

bool DemoWriter::put(const std::string& text) {
    // Covers a writer not yet created or already finished, where file_ is null. After an earlier
    // failure, fail() keeps the older error instead of EBADF.
    if (failed() || !file_) return fail(EBADF);
    // Cleared so that a short write that sets no errno is reported as EIO and not as some stale
    // error.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) return fail(errno);
    return true;
}

bool DemoWriter::setTicks(uint64_t ticks) {
    if (failed() || !file_) return fail(EBADF);
    std::string field = std::to_string(ticks);
    // The blanks wipe out any longer number written before, and the parser skips them as
    // separators.
    field.resize(TICKS_WIDTH, ' ');
    errno = 0;
    if (std::fseek(file_, ticksAt_, SEEK_SET) != 0) return fail(errno);
    if (!put(field)) return false;
    errno = 0;
    // Back to the end, or the next line would overwrite the version line that follows the field.
    if (std::fseek(file_, 0, SEEK_END) != 0 || std::fflush(file_) != 0) return fail(errno);
    return true;
}

bool DemoWriter::event(const Event& event) {
    std::string line;
    if (!eventLine(event, line)) {
        char code[24];
        std::snprintf(code, sizeof code, "0x%X", static_cast<unsigned>(event.key));
        why_ = std::string("key ") + code + " has no name in a script";
        // Unlike a refused comment(), this is a lasting failure: a demo lacking one event would
        // not replay the same run.
        return fail(EINVAL);
    }
    return put(line);
}

bool DemoWriter::comment(const std::string& text) {
    // Anything else is refused, and the demo goes on as it was.
    for (char c : text)
        if (static_cast<unsigned char>(c) < ' ' || c == 127) return false;
    return put("# " + text + "\n");
}

bool DemoWriter::check(uint64_t slot, uint64_t hash) {
    Event check{};
    check.slot = slot;
    check.kind = EventKind::Check;
    check.hash = hash;
    // Ticks count slots, so the check after slot 63 sets them to 64. If the check line cannot be
    // written, the ticks stay at the last check that was.
    return event(check) && setTicks(slot + 1);
}

bool DemoWriter::finish(uint64_t ticks) {
    if (!setTicks(ticks)) return false;
    // Renamed while still open and locked, so that nothing takes the
    // finished partial file for one a run left behind.
    std::error_code error;
    std::filesystem::rename(partial_, path_, error);
    // partial_ is still set here, so abandon() or the destructor removes the file.
    if (error) return fail(error.value());
    // The name is no longer this writer's; a later abandon() must not remove a partial file
    // another run makes under it.
    partial_.clear();
    std::FILE* file = file_;
    // Cleared before the close, because a stream must not be closed twice even when fclose fails.
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) return fail(errno);
    return true;
}

void DemoWriter::abandon() {
    // Removed before it is let go, so that no one sees it unlocked.
    if (!partial_.empty()) std::remove(partial_.c_str());
    partial_.clear();
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

}  // namespace script
