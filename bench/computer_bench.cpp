// How well the computer plays and what it costs: first matches of many
// seeds between two levels, or a level and a wandering driver that fires at
// random, the sides swapped for every other seed. Each match is the whole
// game on the headless backend, in a process of its own, the computer's
// keys posted to the window through the replay tool's slot driver.
//
//     grindlor-computer-bench [--seeds N] [--first-seed N] [--ticks N] [--jobs N] [MATCHUP]...
//
// A matchup is two sides, LEVEL-LEVEL or LEVEL-wander (such as 3-2, 3-wander),
// the first the one whose wins are counted; by default 3-2, 2-1, 3-1 and
// 3-wander. For each it prints the first side's wins, each side's losses
// that came from its own shells, the matches that did not end within
// --ticks ticks of play (default 20000), and the computer's time per tick
// of play: for a level against the wanderer one computer's, for two levels
// both together.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "computer/computer.h"
#include "game/records.h"
#include "game/shells.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "drivers/assemble.h"
#include "drivers/slot_driver.h"

namespace {

// A side: a computer's level, or 0 for the wandering driver.
constexpr int WANDERER = 0;

struct Matchup {
    int first;
    int second;
};

struct Outcome {
    int32_t winner;      // tank index, -1 when the match did not end
    int32_t ticks;       // ticks of play
    int32_t ownShell;    // 1 when the loser's last point came from its own shell
};

uint32_t nextDraw(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

// Drives about at random: a new drive and turn every half second or so,
// or at once when it is stuck, and a shot now and then.
class Wanderer {
public:
    Wanderer(int tank, uint32_t seed) : tank_(tank), state_(seed * 0x2545F4914F6CDD1Dull + 7) {}

    // The keys it holds now, as the computer's KEY_ bits.
    uint8_t wanted() {
        const Tank& me = tanks[tank_];
        const bool stuck = (held_ & computer::KEY_FORWARD) && me.x == lastX_ && me.y == lastY_;
        lastX_ = me.x;
        lastY_ = me.y;
        if (frameCounter >= nextChange_ || (stuck && ++stuckTicks_ > 6)) {
            stuckTicks_ = 0;
            nextChange_ = frameCounter + 20 + static_cast<int32_t>(nextDraw(state_) % 50);
            const uint32_t drive = nextDraw(state_) % 10;  // 6 forward, 2 backward, 2 standing
            const uint32_t turn = nextDraw(state_) % 10;   // 6 straight, 2 left, 2 right
            held_ = static_cast<uint8_t>(
                (drive < 6 ? computer::KEY_FORWARD : drive < 8 ? computer::KEY_BACKWARD : 0) |
                (turn >= 8 ? computer::KEY_RIGHT : turn >= 6 ? computer::KEY_LEFT : 0));
        }
        uint8_t keys = held_;
        if (nextDraw(state_) % 25 == 0) keys |= computer::KEY_FIRE;
        return keys;
    }

private:
    int tank_;
    uint64_t state_;
    uint8_t held_ = 0;
    int32_t nextChange_ = 0;
    int32_t lastX_ = -1, lastY_ = -1;
    int32_t stuckTicks_ = 0;
};

// One match through the replay tool's slot driver: at each slot the
// computers' keys and the wanderer's are posted after the (empty) script's,
// and the run stops once the match is over or has gone on too long.
class MatchRun : public drivers::SlotDriver {
public:
    MatchRun(int wandererTank, uint32_t seed, int32_t limit)
        : SlotDriver(NO_EVENTS, UINT64_MAX), wanderer_(wandererTank < 0 ? 0 : wandererTank, seed),
          wandererTank_(wandererTank), limit_(limit) {}

    Outcome outcome{-1, 0, 0};
    std::vector<uint32_t> nanoseconds;  // the computer's, each tick of play

private:
    bool postOwn(uint64_t) override {
        bool posted = false;
        auto post = [&](uint32_t key, bool down) {
            const script::Event e{0, down ? script::EventKind::KeyDown : script::EventKind::KeyUp,
                                  key, 0};
            posted = drivers::postEvent(e, keysDown_) || posted;
        };
        // Against the wanderer, someone is at the keyboard: a key leaves the
        // title (down on one tick and up on a later one, since an up before
        // the tick takes the key back).
        if (wandererTank_ >= 0 && gameState == STATE_TITLE && frameCounter == 10)
            post(plat::VK_SPACE, true);
        if (gameState == STATE_PLAYING) {
            ++ticks_;
            noteLastPoint();
        }
        const auto start = std::chrono::steady_clock::now();
        computer::beginSlot(post);
        const auto took = std::chrono::steady_clock::now() - start;
        if (gameState == STATE_PLAYING)
            nanoseconds.push_back(static_cast<uint32_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()));
        if (wandererTank_ >= 0 && gameState == STATE_PLAYING)
            computer::changeKeys(wandererTank_ + 1, wanderer_.wanted(), post);
        return posted;
    }

    void slotEnded(uint64_t slot, bool, const uint64_t*) override {
        const bool over = gameState == STATE_GAME_OVER;
        if (!over && ticks_ < limit_ && slot < static_cast<uint64_t>(limit_) + 10000) return;
        if (over) {
            outcome.winner = winner;
            outcome.ownShell = selfHitLoser_ == 1 - winner ? 1 : 0;
        }
        outcome.ticks = ticks_;
        stop();
    }

    // Whether a tank's own shell is over it on its last point: the hits
    // come first in the tick, tank 0 first, and end the match.
    void noteLastPoint() {
        selfHitLoser_ = -1;
        for (int tank = 0; tank < TANK_COUNT; ++tank) {
            if (tanks[tank].health != 1) continue;
            for (const Shell& shell : shells) {
                if (shell.age == 0 || !shellOverTank(shell, tanks[tank].x, tanks[tank].y)) continue;
                if (shell.owner == tank) selfHitLoser_ = tank;
                return;
            }
        }
    }

    static inline const script::EventList NO_EVENTS{};
    Wanderer wanderer_;
    int wandererTank_;
    int32_t limit_;
    int32_t ticks_ = 0;
    int32_t selfHitLoser_ = -1;
    bool keysDown_[256] = {};
};

struct Played {
    Outcome outcome;
    std::vector<uint32_t> nanoseconds;
    int firstTank;  // the tank the matchup's first side drove
};

// One match, played in this process (a fresh one for each match: the
// game's records start as at program start).
Played playMatch(const Matchup& matchup, uint32_t seed, int32_t limit) {
    Played played;
    played.firstTank = seed % 2 == 1 ? 0 : 1;
    plat::headless::HeadlessBackend& backend = plat::headless::install();
    backend.echoToStderr = false;
    backend.seconds = seed;
    backend.audioAvailable = false;
    std::vector<computer::Seat> seats;
    int wandererTank = -1;
    const int sides[2] = {matchup.first, matchup.second};
    for (int side = 0; side < 2; ++side) {
        const int tank = side == 0 ? played.firstTank : 1 - played.firstTank;
        if (sides[side] == WANDERER) wandererTank = tank;
        else seats.push_back({tank + 1, sides[side]});
    }
    MatchRun driver(wandererTank, seed, limit);
    computer::startComputers(seats, seed);
    const drivers::Assembly assembly(backend, driver);
    winMain(plat::GetModuleHandleA(nullptr), nullptr, "", plat::SW_SHOWNORMAL);
    played.outcome = driver.outcome;
    played.nanoseconds = std::move(driver.nanoseconds);
    return played;
}

bool writeAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t wrote = write(fd, bytes, size);
        if (wrote <= 0) return false;
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

std::string sideName(int side) { return side == WANDERER ? "wander" : std::to_string(side); }

bool parseMatchup(const std::string& text, Matchup& matchup) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) return false;
    auto side = [](const std::string& s, int& out) {
        if (s == "wander") out = WANDERER;
        else if (s == "1" || s == "2" || s == "3") out = s[0] - '0';
        else return false;
        return true;
    };
    return side(text.substr(0, dash), matchup.first) && side(text.substr(dash + 1), matchup.second) &&
           matchup.first != WANDERER;
}

bool parseCount(const char* text, long limit, long& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *end == '\0' && value >= 1 && value <= limit;
}

}  // namespace

int main(int argc, char** argv) {
    long seeds = 100, firstSeed = 1, ticks = 20000;
    long jobs = sysconf(_SC_NPROCESSORS_ONLN);
    std::vector<Matchup> matchups;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long* number = arg == "--seeds" ? &seeds : arg == "--first-seed" ? &firstSeed
                     : arg == "--ticks" ? &ticks : arg == "--jobs" ? &jobs : nullptr;
        if (number) {
            if (!parseCount(value, 1000000000L, *number)) {
                std::fprintf(stderr, "grindlor-computer-bench: %s wants a number from 1\n", arg.c_str());
                return 2;
            }
            ++i;
            continue;
        }
        Matchup matchup;
        if (!parseMatchup(arg, matchup)) {
            std::fprintf(stderr,
                         "grindlor-computer-bench: '%s' is not a matchup such as 3-2 or 3-wander\n",
                         arg.c_str());
            return 2;
        }
        matchups.push_back(matchup);
    }
    if (matchups.empty()) matchups = {{3, 2}, {2, 1}, {3, 1}, {3, WANDERER}};

    std::printf("%ld seeds from %ld, first matches, sides swapped on even seeds, %ld ticks at most\n",
                seeds, firstSeed, ticks);
    std::printf("%-10s %7s %8s %9s %9s %8s %10s %10s %10s %10s %10s\n", "matchup", "matches",
                "1st wins", "1st self", "2nd self", "unended", "med ticks", "max ticks", "median us",
                "99.9% us", "max us");
    for (const Matchup& matchup : matchups) {
        std::vector<Played> results(static_cast<size_t>(seeds));
        std::vector<bool> ok(static_cast<size_t>(seeds), false);
        // Up to `jobs` matches at once, each in its own process.
        long next = 0;
        long done = 0;
        struct Job {
            pid_t pid;
            long index;
            int fd;
        };
        std::vector<Job> pool;
        while (done < seeds) {
            while (next < seeds && static_cast<long>(pool.size()) < jobs) {
                int channel[2];
                if (pipe(channel) != 0) {
                    std::perror("grindlor-computer-bench: pipe");
                    return 1;
                }
                const long index = next++;
                const pid_t pid = fork();
                if (pid < 0) {
                    std::perror("grindlor-computer-bench: fork");
                    return 1;
                }
                if (pid == 0) {
                    close(channel[0]);
                    const Played played = playMatch(matchup, static_cast<uint32_t>(firstSeed + index),
                                                    static_cast<int32_t>(ticks));
                    const uint64_t count = played.nanoseconds.size();
                    const bool sent =
                        writeAll(channel[1], &played.outcome, sizeof played.outcome) &&
                        writeAll(channel[1], &played.firstTank, sizeof played.firstTank) &&
                        writeAll(channel[1], &count, sizeof count) &&
                        writeAll(channel[1], played.nanoseconds.data(), count * sizeof(uint32_t));
                    _exit(sent ? 0 : 1);
                }
                close(channel[1]);
                pool.push_back({pid, index, channel[0]});
            }
            // Collect the oldest job.
            Job job = pool.front();
            pool.erase(pool.begin());
            std::string received;
            char buffer[1 << 16];
            for (ssize_t got; (got = read(job.fd, buffer, sizeof buffer)) > 0;)
                received.append(buffer, static_cast<size_t>(got));
            close(job.fd);
            int status = 0;
            waitpid(job.pid, &status, 0);
            ++done;
            Played& played = results[static_cast<size_t>(job.index)];
            uint64_t count = 0;
            const size_t head = sizeof(Outcome) + sizeof(int) + sizeof count;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received.size() < head) continue;
            std::memcpy(&played.outcome, received.data(), sizeof(Outcome));
            std::memcpy(&played.firstTank, received.data() + sizeof(Outcome), sizeof(int));
            std::memcpy(&count, received.data() + sizeof(Outcome) + sizeof(int), sizeof count);
            if (received.size() != head + count * sizeof(uint32_t)) continue;
            played.nanoseconds.resize(count);
            std::memcpy(played.nanoseconds.data(), received.data() + head, count * sizeof(uint32_t));
            ok[static_cast<size_t>(job.index)] = true;
        }

        long matches = 0, firstWins = 0, firstLosses = 0, secondLosses = 0, firstSelf = 0,
             secondSelf = 0, unended = 0;
        std::vector<uint32_t> times;
        std::vector<int32_t> lengths;
        std::string unendedSeeds;
        for (size_t i = 0; i < results.size(); ++i) {
            if (!ok[i]) {
                std::fprintf(stderr, "grindlor-computer-bench: seed %ld failed\n", firstSeed + static_cast<long>(i));
                continue;
            }
            const Played& p = results[i];
            ++matches;
            times.insert(times.end(), p.nanoseconds.begin(), p.nanoseconds.end());
            if (p.outcome.winner < 0) {
                ++unended;
                unendedSeeds += ' ';
                unendedSeeds += std::to_string(firstSeed + static_cast<long>(i));
                continue;
            }
            lengths.push_back(p.outcome.ticks);
            if (p.outcome.winner == p.firstTank) {
                ++firstWins;
                ++secondLosses;
                secondSelf += p.outcome.ownShell;
            } else {
                ++firstLosses;
                firstSelf += p.outcome.ownShell;
            }
        }
        std::sort(times.begin(), times.end());
        std::sort(lengths.begin(), lengths.end());
        const double median = times.empty() ? 0 : times[times.size() / 2] / 1000.0;
        const double most = times.empty() ? 0 : times.back() / 1000.0;
        const double nearlyMost = times.empty() ? 0 : times[times.size() * 999 / 1000] / 1000.0;
        auto share = [](long part, long whole) {
            char text[32];
            if (whole == 0) std::snprintf(text, sizeof text, "-");
            else std::snprintf(text, sizeof text, "%ld/%ld", part, whole);
            return std::string(text);
        };
        const std::string name = sideName(matchup.first) + "-" + sideName(matchup.second);
        std::printf("%-10s %7ld %7.1f%% %9s %9s %8ld %10d %10d %10.1f %10.1f %10.1f\n", name.c_str(),
                    matches, matches ? 100.0 * firstWins / matches : 0.0,
                    share(firstSelf, firstLosses).c_str(), share(secondSelf, secondLosses).c_str(),
                    unended, lengths.empty() ? 0 : lengths[lengths.size() / 2],
                    lengths.empty() ? 0 : lengths.back(), median, nearlyMost, most);
        if (!unendedSeeds.empty()) std::printf("  unended, seeds:%s\n", unendedSeeds.c_str());
        std::fflush(stdout);
    }
    return 0;
}
