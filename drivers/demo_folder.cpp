/*
 * Names, lists, creates and prunes the demo files of the game's runs. The file name is the only
 * record of when a run started: runName writes it and parseRunName reads it back, so the two must
 * change together. Listing sorts by the parsed start, and both pruning and the search for the
 * newest run rely on that order. Locks on partial files keep runs in progress out of the way.
 */
#include "drivers/demo_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string_view>
#include <tuple>

#include "desktop/folders.h"
#include "script/script.h"

namespace drivers {
namespace {

namespace fs = std::filesystem;

// Runs started in the same millisecond get numbers up to this; past it the
// folder is not the game's to fill.
constexpr uint32_t MOST_NUMBERS = 1000;

// `count` digits at `at` as a number; false when they are not all digits.
bool digits(const std::string& text, size_t at, size_t count, uint64_t& value) {
    // The length is tested first because substr would quietly shorten a tail that is too short and
    // let fewer digits pass.
    return at + count <= text.size() &&
           script::parseDecimal(std::string_view(text).substr(at, count), UINT64_MAX, value);
}

bool folderMissing(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

}  // namespace

// An empty folder is handed back as it is; with the suffix added it would become a path at the
// root.
std::string defaultDemoFolder(std::string& why) {
    const std::string folder = desktop::gameFolder("XDG_STATE_HOME", ".local/state", why);
    return folder.empty() ? folder : folder + "/demos";
}

bool operator<(const RunStart& a, const RunStart& b) {
    return std::tie(a.stamp, a.milliseconds, a.number) < std::tie(b.stamp, b.milliseconds, b.number);
}

std::string runName(const std::timespec& start, uint32_t number) {
    std::tm local{};
    localtime_r(&start.tv_sec, &local);
    char stamp[40];
    const size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    // 123456789 nanoseconds become .123; the clamp keeps the field at the three digits
    // parseRunName demands.
    std::snprintf(stamp + length, sizeof stamp - length, ".%03ld",
                  std::clamp(start.tv_nsec / 1000000, 0L, 999L));
    std::string name = stamp;
    if (number > 1) name += "-" + std::to_string(number);
    return name + DEMO_EXTENSION;
}

// Peels the name from its end, first .partial and then .demo, and matches the rest from the front.
// `start` is set only on success, but `partial` is written either way.
bool parseRunName(const std::string& name, RunStart& start, bool& partial) {
    std::string rest = name;
    partial = rest.ends_with(PARTIAL_EXTENSION);
    if (partial) rest.resize(rest.size() - std::string(PARTIAL_EXTENSION).size());
    if (!rest.ends_with(DEMO_EXTENSION)) return false;
    rest.resize(rest.size() - std::string(DEMO_EXTENSION).size());
    // YYYY-MM-DD_hh-mm-ss, then .mmm, then -N.
    static constexpr char SHAPE[] = "0000-00-00_00-00-00";
    constexpr size_t STAMP_LENGTH = sizeof SHAPE - 1;
    if (rest.size() < STAMP_LENGTH) return false;
    uint64_t stamp = 0;
    // Folds the digits into one number, so that 2026-12-19_20-15-07 becomes 20261219201507 and
    // later times compare greater. Only the shape is checked, not whether the date exists.
    for (size_t i = 0; i < STAMP_LENGTH; ++i) {
        uint64_t digit = 0;
        if (SHAPE[i] != '0') {
            if (rest[i] != SHAPE[i]) return false;
        } else if (!digits(rest, i, 1, digit)) {
            return false;
        } else {
            stamp = stamp * 10 + digit;
        }
    }
    size_t at = STAMP_LENGTH;
    uint64_t milliseconds = 0;
    if (at < rest.size() && rest[at] == '.') {
        // Exactly three digits are taken; a fourth would be left over and refused below, as it is
        // not a dash.
        if (!digits(rest, at + 1, 3, milliseconds)) return false;
        at += 4;
    }
    uint64_t number = 1;
    if (at < rest.size()) {
        // Four digits are enough for MOST_NUMBERS. A leading zero, -0 and -1 are refused, so each
        // number has one spelling, and number 1 is the name without a suffix.
        const size_t count = rest.size() - at - 1;
        if (rest[at] != '-' || count == 0 || count > 4 || rest[at + 1] == '0' ||
            !digits(rest, at + 1, count, number) || number < 2)
            return false;
    }
    start = {stamp, static_cast<uint32_t>(milliseconds), static_cast<uint32_t>(number)};
    return true;
}

bool listRuns(const std::string& folder, std::vector<FolderRun>& runs, std::string& why) {
    runs.clear();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        FolderRun run;
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // is_regular_file follows links, so links are refused by a test of their own.
        if (!parseRunName(name, run.start, run.cutShort) || !it->is_regular_file(typeError) ||
            it->is_symlink(typeError))
            continue;
        run.path = folder + "/" + name;
        if (run.cutShort && script::beingWritten(run.path)) continue;
        runs.push_back(run);
    }
    // On failure `runs` may already hold some entries, so callers use it only after true.
    if (error && !folderMissing(error)) {
        why = "cannot read the folder " + script::printable(folder, SIZE_MAX) + ": " + error.message();
        return false;
    }
    // Newest first; of a finished demo and a partial one of the same name
    // (a file named by the player and written over), the finished one.
    std::sort(runs.begin(), runs.end(), [](const FolderRun& a, const FolderRun& b) {
        // Start times are compared with a and b exchanged, for newest first, but cutShort is not,
        // so at equal starts false (finished) comes first.
        return std::tie(b.start, a.cutShort) < std::tie(a.start, b.cutShort);
    });
    return true;
}

bool createRunDemo(script::DemoWriter& writer, const std::string& folder,
                   const std::timespec& start, uint32_t seed) {
    for (uint32_t number = 1; number <= MOST_NUMBERS; ++number) {
        if (writer.create(folder + "/" + runName(start, number), seed, script::buildVersion(),
                          script::DemoWriter::Existing::keep))
            return true;
        // Only a taken name is worth another number; other failures end the search at once.
        if (!writer.nameTaken()) return false;
    }
    return false;
}

bool pruneRuns(const std::string& folder, size_t keep, std::string& why) {
    std::vector<FolderRun> runs;
    if (!listRuns(folder, runs, why)) return false;
    // The list is newest first, so with keep 20 and 23 runs the entries 20, 21 and 22 go.
    for (size_t i = keep; i < runs.size(); ++i) {
        const std::string& path = runs[i].path;
        // A partial file is removed only while this run holds it, so that a
        // run that has just taken the name keeps it.
        int fd = -1;
        if (runs[i].cutShort) {
            // The path may have changed since it was listed: a link is not followed, and a pipe
            // does not block the open.
            fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;  // gone already
            // A lock held elsewhere means the file is in use, so it is skipped without waiting.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                continue;
            }
        }
        // A file that has already vanished counts as removed, as another game may be pruning too.
        const bool removed = ::unlink(path.c_str()) == 0 || errno == ENOENT;
        // Saved before close, which may change errno. The close also gives up the lock, so it has
        // to follow the unlink.
        const int error = errno;
        if (fd >= 0) ::close(fd);
        if (!removed) {
            why = "cannot remove the old demo " + script::printable(path, SIZE_MAX) + ": " +
                  std::error_code(error, std::generic_category()).message();
            return false;
        }
    }
    return true;
}

FolderRun newestRun(const std::string& folder, std::string& why) {
    std::vector<FolderRun> runs;
    if (!listRuns(folder, runs, why)) return {};
    // Newest first, so the first finished run met is the newest one.
    for (const FolderRun& run : runs)
        if (!run.cutShort) return run;
    if (!runs.empty()) return runs.front();
    why = "no demo in " + script::printable(folder, SIZE_MAX) + " yet";
    return {};
}

// A named path wins over the folder. One of the two must be set: with both empty the demo's name
// would land directly under the root.
bool startDemo(script::DemoWriter& writer, const DemoTarget& target, uint32_t seed) {
    if (!target.path.empty()) return writer.create(target.path, seed);
    return createRunDemo(writer, target.folder, target.start, seed);
}

}  // namespace drivers
