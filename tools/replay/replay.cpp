// grindlor-replay: the program's own start-up, main loop, window procedure
// and ticks on the headless backend, with a fixed seed and a scripted
// keyboard. Only the seed, the clock, the keyboard and the outputs are ours.
#include "tools/replay/replay.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/snapshot.h"
#include "app/startup.h"
#include "computer/computer.h"
#include "controls/settings.h"
#include "game/maze.h"
#include "game/records.h"
#include "platform/soft/faults.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "platform/soft/mixer.h"
#include "platform/window.h"
#include "sound/effects.h"
#include "tools/replay/demo.h"
#include "tools/replay/output.h"
#include "tools/replay/script.h"
#include "tools/replay/slots.h"

namespace replay {
namespace {

constexpr const char* USAGE =
    "usage: grindlor-replay [--seed N] [--ticks N] [--input FILE] [--state] [--hash]\n"
    "                       [--frames DIR] [--frames-at LIST] [--audio FILE] [--no-sound]\n"
    "                       [--fault NAME]... [--record FILE] [--computer PLAYER[:LEVEL]]...\n"
    "                       [--config FILE] [--help]\n";

// What the exit status says: the game's own, an output that could not be
// written, a command line or script refused before anything ran, or a run
// whose state hash is not the one a check line of its script gives.
constexpr int EXIT_OUTPUT_FAILED = 1;
constexpr int EXIT_REFUSED = 2;
constexpr int EXIT_OUT_OF_STEP = 3;

struct NamedFault {
    const char* name;
    bool plat::Faults::*flag;
};

constexpr NamedFault FAULT_NAMES[] = {
    {"window", &plat::Faults::createWindow},       {"display", &plat::Faults::createDevice},
    {"cooperative", &plat::Faults::cooperativeLevel}, {"mode", &plat::Faults::displayMode},
    {"primary", &plat::Faults::primarySurface},    {"backbuffer", &plat::Faults::backBuffer},
    {"entries", &plat::Faults::paletteEntries},    {"sound", &plat::Faults::soundDevice},
};

const NamedFault* findFault(const std::string& name) {
    for (const NamedFault& f : FAULT_NAMES)
        if (name == f.name) return &f;
    return nullptr;
}

struct Options {
    uint32_t seed = 1;
    uint64_t ticks = 1000;
    bool hasSeed = false;
    bool hasTicks = false;
    bool hasInput = false;
    std::string input;
    bool state = false;
    bool hash = false;
    std::string framesDir;
    std::vector<SlotRange> framesAt;
    bool hasFramesAt = false;
    std::string audioFile;
    bool noSound = false;
    std::vector<const NamedFault*> faults;
    bool hasRecord = false;
    std::string record;
    std::vector<computer::Seat> computers;
    bool hasConfig = false;
    std::string config;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "grindlor-replay: %s\n%s", message.c_str(), USAGE);
    return EXIT_REFUSED;
}

// A file name from the command line, as a message shows it.
std::string shown(const std::string& path) { return printable(path, SIZE_MAX); }

bool parseNumber(const char* text, uint64_t limit, uint64_t& value) {
    if (!text || !*text) return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (v > (limit - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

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
    ReplayRun(const Options& options, const std::vector<Event>& events,
              const controls::Bindings& bindings, plat::headless::HeadlessBackend& headless,
              Output& stateOut, WavWriter* audio, DemoWriter* demo)
        : SlotDriver(events, options.ticks, bindings), options_(options), headless_(headless),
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

    // The computers' keys, after the script's, recorded as the script's are.
    bool takesKey(uint32_t virtualKey) const override { return !computer::ownsKey(virtualKey); }

    bool postOwn(uint64_t slot) override {
        bool any = false;
        computer::beginSlot([&](uint32_t key, bool down) {
            const Event e{slot, down ? EventKind::KeyDown : EventKind::KeyUp, key, 0};
            posted(e);
            any = postEvent(e, computerKeysDown_) || any;
        });
        return any;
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
    bool computerKeysDown_[256] = {};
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
bool readInput(const std::string& input, std::vector<Event>& events, DemoHeader& header,
               std::string& message) {
    const bool standardInput = input == "-";
    const std::string name = standardInput ? "standard input" : shown(input);
    if (input.empty()) {
        message = "--input wants a file name: '' is empty";
        return false;
    }
    const int fd = standardInput ? 0 : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        message = "cannot read " + name + ": " + std::strerror(errno);
        return false;
    }
    std::string error;
    int readErrno = 0;
    const bool read = readScript(fd, events, error, readErrno, &header);
    if (!standardInput) ::close(fd);
    if (read) return true;
    message = readErrno ? "cannot read " + name + ": " + std::strerror(readErrno) : name + ": " + error;
    return false;
}

}  // namespace

int run(int argc, char** argv) {
    holdStandardDescriptors();
    // Past `ulimit -f` a write should fail and be reported, not kill the tool.
    std::signal(SIGXFSZ, SIG_IGN);

    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        uint64_t number = 0;
        if (arg == "--help") {
            Output out(STDOUT_FILENO, "standard output");
            if (out.write(USAGE, std::strlen(USAGE)) && out.flush()) return 0;
            std::fprintf(stderr, "grindlor-replay: %s\n", out.message().c_str());
            return EXIT_OUTPUT_FAILED;
        } else if (arg == "--seed") {
            if (!parseNumber(value(), UINT32_MAX, number)) return usageError("--seed wants 0 to 4294967295");
            options.seed = static_cast<uint32_t>(number);
            options.hasSeed = true;
        } else if (arg == "--ticks") {
            if (!parseNumber(value(), UINT64_MAX, number)) return usageError("--ticks wants a number");
            options.ticks = number;
            options.hasTicks = true;
        } else if (arg == "--input") {
            const char* v = value();
            if (!v) return usageError("--input wants a file");
            options.hasInput = true;
            options.input = v;
        } else if (arg == "--state") {
            options.state = true;
        } else if (arg == "--hash") {
            options.hash = true;
        } else if (arg == "--frames") {
            const char* v = value();
            if (!v || !*v) return usageError("--frames wants a folder");
            options.framesDir = v;
        } else if (arg == "--frames-at") {
            const char* v = value();
            std::string error;
            if (!v) return usageError("--frames-at wants a list like 5,10,20-30");
            if (!parseSlotList(v, options.framesAt, error))
                return usageError("--frames-at '" + printable(v) + "': " + error +
                                  "; it wants a list like 5,10,20-30, without spaces");
            options.hasFramesAt = true;
        } else if (arg == "--audio") {
            const char* v = value();
            if (!v || !*v) return usageError("--audio wants a file");
            options.audioFile = v;
        } else if (arg == "--no-sound") {
            options.noSound = true;
        } else if (arg == "--fault") {
            const char* v = value();
            if (!v) return usageError("--fault wants a name");
            const NamedFault* fault = findFault(v);
            if (!fault) return usageError("unknown fault '" + printable(v) + "'");
            options.faults.push_back(fault);
        } else if (arg == "--config") {
            const char* v = value();
            if (!v || !*v) return usageError("--config wants a settings file");
            options.hasConfig = true;
            options.config = v;
        } else if (arg == "--record") {
            const char* v = value();
            if (!v || !*v) return usageError("--record wants a file");
            options.hasRecord = true;
            options.record = v;
        } else if (arg == "--computer") {
            const char* v = value();
            if (!v) return usageError("--computer wants PLAYER[:LEVEL], such as 2 or 1:3");
            std::string error;
            if (!computer::addSeat(v, options.computers, error))
                return usageError("--computer '" + printable(v) + "': " + error);
        } else {
            return usageError("unknown option '" + printable(arg) + "'");
        }
    }
    if (options.hasFramesAt && options.framesDir.empty())
        return usageError("--frames-at wants --frames: it says which slots of it to write");

    // Never the user's own settings: a run is the same on every machine.
    controls::Bindings bindings = controls::defaultBindings();
    if (options.hasConfig) {
        std::vector<std::string> messages;
        std::string why;
        const controls::SettingsFile read =
            controls::loadSettings(options.config, bindings, messages, why);
        if (read == controls::SettingsFile::missing)
            return usageError("cannot read " + shown(options.config) + ": " + std::strerror(ENOENT));
        if (read == controls::SettingsFile::failed) return usageError(printable(why, SIZE_MAX));
        // As in the game: a bad entry keeps its default, and the run goes on.
        for (const std::string& message : messages)
            std::fprintf(stderr, "grindlor-replay: %s\n", printable(message, SIZE_MAX).c_str());
    }

    std::vector<Event> events;
    DemoHeader header;
    if (options.hasInput) {
        std::string message;
        if (!readInput(options.input, events, header, message)) return usageError(message);
    }
    // A demo says how it was played; the command line may still say otherwise.
    if (header.present) {
        if (!options.hasSeed) options.seed = header.seed;
        if (!options.hasTicks) options.ticks = header.ticks;
        if (header.version != buildVersion())
            std::fprintf(stderr,
                         "grindlor-replay: warning: %s was recorded by version %s, this is %s\n",
                         options.input == "-" ? "standard input" : shown(options.input).c_str(),
                         printable(header.version).c_str(), buildVersion());
    }
    // The computers play from the run's seed, and their players take no
    // keys from the script.
    computer::startComputers(options.computers, options.seed);
    std::erase_if(events, [](const Event& e) {
        return (e.kind == EventKind::KeyDown || e.kind == EventKind::KeyUp) &&
               computer::ownsKey(e.key);
    });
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
    // The state hash reads a lost display through a restore, and must leave
    // it lost as it found it.
    loseDisplaySurfaces = plat::loseAllSurfaces;

    plat::headless::HeadlessBackend& headless = plat::headless::install();
    for (const NamedFault* fault : options.faults) plat::faults().*(fault->flag) = true;
    headless.seconds = options.seed;
    headless.audioAvailable = !options.noSound;
    headless.captureAudio = audio != nullptr;

    Output stateOut(STDOUT_FILENO, "standard output");
    ReplayRun driver(options, events, bindings, headless, stateOut, audio.get(), demo.get());
    headless.onPoll = [&](bool wait) { driver.poll(wait); };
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

}  // namespace replay
