// What one frame, one tick, the artwork and one second of sound cost, each
// next to what it must be compared with: SDL's own palette blit and a plain
// copy for the frame, the 15 ms tick for the ticks, real time for the mixer.
//
// With --match SCRIPT (a replay script, e.g. from tools/soak/soak_script.py)
// and --match-seed N, --match-ticks N as the replay tool takes them, the
// frames of that match are recorded first and presenting them is measured
// three ways side by side: only the changed rectangles (as the SDL backend
// does), the whole frame through our table, and SDL's whole-frame blit.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/snapshot.h"
#include "app/startup.h"
#include "app/tick.h"
#include "display/bitmap.h"
#include "display/display.h"
#include "game/records.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "platform/soft/faults.h"
#include "platform/soft/mixer.h"
#include "platform/window.h"
#include "sound/effects.h"

#if GRINDLOR_BENCH_SDL
#include <SDL.h>

#include "drivers/assemble.h"
#include "drivers/slot_driver.h"
#include "platform/sdl/frame.h"
#include "platform/sdl/present.h"
#endif

namespace {

constexpr int W = 640;
constexpr int H = 480;

// A frame with every index in it, and a palette of distinct colours.
struct Frame {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(W * H);
    plat::PALETTEENTRY palette[256];
    Frame() {
        for (int i = 0; i < W * H; ++i) pixels[i] = static_cast<uint8_t>((i * 7 + i / W) & 0xFF);
        for (int i = 0; i < 256; ++i)
            palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                          static_cast<uint8_t>(i * 3), 0};
    }
};

void BM_FrameMemcpy640x480x4(benchmark::State& state) {
    std::vector<uint32_t> from(W * H, 0x12345678u), to(W * H);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}
BENCHMARK(BM_FrameMemcpy640x480x4);

#if GRINDLOR_BENCH_SDL
// Ours: the colour table from the palette, then every pixel through it, as
// the SDL backend does at every shown frame.
void BM_FrameOursPalette8To32(benchmark::State& state) {
    Frame frame;
    std::vector<uint32_t> out(W * H);
    for (auto _ : state) {
        uint32_t table[256];
        plat::sdl::buildColorTable(frame.palette, table);
        plat::sdl::convertFrame(frame.pixels.data(), W, out.data(), W, W, H, 1, table);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameOursPalette8To32);

// SDL's: an INDEX8 surface with its palette blitted onto an ARGB8888 one.
void BM_FrameSdlBlitIndex8ToArgb8888(benchmark::State& state) {
    Frame frame;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormat(0, W, H, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {frame.palette[i].peRed, frame.palette[i].peGreen, frame.palette[i].peBlue, 255};
    SDL_SetPaletteColors(source->format->palette, colours, 0, 256);
    for (int y = 0; y < H; ++y)
        std::memcpy(static_cast<uint8_t*>(source->pixels) + y * source->pitch,
                    frame.pixels.data() + y * W, W);
    for (auto _ : state) {
        SDL_BlitSurface(source, nullptr, target, nullptr);
        benchmark::DoNotOptimize(target->pixels);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(source);
    SDL_FreeSurface(target);
}
BENCHMARK(BM_FrameSdlBlitIndex8ToArgb8888);
#endif

// The headless backend without its picture of the screen: a tick measured
// here is the game's own work (simulation, every copy, the flip), not the
// test backend's RGB capture.
class BenchBackend : public plat::headless::HeadlessBackend {
public:
    void present(const uint8_t*, int32_t, uint32_t, uint32_t, const plat::PALETTEENTRY*) override {
        ++presents;
    }
};

BenchBackend& startGame() {
    static BenchBackend* backend = [] {
        plat::headless::install();  // resources, faults and windows back to the start
        auto* b = new BenchBackend;
        b->echoToStderr = false;
        b->seconds = 7;
        plat::setBackend(b);
        initApplication(plat::GetModuleHandleA(nullptr), plat::SW_SHOWNORMAL);
        plat::MSG msg;
        while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageA(&msg);
        return b;
    }();
    return *backend;
}

// One tick without the pacing wait: the clock has already moved on 15 ms.
void tickNow(BenchBackend& backend) {
    backend.clock += TICK_MILLISECONDS;
    runFrame();
}

void BM_TitleTick(benchmark::State& state) {
    BenchBackend& backend = startGame();
    // The ticks of play may have come first: the title's palette and state
    // back are all a title tick needs (its picture was never replaced).
    if (gameState != STATE_TITLE) {
        primarySurface->SetPalette(titlePalette);
        gameState = STATE_TITLE;
    }
    keyIsDown = 0;
    for (auto _ : state) tickNow(backend);
}
BENCHMARK(BM_TitleTick);

void BM_PlayTick(benchmark::State& state) {
    BenchBackend& backend = startGame();
    if (gameState == STATE_TITLE) {
        keyIsDown = 1;
        tickNow(backend);
        keyIsDown = 0;
    }
    // Both players drive, turn and fire all the time.
    inputMask = INPUT_P1_TURN_RIGHT | INPUT_P1_FORWARD | INPUT_P1_FIRE | INPUT_P2_BACKWARD |
                INPUT_P2_FORWARD | INPUT_P2_FIRE;
    for (auto _ : state) {
        if (gameState != STATE_PLAYING) {
            state.PauseTiming();
            startNewMatch();
            state.ResumeTiming();
        }
        tickNow(backend);
    }
}
BENCHMARK(BM_PlayTick);

// The whole game saved, put back and hashed, a few hundred ticks into a
// match with shells in flight: what seeking in a demo and rolling back cost.
Snapshot& snapshotInPlay() {
    static Snapshot snapshot;
    static bool saved = false;
    if (!saved) {
        BenchBackend& backend = startGame();
        if (gameState == STATE_TITLE) {
            keyIsDown = 1;
            tickNow(backend);
            keyIsDown = 0;
        }
        startNewMatch();
        inputMask = INPUT_P1_TURN_RIGHT | INPUT_P1_FORWARD | INPUT_P1_FIRE | INPUT_P2_FORWARD |
                    INPUT_P2_FIRE;
        for (int i = 0; i < 300 && gameState == STATE_PLAYING; ++i) tickNow(backend);
        saved = saveSnapshot(snapshot);
    }
    return snapshot;
}

// Every surface copied each time, as where the platform keeps no versions
// of the surfaces' pixels.
void BM_SnapshotSave(benchmark::State& state) {
    Snapshot& snapshot = snapshotInPlay();
    displaySurfaceVersion = nullptr;
    for (auto _ : state) benchmark::DoNotOptimize(saveSnapshot(snapshot));
    state.counters["bytes"] = static_cast<double>(snapshotSize(snapshot));
}
BENCHMARK(BM_SnapshotSave);

void BM_SnapshotRestore(benchmark::State& state) {
    const Snapshot& snapshot = snapshotInPlay();
    displaySurfaceVersion = nullptr;
    for (auto _ : state) benchmark::DoNotOptimize(restoreSnapshot(snapshot));
}
BENCHMARK(BM_SnapshotRestore);

// On our platform, which keeps them: a tick (not timed) before each save or
// restore changes the flipping pair, and only the pair is copied, as when
// seeking or rolling back in a match.
template <typename Timed>
void afterATick(benchmark::State& state, Timed timed) {
    BenchBackend& backend = startGame();
    displaySurfaceVersion = plat::surfaceVersion;
    restoreSnapshot(snapshotInPlay());
    Snapshot saved = snapshotInPlay();
    saveSnapshot(saved);  // the versions of the surfaces as they are now
    for (auto _ : state) {
        state.PauseTiming();
        tickNow(backend);
        state.ResumeTiming();
        benchmark::DoNotOptimize(timed(saved));
    }
    displaySurfaceVersion = nullptr;
}

void BM_SnapshotSaveAfterATick(benchmark::State& state) {
    afterATick(state, [](Snapshot& saved) { return saveSnapshot(saved); });
}
BENCHMARK(BM_SnapshotSaveAfterATick);

void BM_SnapshotRestoreAfterATick(benchmark::State& state) {
    afterATick(state, [](Snapshot& saved) { return restoreSnapshot(saved); });
}
BENCHMARK(BM_SnapshotRestoreAfterATick);

void BM_StateHash(benchmark::State& state) {
    restoreSnapshot(snapshotInPlay());
    for (auto _ : state) benchmark::DoNotOptimize(stateHash());
}
BENCHMARK(BM_StateHash);

// The three bitmaps decoded and matched by colour into new surfaces.
void BM_LoadAllThreeBitmaps(benchmark::State& state) {
    startGame();
    for (auto _ : state) {
        for (const char* name : {"BACK", "SPRITES", "INTROPIC"}) {
            plat::DisplaySurface* surface = loadBitmapSurface(displayDevice, name, 0, 0);
            if (!surface) state.SkipWithError(name);
            else surface->Release();
        }
    }
}
BENCHMARK(BM_LoadAllThreeBitmaps)->Unit(benchmark::kMillisecond);

// One second at the device rate with every one of the seven sound objects
// sounding the whole time (each looped).
void BM_MixOneSecondSevenSounds(benchmark::State& state) {
    startGame();
    SoundObject* const objects[] = {sndShoot, sndHit,   sndBounce, sndBounce2,
                                    sndExplode, sndBonus, sndIntro};
    for (SoundObject* object : objects) {
        if (!object || !object->buffers[0]) {
            state.SkipWithError("a sound is missing");
            return;
        }
        object->buffers[0]->Play(0, 0, plat::DSBPLAY_LOOPING);
    }
    const uint32_t rate = plat::mixRate();
    std::vector<int16_t> out(size_t{rate} * 2);
    for (auto _ : state) {
        plat::mixAudio(out.data(), rate);
        benchmark::DoNotOptimize(out.data());
    }
    for (SoundObject* object : objects) stopSound(object);
}
BENCHMARK(BM_MixOneSecondSevenSounds)->Unit(benchmark::kMillisecond);

#if GRINDLOR_BENCH_SDL
// ---- Presenting frames: what changed only, the whole frame, SDL's blit ----

using Clock = std::chrono::steady_clock;
using plat::PALETTEENTRY;
using plat::sdl::FrameRect;

bool samePalette(const PALETTEENTRY* a, const PALETTEENTRY* b) {
    return (a == nullptr) == (b == nullptr) &&
           (a == nullptr || std::memcmp(a, b, 256 * sizeof(PALETTEENTRY)) == 0);
}

// One frame presented after another, each way with the state it keeps
// between frames. Measured: from the frame handed over to the 32-bit
// picture, ready to send.
struct Presenting {
    std::vector<uint8_t> shown = std::vector<uint8_t>(W * H);
    std::vector<uint8_t> pending = std::vector<uint8_t>(W * H);
    std::vector<uint32_t> screen = std::vector<uint32_t>(W * H);
    uint32_t table[256] = {};
    // SDL's frame is `pending` itself: its way never swaps the two.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(pending.data(), W, H, 8, W,
                                                             SDL_PIXELFORMAT_INDEX8);
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);

    Presenting() = default;
    Presenting(const Presenting&) = delete;
    ~Presenting() {
        SDL_FreeSurface(source);
        SDL_FreeSurface(target);
    }

    // Untimed: as just after `palette` was shown, every way's colours ready.
    void shownWith(const PALETTEENTRY* palette) {
        plat::sdl::buildColorTable(palette, table);
        setSdlColours(palette);
    }

    void setSdlColours(const PALETTEENTRY* palette) {
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = palette ? SDL_Color{palette[i].peRed, palette[i].peGreen, palette[i].peBlue, 255}
                                 : SDL_Color{0, 0, 0, 255};
        SDL_SetPaletteColors(source->format->palette, colours, 0, 256);
    }

    // As the SDL backend now does it: only the changed rectangles, a new
    // palette being a change of every pixel.
    void changedOnly(const PALETTEENTRY* was, const PALETTEENTRY* now) {
        FrameRect rects[16];
        size_t count = 1;
        if (samePalette(was, now)) {
            count = plat::sdl::changedRects(shown.data(), pending.data(), W, H, rects, 16);
        } else {
            rects[0] = {0, 0, W, H};
            plat::sdl::buildColorTable(now, table);
        }
        for (size_t i = 0; i < count; ++i) {
            const FrameRect& r = rects[i];
            const size_t at = size_t{r.top} * W + r.left;
            plat::sdl::convertFrame(pending.data() + at, W, screen.data() + at, W,
                                    r.right - r.left, r.bottom - r.top, 1, table);
        }
        shown.swap(pending);
    }

    // As the texture was filled before: an unchanged frame skipped, any
    // other converted whole with the table made again.
    void wholeFrame(const PALETTEENTRY* was, const PALETTEENTRY* now) {
        if (samePalette(was, now) && shown == pending) return;
        plat::sdl::buildColorTable(now, table);
        plat::sdl::convertFrame(pending.data(), W, screen.data(), W, W, H, 1, table);
        shown.swap(pending);
    }

    // SDL's own: the INDEX8 frame blitted whole onto ARGB8888 at every frame,
    // its colours set when the palette changes.
    void sdlBlit(const PALETTEENTRY* was, const PALETTEENTRY* now) {
        if (!samePalette(was, now)) setSdlColours(now);
        SDL_BlitSurface(source, nullptr, target, nullptr);
    }
};

// The three ways on the same frames, taking turns frame by frame so that
// whatever else the machine does touches them alike. The time reported is
// that of the changed rectangles (the way the backend presents now); the
// counters give the other two ways' mean per frame and the ratios to them.
class SideBySide {
public:
    // Presents `after` following `before` (already shown) every way.
    void present(benchmark::State& state, const uint8_t* before, const PALETTEENTRY* was,
                 const uint8_t* after, const PALETTEENTRY* now) {
        for (int k = 0; k < WAYS; ++k) {
            const int way = (turn_ + k) % WAYS;  // each way goes first in turn
            Presenting& p = ways_[way];
            std::memcpy(p.shown.data(), before, W * H);
            std::memcpy(p.pending.data(), after, W * H);
            if (!coloursKnown_[way] || !samePalette(colours_[way], was)) p.shownWith(was);
            const Clock::time_point start = Clock::now();
            if (way == CHANGED_ONLY) p.changedOnly(was, now);
            else if (way == WHOLE_FRAME) p.wholeFrame(was, now);
            else p.sdlBlit(was, now);
            const Clock::time_point end = Clock::now();
            benchmark::DoNotOptimize(p.screen.data());
            benchmark::DoNotOptimize(p.target->pixels);
            benchmark::ClobberMemory();
            const double took = std::chrono::duration<double>(end - start).count();
            seconds_[way] += took;
            if (way == CHANGED_ONLY) state.SetIterationTime(took);
            colours_[way] = now;
            coloursKnown_[way] = true;
        }
        ++turn_;
    }

    void report(benchmark::State& state) const {
        using benchmark::Counter;
        state.counters["whole_us"] = Counter(seconds_[WHOLE_FRAME] * 1e6, Counter::kAvgIterations);
        state.counters["sdl_us"] = Counter(seconds_[SDL_BLIT] * 1e6, Counter::kAvgIterations);
        if (seconds_[WHOLE_FRAME] > 0 && seconds_[SDL_BLIT] > 0) {
            state.counters["x_whole"] = seconds_[CHANGED_ONLY] / seconds_[WHOLE_FRAME];
            state.counters["x_sdl"] = seconds_[CHANGED_ONLY] / seconds_[SDL_BLIT];
        }
    }

private:
    static constexpr int CHANGED_ONLY = 0, WHOLE_FRAME = 1, SDL_BLIT = 2, WAYS = 3;
    Presenting ways_[WAYS];
    double seconds_[WAYS] = {};
    const PALETTEENTRY* colours_[WAYS] = {};  // the palette each way's colours are for
    bool coloursKnown_[WAYS] = {};
    int turn_ = 0;
};

// A frame that changed everywhere with the palette kept: two unlike
// pictures in turn.
void BM_PresentEverywhereChanged(benchmark::State& state) {
    Frame a;
    std::vector<uint8_t> b(W * H);
    for (int i = 0; i < W * H; ++i) b[i] = static_cast<uint8_t>(a.pixels[i] ^ 0x5A);
    SideBySide ways;
    bool toB = true;
    for (auto _ : state) {
        ways.present(state, toB ? a.pixels.data() : b.data(), a.palette,
                     toB ? b.data() : a.pixels.data(), a.palette);
        toB = !toB;
    }
    ways.report(state);
}
BENCHMARK(BM_PresentEverywhereChanged)->UseManualTime();

// A frame changed everywhere shown by the presenter into the window's own
// pixels (SDL's dummy video driver, which shows nothing), at the window
// sizes of its ways of scaling: once over, twice over, and by no whole
// factor (1.6 and 2.25 times over).
void BM_PresentScaled(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const auto scaling = static_cast<plat::sdl::Scaling>(state.range(2));
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, static_cast<int>(state.range(0)),
                                          static_cast<int>(state.range(1)), 0);
    {
        plat::sdl::Presenter presenter;
        if (window == nullptr || !presenter.open(window) || !presenter.setFrameSize(W, H)) {
            state.SkipWithError("no window to present into");
        } else {
            presenter.setScaling(scaling);
            presenter.windowChanged();
            Frame a;
            std::vector<uint8_t> b(W * H);
            for (int i = 0; i < W * H; ++i) b[i] = static_cast<uint8_t>(a.pixels[i] ^ 0x5A);
            bool toB = true;
            for (auto _ : state) {
                presenter.hold(toB ? b.data() : a.pixels.data(), W, W, H, a.palette);
                presenter.flush();
                toB = !toB;
            }
        }
    }
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_PresentScaled)
    ->ArgNames({"w", "h", "scaling"})
    ->Args({640, 480, 0})
    ->Args({1280, 960, 0})
    ->Args({1366, 768, 0})
    ->Args({1920, 1080, 2})
    ->Unit(benchmark::kMicrosecond);

// The frames of a recorded match as the SDL backend would have shown them:
// one at each look for messages that follows a present. Kept as the rows
// each frame changed, so a long match fits in memory.
struct MatchFrames {
    struct Span {
        uint32_t row, left, right;
        uint64_t offset;  // into bytes
    };
    struct Shown {
        uint64_t firstSpan, spanCount;
        int64_t palette;  // into palettes; -1 for none
        uint8_t title;    // shown while the title was up
    };
    std::vector<Shown> frames;
    std::vector<Span> spans;
    std::vector<uint8_t> bytes;
    std::vector<std::array<PALETTEENTRY, 256>> palettes;

    const PALETTEENTRY* palette(size_t i) const {
        return frames[i].palette < 0 ? nullptr : palettes[frames[i].palette].data();
    }
    // Brings a frame holding frame i - 1 (anything, for 0) to frame i.
    void apply(size_t i, uint8_t* frame) const {
        const Shown& f = frames[i];
        for (uint64_t s = f.firstSpan; s < f.firstSpan + f.spanCount; ++s) {
            const Span& span = spans[s];
            std::memcpy(frame + size_t{span.row} * W + span.left, bytes.data() + span.offset,
                        span.right - span.left);
        }
    }
    // Adds a frame after the one in `previous` (empty for the first).
    void add(const std::vector<uint8_t>& previous, const uint8_t* frame,
             const PALETTEENTRY* palette, bool title) {
        Shown shown{spans.size(), 0, -1, static_cast<uint8_t>(title)};
        for (uint32_t y = 0; y < H; ++y) {
            const uint8_t* now = frame + size_t{y} * W;
            uint32_t left = 0, right = W;
            if (!previous.empty()) {
                const uint8_t* was = previous.data() + size_t{y} * W;
                if (std::memcmp(was, now, W) == 0) continue;
                while (was[left] == now[left]) ++left;
                while (was[right - 1] == now[right - 1]) --right;
            }
            spans.push_back({y, left, right, bytes.size()});
            bytes.insert(bytes.end(), now + left, now + right);
            ++shown.spanCount;
        }
        if (palette != nullptr) {
            const PALETTEENTRY* last = frames.empty() ? nullptr : this->palette(frames.size() - 1);
            if (last == nullptr || !samePalette(last, palette)) {
                palettes.emplace_back();
                std::memcpy(palettes.back().data(), palette, sizeof(PALETTEENTRY) * 256);
            }
            shown.palette = static_cast<int64_t>(palettes.size()) - 1;
        }
        frames.push_back(shown);
    }
};

MatchFrames recordedMatch;

// The headless core keeping, at each look for messages, the frame handed
// over since the last one.
class MatchRecorder : public plat::headless::HeadlessBackend {
public:
    void present(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                 const PALETTEENTRY* palette) override {
        if (width != W || height != H || pixels == nullptr) return;
        for (uint32_t y = 0; y < H; ++y)
            std::memcpy(latest_.data() + size_t{y} * W, pixels + intptr_t{pitch} * y, W);
        hasPalette_ = palette != nullptr;
        if (palette) std::memcpy(palette_, palette, sizeof palette_);
        fresh_ = true;
    }
    void keepFrame() {
        if (!fresh_) return;
        fresh_ = false;
        frames.add(previous_, latest_.data(), hasPalette_ ? palette_ : nullptr,
                   gameState == STATE_TITLE);
        previous_ = latest_;
    }
    MatchFrames frames;

private:
    std::vector<uint8_t> latest_ = std::vector<uint8_t>(W * H);
    std::vector<uint8_t> previous_;
    PALETTEENTRY palette_[256] = {};
    bool hasPalette_ = false;
    bool fresh_ = false;
};

// The replay tool's way through a script (drivers/slot_driver.h), keeping
// every frame the game shows on the way.
class MatchDriver : public drivers::SlotDriver {
public:
    MatchDriver(const script::EventList& events, uint64_t ticks, MatchRecorder& recorder)
        : SlotDriver(events, ticks), recorder_(recorder) {}

    bool look(bool wait, Backend& backend) override {
        recorder_.keepFrame();
        return SlotDriver::look(wait, backend);
    }

private:
    MatchRecorder& recorder_;
};

template <typename T>
bool writeAll(int fd, const std::vector<T>& items) {
    const uint64_t count = items.size();
    if (write(fd, &count, sizeof count) != static_cast<ssize_t>(sizeof count)) return false;
    const auto* bytes = reinterpret_cast<const char*>(items.data());
    size_t left = count * sizeof(T);
    while (left > 0) {
        const ssize_t wrote = write(fd, bytes, left);
        if (wrote <= 0) return false;
        bytes += wrote;
        left -= static_cast<size_t>(wrote);
    }
    return true;
}

template <typename T>
bool readAll(const std::string& from, size_t& at, std::vector<T>& items) {
    uint64_t count = 0;
    if (from.size() - at < sizeof count) return false;
    std::memcpy(&count, from.data() + at, sizeof count);
    at += sizeof count;
    if (count > (from.size() - at) / sizeof(T)) return false;
    items.resize(count);
    std::memcpy(items.data(), from.data() + at, count * sizeof(T));
    at += count * sizeof(T);
    return true;
}

// The match is played in a process of its own: the game's records here
// stay at the title for the tick benchmarks.
bool recordMatch(const std::string& path, uint32_t seed, uint64_t ticks, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    script::EventList events;
    if (!script::parseScript(text, events, error)) {
        error = path + ": " + error;
        return false;
    }
    int channel[2];
    if (pipe(channel) != 0) {
        error = "no pipe for the recording";
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        error = "cannot start the recording";
        return false;
    }
    if (child == 0) {
        close(channel[0]);
        plat::headless::install();
        auto* recorder = new MatchRecorder;
        recorder->echoToStderr = false;
        recorder->seconds = seed;
        plat::setBackend(recorder);
        MatchDriver driver(events, ticks, *recorder);
        const drivers::Assembly assembly(*recorder, driver);
        winMain(plat::GetModuleHandleA(nullptr), nullptr, "", plat::SW_SHOWNORMAL);
        const MatchFrames& m = recorder->frames;
        const bool sent = writeAll(channel[1], m.frames) && writeAll(channel[1], m.spans) &&
                          writeAll(channel[1], m.bytes) && writeAll(channel[1], m.palettes);
        close(channel[1]);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    std::string received;
    char buffer[1 << 16];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    size_t at = 0;
    MatchFrames& m = recordedMatch;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !readAll(received, at, m.frames) ||
        !readAll(received, at, m.spans) || !readAll(received, at, m.bytes) ||
        !readAll(received, at, m.palettes) || m.frames.size() < 2) {
        error = "the recording of " + path + " failed";
        return false;
    }
    return true;
}

// Frames of the recording, each presented after the one before it.
void presentRecorded(benchmark::State& state, const std::vector<size_t>& which) {
    const MatchFrames& m = recordedMatch;
    std::vector<uint8_t> before(W * H), after(W * H);
    size_t at = 0;  // `after` holds frame `at`
    m.apply(0, after.data());
    SideBySide ways;
    size_t n = 0;
    for (auto _ : state) {
        const size_t i = which[n++ % which.size()];
        if (i <= at) {
            at = 0;
            m.apply(0, after.data());
        }
        while (at < i - 1) m.apply(++at, after.data());
        std::memcpy(before.data(), after.data(), W * H);
        m.apply(++at, after.data());
        ways.present(state, before.data(), m.palette(i - 1), after.data(), m.palette(i));
    }
    ways.report(state);
}

void registerMatchBenchmarks() {
    static std::vector<size_t> everyFrame, paletteTurns;
    for (size_t i = 1; i < recordedMatch.frames.size(); ++i) {
        everyFrame.push_back(i);
        if (!samePalette(recordedMatch.palette(i - 1), recordedMatch.palette(i)))
            paletteTurns.push_back(i);
    }
    // Each repetition goes through every frame once.
    benchmark::RegisterBenchmark("BM_PresentMatch", presentRecorded, everyFrame)
        ->UseManualTime()
        ->Iterations(static_cast<int64_t>(everyFrame.size()));
    // The title has few of them: each goes round until about a thousand.
    if (!paletteTurns.empty()) {
        const size_t rounds = std::max<size_t>(1, 1000 / paletteTurns.size());
        benchmark::RegisterBenchmark("BM_PresentPaletteTurn", presentRecorded, paletteTurns)
            ->UseManualTime()
            ->Iterations(static_cast<int64_t>(paletteTurns.size() * rounds));
    }
    size_t title = 0;
    for (const MatchFrames::Shown& f : recordedMatch.frames) title += f.title;
    std::fprintf(stderr,
                 "recorded match: %zu frames (%zu of the title, %zu palette turns), "
                 "%zu changed rows kept\n",
                 recordedMatch.frames.size(), title, paletteTurns.size(),
                 recordedMatch.spans.size());
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // Our own options first; the rest is Google Benchmark's.
    std::string match;
    uint64_t seed = 1, ticks = 3000;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto number = [&](uint64_t& value, uint64_t limit) {
            char* end = nullptr;
            const char* text = i + 1 < argc ? argv[++i] : "";
            value = std::strtoull(text, &end, 10);
            if (*text < '0' || *text > '9' || *end != '\0' || value > limit) {
                std::fprintf(stderr, "grindlor-bench: %s wants a number up to %llu\n", arg.c_str(),
                             static_cast<unsigned long long>(limit));
                std::exit(2);
            }
        };
        if (arg == "--match") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "grindlor-bench: --match wants a replay script\n");
                return 2;
            }
            match = argv[++i];
        } else if (arg == "--match-seed") {
            number(seed, UINT32_MAX);
        } else if (arg == "--match-ticks") {
            number(ticks, 10000000);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (!match.empty()) {
#if GRINDLOR_BENCH_SDL
        std::string error;
        if (!recordMatch(match, static_cast<uint32_t>(seed), ticks, error)) {
            std::fprintf(stderr, "grindlor-bench: %s\n", error.c_str());
            return 1;
        }
        registerMatchBenchmarks();
#else
        std::fprintf(stderr, "grindlor-bench: --match needs the SDL backend\n");
        return 2;
#endif
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
