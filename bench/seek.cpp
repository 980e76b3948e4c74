// How long a seek in a long demo takes once the demo has been watched
// through: a 10-minute demo of generated play (recorded by the replay tool),
// watched once at full speed in the real game's playback on the headless
// backend, then seeks to points spread over it, each timed from the key to
// the moment the game stands at the point with nothing more to run.
//
// And what recording costs the game a slot: the demo writer's events and
// its state hash every 64 slots, on the game as the playback left it.
//
//     grindlor-bench-seek REPLAY_TOOL [SEEKS]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "drivers/assemble.h"
#include "drivers/playback.h"
#include "drivers/recorder.h"
#include "platform/window.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"

namespace {

constexpr uint64_t TICKS = 40000;  // 10 minutes of 15 ms ticks
constexpr uint32_t SEED = 11;

// Both players drive, turn and fire at random; a new match now and then.
std::string generatedScript() {
    std::mt19937 random(SEED);
    static const char* const KEYS[] = {"G", "C", "D", "R", "A", "RIGHT", "DOWN", "LEFT", "UP", "RETURN"};
    bool held[std::size(KEYS)] = {};
    std::string script = "3 down SPACE\n4 up SPACE\n";
    for (uint64_t slot = 10; slot < TICKS; ++slot) {
        if (slot % 3000 == 1500) script += std::to_string(slot) + " down F1\n";
        if (random() % 10 != 0) continue;
        const size_t k = random() % std::size(KEYS);
        held[k] = !held[k];
        script += std::to_string(slot) + (held[k] ? " down " : " up ") + KEYS[k] + "\n";
    }
    return script;
}

// Mean seconds a slot of recording costs: each slot ended by the game's
// look, a key every eighth slot, a check every 64th.
double recordingPerSlot(const std::string& path) {
    constexpr int SLOTS = 64 * 200;
    drivers::Recorder recorder;
    if (!recorder.start(path, SEED)) return -1;
    recorder.backendPosted(plat::WM_ACTIVATEAPP, 1);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < SLOTS; ++i) {
        recorder.look(false);
        if (i % 8 == 0) recorder.backendPosted(i % 16 == 0 ? plat::WM_KEYDOWN : plat::WM_KEYUP, 'G');
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    recorder.finish();
    return seconds / SLOTS;
}

// The playback as the backend has it, behind the keyboard that seeks: at
// each look, when the last seek has come to its point, the time it took,
// and the next seek.
class Seeker : public plat::Driver {
public:
    Seeker(drivers::Playback& playback, int seeks, const std::string& folder)
        : playback_(playback), seeks_(seeks), folder_(folder), random_(5) {}

    bool look(bool wait, Backend& backend) override {
        if (seeking_ && playback_.slot() == target_ && !playback_.fast()) {
            times.push_back(secondsSince(started_));
            seeking_ = false;
        }
        if (!seeking_ && playback_.slot() >= TICKS - 1 && watchSeconds == 0)
            watchSeconds = secondsSince(watchStart_);
        if (!seeking_ && watchSeconds > 0) {
            if (static_cast<int>(times.size()) >= seeks_) {
                if (recording == 0) recording = recordingPerSlot(folder_ + "/rec.demo");
                playback_.quit();
            } else {
                target_ = random_() % (TICKS - 1);
                seeking_ = true;
                started_ = std::chrono::steady_clock::now();
                playback_.seekTo(target_);
            }
        }
        return playback_.look(wait, backend);
    }
    bool backendMessage(plat::UINT message, plat::WPARAM wParam) override {
        return playback_.backendMessage(message, wParam);
    }
    bool backendLosesSurfaces() override { return playback_.backendLosesSurfaces(); }
    uint32_t clock(uint32_t backendMilliseconds) override { return playback_.clock(backendMilliseconds); }
    bool idle() override { return playback_.idle(); }
    bool fast() const override { return playback_.fast(); }

    std::vector<double> times;
    double watchSeconds = 0;
    double recording = 0;

private:
    static double secondsSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    drivers::Playback& playback_;
    const int seeks_;
    const std::string folder_;
    std::mt19937 random_;
    bool seeking_ = false;
    uint64_t target_ = 0;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    const std::chrono::steady_clock::time_point watchStart_ = started_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: grindlor-bench-seek REPLAY_TOOL [SEEKS]\n");
        return 2;
    }
    const int seeks = argc > 2 ? std::atoi(argv[2]) : 200;
    char folder[] = "/tmp/grindlor-seek-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string script = std::string(folder) + "/run.txt";
    const std::string demoPath = std::string(folder) + "/run.demo";
    std::ofstream(script) << generatedScript();
    const std::string record = std::string(argv[1]) + " --seed " + std::to_string(SEED) +
                               " --ticks " + std::to_string(TICKS) + " --input " + script +
                               " --record " + demoPath;
    if (std::system(record.c_str()) != 0) {
        std::fprintf(stderr, "grindlor-bench-seek: the replay tool could not record the demo\n");
        return 1;
    }

    drivers::Playback playback;
    std::string why, warning;
    if (!playback.load(demoPath, why, warning)) {
        std::fprintf(stderr, "grindlor-bench-seek: %s\n", why.c_str());
        return 1;
    }
    plat::headless::HeadlessBackend& backend = plat::headless::install();
    backend.echoToStderr = false;
    backend.seconds = playback.seed();
    backend.activeWhenShown = false;

    // Watched once through at full speed; then the seeks, each to a point
    // drawn over the whole demo.
    Seeker seeker(playback, seeks, folder);
    {
        const drivers::Assembly assembly(backend, seeker);
        winMain(plat::GetModuleHandleA(nullptr), nullptr, "", plat::SW_SHOWNORMAL);
    }
    std::vector<double>& times = seeker.times;
    std::system((std::string("rm -rf ") + folder).c_str());
    if (!playback.outOfStep().empty() || times.empty()) {
        std::fprintf(stderr, "grindlor-bench-seek: the playback went wrong: %s\n",
                     playback.outOfStep().c_str());
        return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("watched %llu slots once in %.2f s; %zu seeks: median %.1f ms, 90%% %.1f ms, "
                "largest %.1f ms; %zu states kept, %.1f MB\n",
                static_cast<unsigned long long>(TICKS), seeker.watchSeconds, times.size(),
                times[times.size() / 2] * 1e3, times[times.size() * 9 / 10] * 1e3,
                times.back() * 1e3, playback.keptStates(), playback.keptBytes() / 1e6);
    std::printf("recording: %.2f us a slot on average (a check every 64 slots), %.3f %% of the "
                "15 ms tick\n",
                seeker.recording * 1e6, seeker.recording / 0.015 * 100);
    return 0;
}
