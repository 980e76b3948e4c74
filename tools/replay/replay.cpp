// grindlor-replay: the program's own start-up, main loop, window procedure
// and ticks on the headless backend, with a fixed seed and a scripted
// keyboard. Only the seed, the clock, the keyboard and the outputs are ours.
#include "tools/replay/replay.h"

#include <fcntl.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/snapshot.h"
#include "app/startup.h"
#include "computer/computer.h"
#include "controls/names.h"
#include "controls/settings.h"
#include "game/maze.h"
#include "game/records.h"
#include "online/enet_link.h"
#include "online/keys.h"
#include "online/loopback.h"
#include "online/session.h"
#include "options/replay.h"
#include "options/shared.h"
#include "platform/soft/faults.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "platform/soft/mixer.h"
#include "platform/window.h"
#include "sound/effects.h"
#include "script/demo.h"
#include "tools/replay/output.h"
#include "script/script.h"
#include "drivers/assemble.h"
#include "drivers/slot_driver.h"

namespace replay {
using namespace script;
using namespace drivers;
namespace {

// What the exit status says: the game's own, an output that could not be
// written, a command line or script refused before anything ran, or a run
// whose state hash is not the one a check line of its script gives.
constexpr int EXIT_OUTPUT_FAILED = 1;
constexpr int EXIT_REFUSED = 2;
constexpr int EXIT_OUT_OF_STEP = 3;
// A headless peer whose connection was lost.
constexpr int EXIT_CONNECTION_LOST = 4;
// How long a FIFO named by --input is waited on for something to write to
// it: as long as a host waits for its player.
constexpr int INPUT_WAIT_MILLISECONDS = 60'000;

// The command line's options (options/replay.h), with the controls that
// --config gives.
struct Options : options::ReplayOptions {
    controls::Bindings bindings = controls::defaultBindings();  // --config's, or the defaults
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "grindlor-replay: %s\n%s", message.c_str(), options::REPLAY_USAGE);
    return EXIT_REFUSED;
}

// A file name from the command line, as a message shows it.
std::string shown(const std::string& path) { return printable(path, SIZE_MAX); }

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

// libpng reports a failed write by jumping back to writePng; its own
// handlers would print a message besides ours.
void pngWrite(png_structp png, png_bytep data, png_size_t size) {
    if (!static_cast<Output*>(png_get_io_ptr(png))->write(data, size)) png_error(png, "write");
}
void pngFlush(png_structp) {}
void pngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

// Writes the frame under a temporary name renamed when whole; false with
// the file's message in `out` when it could not be written.
bool writePng(Output& out, const std::string& path, const std::vector<uint8_t>& rgb) {
    if (!out.create(path)) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_set_write_fn(png, &out, pngWrite, pngFlush);
        png_set_IHDR(png, info, 640, 480, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < 480; ++y)
            png_write_row(png, const_cast<png_bytep>(rgb.data() + size_t{640} * 3 * y));
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (!ok) {
        if (!out.failed()) out.failWith(ENOMEM);  // libpng's own failure
        out.abandon();
        return false;
    }
    return out.commit();
}

const char* soundName(const plat::SoundBuffer* buffer) {
    for (const SoundSlot& slot : SOUND_SLOTS) {
        const SoundObject* object = *slot.object;
        if (!object) continue;
        for (int32_t i = 0; i < object->bufferCount; ++i)
            if (object->buffers[i] == buffer) return slot.resource;
    }
    return "?";
}

std::string stateLine(uint64_t slot, bool ran, bool mazeChanged, const Options& options,
                      plat::headless::HeadlessBackend& headless) {
    std::ostringstream s;
    s << "{\"slot\":" << slot << ",\"ran\":" << (ran ? "true" : "false")
      << ",\"frameCounter\":" << frameCounter << ",\"gameState\":" << int(gameState)
      << ",\"gameOverTicks\":" << gameOverTicks << ",\"winner\":" << int(winner)
      << ",\"inputMask\":" << inputMask << ",\"keyIsDown\":" << keyIsDown
      << ",\"soundEnabled\":" << soundEnabled << ",\"stereoSwap\":" << stereoSwap
      << ",\"tanks\":[";
    for (int i = 0; i < TANK_COUNT; ++i) {
        const Tank& t = tanks[i];
        s << (i ? "," : "") << "{\"x\":" << t.x << ",\"y\":" << t.y
          << ",\"heading\":" << int(t.heading) << ",\"health\":" << int(t.health)
          << ",\"capacity\":" << int(t.capacity) << ",\"inFlight\":" << int(t.inFlight)
          << ",\"treadFrame\":" << int(t.treadFrame)
          << ",\"fireCooldown\":" << int(t.fireCooldown) << "}";
    }
    s << "],\"shells\":[";
    bool first = true;
    for (int i = 0; i < SHELL_COUNT; ++i) {
        const Shell& sh = shells[i];
        if (sh.age == 0) continue;
        s << (first ? "" : ",") << "{\"slot\":" << i << ",\"x\":" << sh.x << ",\"y\":" << sh.y
          << ",\"dx\":" << sh.dx << ",\"dy\":" << sh.dy << ",\"owner\":" << int(sh.owner)
          << ",\"age\":" << int(sh.age) << "}";
        first = false;
    }
    s << "],\"bonus\":{\"column\":" << int(bonus.column) << ",\"row\":" << int(bonus.row)
      << ",\"timer\":" << bonus.timer << "},\"smoke\":[";
    first = true;
    for (int i = 0; i < SMOKE_COUNT; ++i) {
        if (smokePuffs[i].y <= 0) continue;
        s << (first ? "" : ",") << "{\"slot\":" << i << ",\"x\":" << smokePuffs[i].x
          << ",\"y\":" << smokePuffs[i].y << "}";
        first = false;
    }
    s << "],\"sounds\":[";
    first = true;
    for (const plat::SoundCall& call : plat::headless::current().soundCalls) {
        s << (first ? "" : ",") << "{\"buffer\":\"" << soundName(call.buffer)
          << "\",\"id\":" << call.id << ",\"call\":\"" << (call.play ? "play" : "stop") << "\"";
        s << ",\"pan\":" << call.pan;
        s << ",\"loop\":" << (call.loop ? "true" : "false") << "}";
        first = false;
    }
    s << "]";
    if (mazeChanged) {
        s << ",\"maze\":[";
        for (int r = 0; r < MAZE_ROWS; ++r) {
            s << (r ? "," : "") << "\"";
            for (int c = 0; c < MAZE_COLUMNS; ++c) s << (mazeGrid[c][r] ? '1' : '0');
            s << "\"";
        }
        s << "]";
    }
    if (options.hash) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx",
                      static_cast<unsigned long long>(fnv1a(headless.shownFrame())));
        s << ",\"frame\":\"" << hex << "\"";
    }
    s << "}";
    return s.str();
}

// The replay tool's run: the script's slots, and after each the outputs
// asked for. An output that fails ends the run at the next slot, as a close
// would.
class ReplayRun : public SlotDriver {
public:
    ReplayRun(const Options& options, const EventList& events,
              plat::headless::HeadlessBackend& headless, Output& stateOut, WavWriter* audio,
              DemoWriter* demo)
        : SlotDriver(events, options.slots, options.bindings), options_(options), headless_(headless),
          stateOut_(stateOut), audio_(audio), demo_(demo) {}

    // The message of the output that ended the run early, if one did.
    const std::string& failure() const { return failure_; }

    // The sound mixed since the last slot went to the file; false when it
    // could not be written.
    bool drainAudio() {
        if (!audio_ || audio_->failed()) return false;
        std::vector<int16_t>& mixed = headless_.audio;
        const bool written = audio_->write(mixed.data(), mixed.size());
        mixed.clear();
        return written;
    }

private:
    void posted(const Event& e) override {
        if (demo_ && !demo_->failed() && !demo_->event(e)) fail(demo_->message());
    }

    // A run that ends in this slot ends before the slot does: the last check
    // of the recording is of the slot before, when it has none for it yet.
    void slotBegins(uint64_t slot, bool closing) override {
        if (closing && demo_ && slot > 0 && !lastSlotChecked_ && failure_.empty() &&
            outOfStep().empty()) {
            if (!demo_->check(slot - 1, hashNow())) fail(demo_->message());
            lastSlotChecked_ = true;
        }
    }

    // The recording has a check every DEMO_CHECK_EVERY slots.
    bool wantsHash(uint64_t slot) const override { return demo_ && demoCheckDue(slot); }

    void slotEnded(uint64_t slot, bool ran, const uint64_t* hash) override {
        bool mazeChanged = mazesBuilt != mazesSeen_;
        mazesSeen_ = mazesBuilt;
        if (options_.state &&
            !stateOut_.write(stateLine(slot, ran, mazeChanged, options_, headless_) + '\n'))
            fail(stateOut_.message());
        plat::headless::current().soundCalls.clear();
        lastSlotChecked_ = false;
        if (wantsHash(slot) && !demo_->failed()) {
            if (!demo_->check(slot, *hash)) fail(demo_->message());
            lastSlotChecked_ = true;
        }
        // The sound goes to its file as it is mixed, so that a run of any
        // length holds no more than a slot of it.
        if (audio_ && !drainAudio()) fail(audio_->message());
        if (!options_.framesDir.empty() && wanted(slot, options_.framesAt)) {
            char name[32];
            std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(slot));
            Output frame;
            if (!writePng(frame, options_.framesDir + name, headless_.shownFrame()))
                fail(frame.message());
        }
    }

    static bool wanted(uint64_t slot, const std::vector<SlotRange>& ranges) {
        if (ranges.empty()) return true;
        for (const SlotRange& r : ranges)
            if (slot >= r.first && slot <= r.last) return true;
        return false;
    }

    void fail(const std::string& message) {
        if (failure_.empty()) failure_ = message;
        stop();
    }

    const Options& options_;
    plat::headless::HeadlessBackend& headless_;
    Output& stateOut_;
    WavWriter* audio_;
    DemoWriter* demo_;
    std::string failure_;
    bool lastSlotChecked_ = false;
    uint32_t mazesSeen_ = 0;
};

// A standard descriptor the tool was started without gets /dev/null, opened
// the wrong way round so that using it fails: otherwise the first file the
// tool opens would take its number, and the state lines would go into the
// audio file.
void holdStandardDescriptors() {
    const int modes[3] = {O_WRONLY, O_RDONLY, O_RDONLY};
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", modes[fd]);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// Reads the script named by --input; false with the message when it cannot
// be read or has a bad line.
bool readInput(const std::string& input, EventList& events, DemoHeader& header,
               std::string& message) {
    const bool standardInput = input == "-";
    const std::string name = standardInput ? "standard input" : shown(input);
    if (input.empty()) {
        message = "--input wants a file name: '' is empty";
        return false;
    }
    std::string error;
    // A pipe is input as good as a file; a FIFO nothing writes to is waited
    // on as long as a host waits for its player.
    const int fd = standardInput ? 0 : openScript(input, true, INPUT_WAIT_MILLISECONDS, error);
    if (fd < 0) {
        message = "cannot read " + name + ": " + error;
        return false;
    }
    int readErrno = 0;
    const bool read = readScript(fd, events, error, readErrno, &header);
    if (!standardInput) ::close(fd);
    if (read) return true;
    message = readErrno ? "cannot read " + name + ": " + std::strerror(readErrno) : name + ": " + error;
    return false;
}

// Online play in the replay tool: a headless peer, or the sync test.
// The script gives this machine's keys, slot by slot (the sync test's
// gives both players', the other's going to the loopback that plays it);
// what is only this machine's (focus, a lost display, F2, F3) goes to the
// session, which keeps it from the shared game.
class OnlineProgram : public online::SessionProgram {
public:
    OnlineProgram(const Options& options, const EventList& events,
               plat::headless::HeadlessBackend& headless, Output& stateOut, int player, bool both)
        : options_(options), events_(events), headless_(headless), stateOut_(stateOut),
          player_(player), both_(both), translator_(options.bindings) {}
    online::Session* session = nullptr;
    online::Loopback* other = nullptr;
    std::string failure;

    uint32_t gameClock() override { return headless_.clock; }
    void setGameClock(uint32_t milliseconds) override { headless_.clock = milliseconds; }
    uint64_t microseconds() override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
    void sleep(uint32_t microseconds) override {
        if (microseconds) ::usleep(microseconds);
    }
    void sampling(uint64_t slot) override {
        while (next_ < events_.size() && events_.slot(next_) < slot) ++next_;
        for (; next_ < events_.size() && events_.slot(next_) == slot; ++next_) apply(events_[next_]);
    }
    void slotRan(uint64_t slot, std::string& line) override {
        if (options_.state) {
            const uint32_t before = slot == 0 ? 0 : mazesAfter_[(slot - 1) % 16];
            line = stateLine(slot, true, mazesBuilt != before, options_, headless_);
        }
        mazesAfter_[slot % 16] = mazesBuilt;
        headless_.soundCalls.clear();
    }
    void slotFinal(uint64_t, const std::string& line) override {
        if (options_.state && failure.empty() && !stateOut_.write(line + '\n'))
            failure = stateOut_.message();
    }

private:
    // Which player a key of the sync test's script is: each tank's keys
    // are its player's, the rest player 1's.
    static int owner(uint32_t key) { return online::sharedKey(1, key) && !online::sharedKey(0, key) ? 1 : 0; }

    void apply(const Event& e) {
        switch (e.kind) {
            case EventKind::KeyDown:
            case EventKind::KeyUp: {
                const bool down = e.kind == EventKind::KeyDown;
                if (online::localSoundKey(e.key)) {
                    if (down && e.key == plat::VK_F2) session->toggleEffects();
                    if (down && e.key == plat::VK_F3) session->toggleChannels();
                    return;
                }
                const int player = both_ ? owner(e.key) : player_;
                const uint32_t key = online::sharedKey(player, e.key) ? e.key : plat::VK_SPACE;
                if (player == player_) session->localKey(key, down);
                else other->press(key, down);
                break;
            }
            case EventKind::Close: session->localKey(plat::VK_ESCAPE, true); break;
            case EventKind::Activate:
            case EventKind::Deactivate:
            case EventKind::LoseSurfaces: session->keptBack(); break;
            case EventKind::Check: break;
            default: {
                // What a player touched: the keys the translation gives.
                controls::KeyMessages keys;
                translateTouch(translator_, e, keys);
                for (const controls::KeyMessage& m : keys)
                    apply({e.slot, m.down ? EventKind::KeyDown : EventKind::KeyUp, m.virtualKey, 0});
                break;
            }
        }
    }

    const Options& options_;
    const EventList& events_;
    plat::headless::HeadlessBackend& headless_;
    Output& stateOut_;
    int player_;
    bool both_;
    size_t next_ = 0;
    uint32_t mazesAfter_[16] = {};
    controls::Translator translator_;
};

// Whether an event is this machine's alone, which never reaches the shared game.
bool localEvent(const Event& e) {
    // F2 and F3 are bound to nothing, so pressed by name they are themselves.
    const bool byName = e.kind == EventKind::Press || e.kind == EventKind::Release;
    return e.kind == EventKind::Activate || e.kind == EventKind::Deactivate ||
           e.kind == EventKind::LoseSurfaces ||
           ((e.kind == EventKind::KeyDown || e.kind == EventKind::KeyUp) && online::localSoundKey(e.key)) ||
           (byName && online::localSoundKey(controls::keyVirtualKey(static_cast<int>(e.key))));
}

// A peer's script gives its own player's keys only.
bool checkPeerScript(const EventList& events, int player, std::string& why) {
    for (const Event e : events) {
        if (e.kind != EventKind::KeyDown && e.kind != EventKind::KeyUp) continue;
        if (online::sharedKey(player, e.key) || online::localSoundKey(e.key)) continue;
        std::string name;
        if (!keyName(e.key, name)) name = "that key";
        why = "slot " + std::to_string(e.slot) + ": " + name +
              (online::sharedKey(1 - player, e.key) ? " is the other player's key"
                                                    : " is no key of online play") +
              ": this peer plays player " + std::to_string(player + 1);
        return false;
    }
    return true;
}

uint32_t median(std::vector<uint32_t> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One line on standard error of what the session did.
void sayStats(const online::Session& session, const online::Transport* link, double seconds) {
    const online::SessionStats& s = session.stats();
    uint32_t deepest = 0;
    for (uint32_t d : s.depths) deepest = std::max(deepest, d);
    std::vector<uint32_t> deepTimes;
    for (size_t i = 0; i < s.depths.size() && i < s.rollbackMicros.size(); ++i)
        if (s.depths[i] == deepest) deepTimes.push_back(s.rollbackMicros[i]);
    uint32_t longest = 0;
    for (uint32_t t : deepTimes) longest = std::max(longest, t);
    std::vector<uint32_t> eightTimes;
    for (size_t i = 0; i < s.depths.size() && i < s.rollbackMicros.size(); ++i)
        if (s.depths[i] == online::MAX_PREDICTED) eightTimes.push_back(s.rollbackMicros[i]);
    uint32_t longestEight = 0;
    for (uint32_t t : eightTimes) longestEight = std::max(longestEight, t);
    const double perSecond = seconds > 0 ? 1 / seconds : 0;
    std::fprintf(stderr,
                 "grindlor-replay: session: %llu slots in %.1f s, %llu rollbacks (%.2f a second; "
                 "depth median %u, largest %u), rollback of %u slots median %u us largest %u us, "
                 "%llu stalled slots, sent %.0f B/s, received %.0f B/s (and %.0f B/s from others), "
                 "%llu packets dropped, "
                 "%llu local events kept back; %zu rollbacks of 8 slots, median %u us, largest %u us\n",
                 static_cast<unsigned long long>(session.finalSlots()), seconds,
                 static_cast<unsigned long long>(s.rollbacks), s.rollbacks * perSecond,
                 median(s.depths), deepest, deepest, median(deepTimes), longest,
                 static_cast<unsigned long long>(s.stalledSlots),
                 link ? link->bytesSent() * perSecond : 0.0,
                 link ? link->bytesReceived() * perSecond : 0.0,
                 link ? link->strangerBytes() * perSecond : 0.0,
                 static_cast<unsigned long long>(s.dropped),
                 static_cast<unsigned long long>(s.localKeptBack), eightTimes.size(),
                 median(eightTimes), longestEight);
}

// The session at the headless game's looks. After a session that ended
// early the game runs on alone, in real time and untouched, to its last
// slot; `ended` is told the moment the session ends.
class SessionRun : public plat::Driver {
public:
    SessionRun(online::Session& session, uint64_t slots, bool linked, std::function<void()> ended)
        : session_(session), slots_(slots), linked_(linked), ended_(std::move(ended)) {}

    bool look(bool wait, Backend&) override {
        if (session_.end() == online::SessionEnd::None) {
            const bool posted = session_.look(wait);
            if (session_.end() == online::SessionEnd::None) return posted;
            ended_();
            aloneSlot_ = session_.slot();
            aloneLooks_ = 0;
            return posted;
        }
        if (session_.end() == online::SessionEnd::Finished ||
            session_.end() == online::SessionEnd::Left || closing_) {
            if (wait) plat::PostQuitMessage(0);
            return wait;
        }
        if (wait) {
            plat::PostMessageA(mainWindow, plat::WM_ACTIVATEAPP, 1, 0);
            return true;
        }
        if (++aloneLooks_ < 2) return false;
        aloneLooks_ = 0;
        if (++aloneSlot_ >= slots_ || !linked_) {
            closing_ = true;
            plat::PostMessageA(mainWindow, plat::WM_CLOSE, 0, 0);
            return true;
        }
        ::usleep(online::SLOT_MICROSECONDS);
        return false;
    }

private:
    online::Session& session_;
    uint64_t slots_;
    bool linked_;
    std::function<void()> ended_;
    uint64_t aloneSlot_ = 0;
    int aloneLooks_ = 0;
    bool closing_ = false;
};

// Runs the game under a session; returns the session's end.
online::SessionEnd playSession(const Options& options, const EventList& events,
                               uint32_t seed, int player, bool both, online::EnetLink* link,
                               uint32_t delay, DemoWriter* demo, Output& stateOut,
                               const std::function<void(uint64_t, uint64_t)>& checked,
                               std::string& failure, bool stats,
                               online::SessionStats* statsOut = nullptr) {
    plat::headless::HeadlessBackend& headless = plat::headless::install();
    headless.seconds = seed;
    headless.audioAvailable = !options.noSound;
    OnlineProgram program(options, events, headless, stateOut, player, both);
    // The sync test's other player is played here.
    online::Loopback other(1 - player, delay, program);
    online::Session session(player, delay, program, link ? static_cast<online::Transport&>(*link) : other);
    program.session = &session;
    program.other = &other;
    session.setLastSlot(options.slots);
    session.setDemo(demo);
    if (checked) session.setSyncTest(options.syncDepth, checked);
    const auto start = std::chrono::steady_clock::now();
    // What the session did is said when it ends, over its own time: a
    // lost connection at once, not after the slots the game then runs alone.
    bool said = false;
    const auto say = [&] {
        if (said) return;
        said = true;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (stats) sayStats(session, link, seconds);
        const online::SessionEnd end = session.end();
        if (end == online::SessionEnd::Lost)
            std::fprintf(stderr, "grindlor-replay: connection lost after slot %llu\n",
                         static_cast<unsigned long long>(session.finalSlots()));
        if (end == online::SessionEnd::OtherLeft)
            std::fprintf(stderr, "grindlor-replay: the other player left at slot %llu\n",
                         static_cast<unsigned long long>(session.finalSlots()));
        // Out of step names the slot and whose hash differs.
        if (end == online::SessionEnd::OutOfStep)
            std::fprintf(stderr, "grindlor-replay: %s\n", session.status().c_str());
        std::fflush(stderr);
    };
    SessionRun run(session, options.slots, link != nullptr, say);
    const drivers::Assembly assembly(headless, run);
    winMain(plat::GetModuleHandleA(nullptr), nullptr, "", plat::SW_SHOWNORMAL);
    failure = program.failure;
    if (statsOut) *statsOut = session.stats();
    if (!session.demoFailure().empty() && failure.empty()) failure = session.demoFailure();
    say();
    const online::SessionEnd end = session.end();
    return end;
}

// --sync-test N: the script once straight (in a child, with nothing of the
// machine's own in it) and once rolled back N slots at every slot and run
// again, with the machine's own events going to the session; every run of
// every slot must give the straight run's state hash.
int runSyncTest(Options options, const EventList& events) {
    int fds[2];
    if (::pipe(fds) != 0) return usageError(std::string("cannot make a pipe: ") + std::strerror(errno));
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) return usageError(std::string("cannot fork: ") + std::strerror(errno));
    if (child == 0) {
        ::close(fds[0]);
        EventList shared;
        for (const Event e : events)
            if (!localEvent(e)) shared.push_back(e);
        // The sounds the speakers got first, then the hash of every slot.
        std::vector<uint64_t> hashes(2);
        Output none(-1, "nothing");
        std::string failure;
        Options straight = options;
        straight.syncDepth = 0;
        online::SessionStats stats;
        playSession(straight, shared, options.seed, 0, true, nullptr, 0, nullptr, none,
                    [&](uint64_t slot, uint64_t hash) {
                        if (slot + 2 >= hashes.size()) hashes.resize(slot + 3);
                        hashes[slot + 2] = hash;
                    },
                    failure, false, &stats);
        hashes[0] = stats.soundsStarted;
        hashes[1] = stats.soundsStopped;
        const char* p = reinterpret_cast<const char*>(hashes.data());
        size_t left = hashes.size() * sizeof(uint64_t);
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) ::_exit(1);
            p += n;
            left -= static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::vector<uint64_t> straight;
    uint64_t word = 0;
    size_t have = 0;
    for (;;) {
        const ssize_t n = ::read(fds[0], reinterpret_cast<char*>(&word) + have, sizeof word - have);
        if (n <= 0) break;
        have += static_cast<size_t>(n);
        if (have == sizeof word) {
            straight.push_back(word);
            have = 0;
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "grindlor-replay: the straight run of the sync test failed\n");
        return EXIT_OUTPUT_FAILED;
    }
    if (straight.size() < 2) {
        std::fprintf(stderr, "grindlor-replay: the straight run of the sync test gave nothing\n");
        return EXIT_OUTPUT_FAILED;
    }
    const uint64_t straightStarted = straight[0];
    const uint64_t straightStopped = straight[1];
    straight.erase(straight.begin(), straight.begin() + 2);
    uint64_t firstBad = UINT64_MAX;
    uint64_t badHash = 0;
    uint64_t runs = 0;
    Output none(-1, "nothing");
    std::string failure;
    online::SessionStats stats;
    playSession(options, events, options.seed, 0, true, nullptr, 0, nullptr, none,
                [&](uint64_t slot, uint64_t hash) {
                    ++runs;
                    const bool known = slot < straight.size();
                    if ((!known || straight[slot] != hash) && slot < firstBad) {
                        firstBad = slot;
                        badHash = hash;
                    }
                },
                failure, true, &stats);
    if (firstBad != UINT64_MAX) {
        std::fprintf(stderr,
                     "grindlor-replay: out of step at slot %llu: the straight run gives %s, "
                     "rolled back %u slots at every slot it gives %s\n",
                     static_cast<unsigned long long>(firstBad),
                     firstBad < straight.size() ? stateHashText(straight[firstBad]).c_str() : "nothing",
                     options.syncDepth, stateHashText(badHash).c_str());
        return EXIT_OUT_OF_STEP;
    }
    // Every slot ran N + 1 times, yet the speakers got each sound once.
    if (stats.soundsStarted != straightStarted || stats.soundsStopped != straightStopped) {
        std::fprintf(stderr,
                     "grindlor-replay: the speakers got %llu sounds started and %llu stopped "
                     "rolled back, %llu and %llu straight\n",
                     static_cast<unsigned long long>(stats.soundsStarted),
                     static_cast<unsigned long long>(stats.soundsStopped),
                     static_cast<unsigned long long>(straightStarted),
                     static_cast<unsigned long long>(straightStopped));
        return EXIT_OUT_OF_STEP;
    }
    std::fprintf(stderr,
                 "grindlor-replay: sync test: %zu slots, %llu runs of them, all alike; "
                 "%llu sounds started and %llu stopped, each once\n",
                 straight.size(), static_cast<unsigned long long>(runs),
                 static_cast<unsigned long long>(straightStarted),
                 static_cast<unsigned long long>(straightStopped));
    return 0;
}

// --host PORT / --join HOST:PORT: a headless peer in real time.
int runPeer(Options options, const EventList& events) {
    const int player = options.host ? 0 : 1;
    std::string why;
    if (!checkPeerScript(events, player, why)) return usageError(why);
    online::EnetLink link;
    uint32_t seed = options.seed;
    uint32_t delay = options.delay;
    if (options.host) {
        if (!link.listen(options.port)) return usageError(link.why());
        std::string addresses;
        for (const std::string& a : online::machineAddresses()) addresses += " " + a;
        std::fprintf(stderr, "grindlor-replay: waiting for a player on port %u (this machine:%s)\n",
                     options.port, addresses.empty() ? " 127.0.0.1" : addresses.c_str());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!link.waitForPlayer(200, seed, static_cast<uint8_t>(delay), [](const std::string& line) {
            std::fprintf(stderr, "grindlor-replay: %s\n", line.c_str());
        })) {
            if (std::chrono::steady_clock::now() > until) {
                std::fprintf(stderr, "grindlor-replay: nobody came in 60 s\n");
                return EXIT_CONNECTION_LOST;
            }
        }
    } else {
        if (!link.join(options.joinHost, options.port, static_cast<uint8_t>(delay), 10000)) {
            std::fprintf(stderr, "grindlor-replay: %s\n", link.why().c_str());
            return EXIT_CONNECTION_LOST;
        }
        seed = link.seed();
        delay = link.delay();
    }
    std::unique_ptr<DemoWriter> demo;
    if (options.hasRecord) {
        demo = std::make_unique<DemoWriter>();
        if (!demo->create(options.record, seed)) return usageError(demo->message());
    }
    Output stateOut(STDOUT_FILENO, "standard output");
    std::string failure;
    const online::SessionEnd end = playSession(options, events, seed, player, false, &link, delay,
                                               demo.get(), stateOut, nullptr, failure, true);
    if (options.state && failure.empty() && !(stateOut.flush() && stateOut.commit()))
        failure = stateOut.message();
    if (!failure.empty()) std::fprintf(stderr, "grindlor-replay: %s\n", failure.c_str());
    if (end == online::SessionEnd::OutOfStep) return EXIT_OUT_OF_STEP;
    if (end == online::SessionEnd::Lost) return EXIT_CONNECTION_LOST;
    return failure.empty() ? 0 : EXIT_OUTPUT_FAILED;
}

// What the options name, read before anything runs: the settings of
// --config and the script of --input, whose demo header gives the seed and
// the slots the command line leaves out. 0, or the exit status of a refusal.
int prepare(Options& options, EventList& events) {
    // Never the user's own settings: a run is the same on every machine.
    if (options.hasConfig) {
        std::vector<std::string> messages;
        std::string why;
        const controls::SettingsFile read =
            controls::loadSettings(options.config, options.bindings, messages, why);
        if (read == controls::SettingsFile::missing)
            return usageError("cannot read " + shown(options.config) + ": " + std::strerror(ENOENT));
        // Its messages show the path and the file's text escaped already.
        if (read == controls::SettingsFile::failed) return usageError(why);
        // As in the game: a bad entry keeps its default, and the run goes on.
        for (const std::string& message : messages)
            std::fprintf(stderr, "grindlor-replay: %s\n", message.c_str());
    }

    DemoHeader header;
    if (options.hasInput) {
        std::string message;
        if (!readInput(options.input, events, header, message)) return usageError(message);
    }
    // A demo says how it was played; the command line may still say otherwise.
    if (header.present) {
        if (!options.hasSeed) options.seed = header.seed;
        if (!options.hasSlots) options.slots = header.ticks;
        if (header.version != buildVersion())
            std::fprintf(stderr,
                         "grindlor-replay: warning: %s was recorded by version %s, this is %s\n",
                         options.input == "-" ? "standard input" : shown(options.input).c_str(),
                         printable(header.version).c_str(), buildVersion());
        const std::string pastEnd = pastEndWarning(header);
        if (!pastEnd.empty())
            std::fprintf(stderr, "grindlor-replay: warning: %s: %s\n",
                         options.input == "-" ? "standard input" : shown(options.input).c_str(),
                         pastEnd.c_str());
    }
    return 0;
}

// A run on this machine alone: the script's slots, and the outputs asked for.
int runAlone(const Options& options, const EventList& events) {
    // The computers play from the run's seed, and their players take no
    // keys from the script.
    computer::startComputers(options.computers, options.seed);
    // Every output is tried before the run, so that one that cannot be made
    // costs no ticks.
    if (!options.framesDir.empty()) {
        // Made with its parents, as `mkdir -p` would.
        std::error_code error;
        std::filesystem::create_directories(options.framesDir, error);
        if (!error && !std::filesystem::is_directory(options.framesDir, error))
            error = std::make_error_code(std::errc::not_a_directory);
        if (!error && ::access(options.framesDir.c_str(), W_OK | X_OK) != 0)
            error = std::error_code(errno, std::generic_category());
        if (error)
            return usageError("cannot make the frames folder " + shown(options.framesDir) + ": " +
                              error.message());
    }
    std::unique_ptr<WavWriter> audio;
    if (!options.audioFile.empty()) {
        audio = std::make_unique<WavWriter>();
        if (!audio->create(options.audioFile)) return usageError(audio->message());
    }
    std::unique_ptr<DemoWriter> demo;
    if (options.hasRecord) {
        demo = std::make_unique<DemoWriter>();
        if (!demo->create(options.record, options.seed)) return usageError(demo->message());
    }
    plat::headless::HeadlessBackend& headless = plat::headless::install();
    for (bool plat::Faults::*fault : options.faults) plat::faults().*fault = true;
    headless.seconds = options.seed;
    headless.audioAvailable = !options.noSound;
    headless.captureAudio = audio != nullptr;

    Output stateOut(STDOUT_FILENO, "standard output");
    ReplayRun driver(options, events, headless, stateOut, audio.get(), demo.get());
    const drivers::Assembly assembly(headless, driver);
    int exitCode = winMain(plat::GetModuleHandleA(nullptr), nullptr, "", plat::SW_SHOWNORMAL);

    // One line for each output that failed, naming it; a run cut short by
    // one leaves no audio file, since it would not hold the whole run.
    // A run out of step is cut short in the same way.
    const bool cutShort = !driver.failure().empty() || !driver.outOfStep().empty();
    std::vector<std::string> failures;
    if (!driver.failure().empty()) failures.push_back(driver.failure());
    if (audio) {
        if (cutShort) audio->abandon();
        else if (!driver.drainAudio() || !audio->finish()) failures.push_back(audio->message());
    }
    if (demo) {
        if (cutShort) demo->abandon();
        else if (!demo->finish(driver.slotsBegun())) failures.push_back(demo->message());
    }
    if (options.state && !stateOut.failed() && !(stateOut.flush() && stateOut.commit()))
        failures.push_back(stateOut.message());
    for (const std::string& failure : failures)
        std::fprintf(stderr, "grindlor-replay: %s\n", failure.c_str());
    if (!driver.outOfStep().empty()) {
        std::fprintf(stderr, "grindlor-replay: %s\n", driver.outOfStep().c_str());
        return EXIT_OUT_OF_STEP;
    }
    return failures.empty() ? exitCode : EXIT_OUTPUT_FAILED;
}

}  // namespace

int run(int argc, char** argv) {
    holdStandardDescriptors();
    // Past `ulimit -f` a write should fail and be reported, not kill the tool.
    std::signal(SIGXFSZ, SIG_IGN);

    Options options;
    std::string why;
    if (!options::parseReplayOptions(argc, argv, options, why)) return usageError(why);
    if (options.help || options.version) {
        const std::string text =
            options.help ? options::REPLAY_USAGE : options::versionLine("grindlor-replay");
        Output out(STDOUT_FILENO, "standard output");
        if (out.write(text.data(), text.size()) && out.flush()) return 0;
        std::fprintf(stderr, "grindlor-replay: %s\n", out.message().c_str());
        return EXIT_OUTPUT_FAILED;
    }
    EventList events;
    if (const int refused = prepare(options, events)) return refused;
    if (options.hasSyncTest) return runSyncTest(options, events);
    if (options.host || options.join) return runPeer(options, events);
    return runAlone(options, events);
}

}  // namespace replay
