// What one frame, one tick, the artwork and one second of sound cost, each
// next to what it must be compared with: SDL's own palette blit and a plain
// copy for the frame, the 15 ms tick for the ticks, real time for the mixer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/startup.h"
#include "app/tick.h"
#include "display/bitmap.h"
#include "display/display.h"
#include "game/records.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "platform/soft/mixer.h"
#include "platform/window.h"
#include "sound/effects.h"

#if GRINDLOR_BENCH_SDL
#include <SDL.h>

#include "platform/sdl/frame.h"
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
    backend.clock += 15;
    runFrame();
}

void BM_TitleTick(benchmark::State& state) {
    BenchBackend& backend = startGame();
    if (gameState != STATE_TITLE) {
        state.SkipWithError("title already left");
        return;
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
    inputMask = 0x001 | 0x008 | 0x010 | 0x040 | 0x100 | 0x200;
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

}  // namespace

BENCHMARK_MAIN();
