// grindlor-replay: the program's own start-up, main loop, window procedure
// and ticks on the headless backend, with a fixed seed and a scripted
// keyboard. Only the seed, the clock, the keyboard and the outputs are ours.
#include "tools/replay/replay.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "game/maze.h"
#include "game/records.h"
#include "platform/soft/faults.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "platform/soft/mixer.h"
#include "platform/window.h"
#include "sound/effects.h"
#include "tools/replay/script.h"

namespace replay {
namespace {

constexpr const char* USAGE =
    "usage: grindlor-replay [--seed N] [--ticks N] [--input FILE] [--state] [--hash]\n"
    "                       [--frames DIR] [--frames-at LIST] [--audio FILE] [--no-sound]\n"
    "                       [--fault NAME]...\n";

struct Options {
    uint32_t seed = 1;
    uint64_t ticks = 1000;
    std::string input;
    bool state = false;
    bool hash = false;
    std::string framesDir;
    std::vector<SlotRange> framesAt;
    std::string audioFile;
    bool noSound = false;
    std::vector<std::string> faults;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "grindlor-replay: %s\n%s", message.c_str(), USAGE);
    return 2;
}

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

bool applyFault(const std::string& name) {
    plat::Faults& f = plat::faults();
    if (name == "window") f.createWindow = true;
    else if (name == "display") f.createDevice = true;
    else if (name == "cooperative") f.cooperativeLevel = true;
    else if (name == "mode") f.displayMode = true;
    else if (name == "primary") f.primarySurface = true;
    else if (name == "backbuffer") f.backBuffer = true;
    else if (name == "entries") f.paletteEntries = true;
    else if (name == "sound") f.soundDevice = true;
    else return false;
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

// A file is written under a temporary name and renamed when whole, so a
// reader never meets half of one.
std::string temporaryName(const std::string& path) { return path + ".part"; }

bool finish(const std::string& path, bool written) {
    const std::string temporary = temporaryName(path);
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& rgb) {
    FILE* file = std::fopen(temporaryName(path).c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png))) ok = false;
    else if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, 640, 480, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < 480; ++y)
            png_write_row(png, const_cast<png_bytep>(rgb.data() + size_t{640} * 3 * y));
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    const bool closed = std::fclose(file) == 0;
    return finish(path, closed && ok);
}

void putLE(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool writeWav(const std::string& path, const std::vector<int16_t>& samples) {
    uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string header = "RIFF";
    putLE(header, 36 + dataBytes, 4);
    header += "WAVEfmt ";
    putLE(header, 16, 4);
    putLE(header, 1, 2);       // PCM
    putLE(header, 2, 2);       // stereo
    putLE(header, 44100, 4);
    putLE(header, 44100 * 4, 4);
    putLE(header, 4, 2);
    putLE(header, 16, 2);
    header += "data";
    putLE(header, dataBytes, 4);
    std::ofstream out(temporaryName(path), std::ios::binary);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    for (int16_t s : samples) {
        char le[2] = {static_cast<char>(s & 0xFF), static_cast<char>((s >> 8) & 0xFF)};
        out.write(le, 2);
    }
    out.close();
    return finish(path, static_cast<bool>(out));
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

// Drives the main loop slot by slot. The program asks for messages when its
// queue is empty: the first empty look in a slot is followed by a tick (when
// active) or a wait (when not); a second empty look means the tick ran.
class SlotDriver {
public:
    SlotDriver(const Options& options, const std::vector<Event>& events,
               plat::headless::HeadlessBackend& headless)
        : options_(options), events_(events), headless_(headless) {}

    void poll(bool wait) {
        if (finished_) {
            // Past the last slot only shutdown remains; never hang.
            if (wait) plat::PostQuitMessage(0);
            return;
        }
        if (!started_) {
            started_ = true;
        } else if (!wait) {
            if (++emptyLooks_ < 2) return;
            endSlot(true);
        } else {
            endSlot(false);
        }
        // Inactive: slots pass without ticks until one posts something.
        while (!beginSlot() && wait && !finished_) endSlot(false);
    }

    bool failed() const { return failed_; }

private:
    // Posts the slot's events; says whether any message was posted. When none
    // was, the program's look that brought us here already counts as the
    // slot's first empty look.
    bool beginSlot() {
        if (slot_ >= options_.ticks) {
            finished_ = true;
            plat::PostMessageA(mainWindow, plat::WM_CLOSE, 0, 0);
            return true;
        }
        bool posted = false;
        for (; next_ < events_.size() && events_[next_].slot == slot_; ++next_)
            posted = post(events_[next_]) || posted;
        emptyLooks_ = posted ? 0 : 1;
        return posted;
    }

    bool post(const Event& e) {
        using namespace plat;
        switch (e.kind) {
            case EventKind::KeyDown: {
                bool repeat = keysDown_[e.key & 0xFF];
                keysDown_[e.key & 0xFF] = true;
                PostMessageA(mainWindow, WM_KEYDOWN, e.key, repeat ? 0x40000001 : 1);
                break;
            }
            case EventKind::KeyUp:
                keysDown_[e.key & 0xFF] = false;
                PostMessageA(mainWindow, WM_KEYUP, e.key, static_cast<LPARAM>(0xC0000001u));
                break;
            case EventKind::Activate: PostMessageA(mainWindow, WM_ACTIVATEAPP, 1, 0); break;
            case EventKind::Deactivate: PostMessageA(mainWindow, WM_ACTIVATEAPP, 0, 0); break;
            case EventKind::Close: PostMessageA(mainWindow, WM_CLOSE, 0, 0); break;
            case EventKind::LoseSurfaces: loseAllSurfaces(); return false;
        }
        return true;
    }

    bool wanted(const std::vector<SlotRange>& ranges) const {
        if (ranges.empty()) return true;
        for (const SlotRange& r : ranges)
            if (slot_ >= r.first && slot_ <= r.last) return true;
        return false;
    }

    void endSlot(bool ran) {
        bool mazeChanged = mazesBuilt != mazesSeen_;
        mazesSeen_ = mazesBuilt;
        if (options_.state)
            std::cout << stateLine(slot_, ran, mazeChanged, options_, headless_) << '\n';
        plat::headless::current().soundCalls.clear();
        if (!options_.framesDir.empty() && wanted(options_.framesAt)) {
            char name[32];
            std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(slot_));
            if (!writePng(options_.framesDir + name, headless_.shownFrame())) failed_ = true;
        }
        ++slot_;
    }

    const Options& options_;
    const std::vector<Event>& events_;
    plat::headless::HeadlessBackend& headless_;
    bool started_ = false;
    bool finished_ = false;
    bool failed_ = false;
    int emptyLooks_ = 0;
    uint64_t slot_ = 0;
    size_t next_ = 0;
    uint32_t mazesSeen_ = 0;
    bool keysDown_[256] = {};
};

}  // namespace

int run(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        uint64_t number = 0;
        if (arg == "--seed") {
            if (!parseNumber(value(), UINT32_MAX, number)) return usageError("--seed wants 0 to 4294967295");
            options.seed = static_cast<uint32_t>(number);
        } else if (arg == "--ticks") {
            if (!parseNumber(value(), UINT64_MAX, number)) return usageError("--ticks wants a number");
            options.ticks = number;
        } else if (arg == "--input") {
            const char* v = value();
            if (!v) return usageError("--input wants a file");
            options.input = v;
        } else if (arg == "--state") {
            options.state = true;
        } else if (arg == "--hash") {
            options.hash = true;
        } else if (arg == "--frames") {
            const char* v = value();
            if (!v) return usageError("--frames wants a folder");
            options.framesDir = v;
        } else if (arg == "--frames-at") {
            const char* v = value();
            if (!v || !parseSlotList(v, options.framesAt)) return usageError("--frames-at wants a list like 5,10,20-30");
        } else if (arg == "--audio") {
            const char* v = value();
            if (!v) return usageError("--audio wants a file");
            options.audioFile = v;
        } else if (arg == "--no-sound") {
            options.noSound = true;
        } else if (arg == "--fault") {
            const char* v = value();
            if (!v) return usageError("--fault wants a name");
            options.faults.push_back(v);
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }

    std::vector<Event> events;
    if (!options.input.empty()) {
        std::string text;
        if (options.input == "-") {
            text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        } else {
            std::ifstream in(options.input, std::ios::binary);
            if (!in) return usageError("cannot read " + options.input);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::string error;
        if (!parseScript(text, events, error)) return usageError(options.input + ": " + error);
    }
    if (!options.framesDir.empty()) {
        // Made with its parents, as `mkdir -p` would; before the run, so a
        // folder that cannot be made costs no ticks.
        std::error_code error;
        std::filesystem::create_directories(options.framesDir, error);
        if (!error && !std::filesystem::is_directory(options.framesDir, error))
            error = std::make_error_code(std::errc::not_a_directory);
        if (error)
            return usageError("cannot make the frames folder " + options.framesDir + ": " +
                              error.message());
    }

    plat::headless::HeadlessBackend& headless = plat::headless::install();
    for (const std::string& name : options.faults)
        if (!applyFault(name)) return usageError("unknown fault '" + name + "'");
    headless.seconds = options.seed;
    headless.audioAvailable = !options.noSound;
    headless.captureAudio = !options.audioFile.empty();

    SlotDriver driver(options, events, headless);
    headless.onPoll = [&](bool wait) { driver.poll(wait); };
    std::cout.sync_with_stdio(false);
    int exitCode = winMain(plat::GetModuleHandleA(nullptr), nullptr, "", plat::SW_SHOWNORMAL);
    std::cout.flush();

    if (!options.audioFile.empty() && !writeWav(options.audioFile, headless.audio)) {
        std::fprintf(stderr, "grindlor-replay: cannot write %s\n", options.audioFile.c_str());
        return 1;
    }
    if (driver.failed()) {
        std::fprintf(stderr, "grindlor-replay: cannot write frames to %s\n", options.framesDir.c_str());
        return 1;
    }
    return exitCode;
}

}  // namespace replay
