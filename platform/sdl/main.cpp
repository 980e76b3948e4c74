// The game's entry on Linux: the SDL backend under the game's own start-up,
// every run recorded as a demo unless told otherwise, or a demo watched.
#define SDL_MAIN_HANDLED

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "computer/computer.h"
#include "controls/settings.h"
#include "desktop/folders.h"
#include "desktop/printable.h"
#include "drivers/assemble.h"
#include "drivers/demo_folder.h"
#include "drivers/playback.h"
#include "drivers/recorder.h"
#include "online/session_driver.h"
#include "options/game.h"
#include "options/shared.h"
#include "platform/kernel.h"
#include "platform/sdl/sdl_backend.h"

namespace {

void say(const std::string& line) {
    std::fprintf(stderr, "Grindlor: %s\n", line.c_str());
    std::fflush(stderr);
}

// The players' settings (controls/settings.h): every bad line of them costs
// a line on standard error, and the game plays with that entry's default.
controls::Bindings readSettings(const std::string& path) {
    controls::Bindings bindings = controls::defaultBindings();
    std::vector<std::string> messages;
    std::string why;
    if (controls::loadSettings(path, bindings, messages, why) == controls::SettingsFile::failed)
        say(why + "; the default controls are used");
    for (const std::string& message : messages) say(message);
    return bindings;
}

// Where this run's demo goes as `options` say; none (with a line said) when
// it is not recorded. In the demos folder, room is made for it first: with
// it, the newest DEMOS_KEPT are there; it is named by the time the run
// starts, whatever its seed.
drivers::DemoTarget demoTarget(const options::GameOptions& options) {
    drivers::DemoTarget target;
    if (options.noRecord) return target;
    if (!options.record.empty()) {
        target.path = options.record;
        return target;
    }
    std::string why;
    const std::string folder = drivers::defaultDemoFolder(why);
    if (folder.empty() || !desktop::makeFolder(folder, why)) {
        say("not recording this run: " + why);
        return target;
    }
    if (!drivers::pruneRuns(folder, drivers::DEMOS_KEPT - 1, why)) say(why);
    target.folder = folder;
    clock_gettime(CLOCK_REALTIME, &target.start);
    return target;
}

// Starts recording this run into its demo; a demo that cannot be made costs
// one line, and the game is played unrecorded.
void startRecording(const options::GameOptions& options, uint32_t seed, drivers::Recorder& recorder) {
    const drivers::DemoTarget target = demoTarget(options);
    if (!target.none() && !recorder.start(target, seed))
        say("not recording this run: " + recorder.message());
}

}  // namespace

int main(int argc, char** argv) {
    options::GameOptions options;
    std::string why;
    if (!options::parseGameOptions(argc, argv, options, why)) {
        std::fprintf(stderr, "grindlor: %s\n%s", why.c_str(), options::GAME_USAGE);
        return 2;
    }
    if (options.help) {
        std::fputs(options::GAME_USAGE, stdout);
        return 0;
    }
    if (options.version) {
        const std::string line = options::versionLine("grindlor");
        if (std::fputs(line.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
        std::fprintf(stderr, "grindlor: cannot write the version: %s\n", std::strerror(errno));
        return 1;
    }
    std::unique_ptr<drivers::Playback> playback;
    if (options.playNewest) {
        const std::string folder = drivers::defaultDemoFolder(why);
        const drivers::FolderRun newest = folder.empty() ? drivers::FolderRun{} : drivers::newestRun(folder, why);
        if (newest.path.empty()) {
            std::fprintf(stderr, "grindlor: nothing to watch: %s\n", why.c_str());
            return 2;
        }
        options.play = newest.path;
        say("watching " + script::printable(newest.path, SIZE_MAX) +
            (newest.cutShort ? ", a run cut short: it plays up to its last check" : ""));
    }
    // A demo watched plays its own keys, and the keyboard steers it: the
    // settings are not read then.
    const bool watching = !options.play.empty();
    std::string settingsPath;
    std::string padMappings;
    if (!watching) {
        const std::string folder = controls::settingsFolder(why);
        if (folder.empty() && options.controls) {
            std::fprintf(stderr, "grindlor: --controls: nowhere to keep the settings: %s\n",
                         why.c_str());
            return 2;
        }
        if (!folder.empty()) {
            settingsPath = folder + "/" + controls::SETTINGS_FILE_NAME;
            padMappings = folder + "/" + controls::PAD_MAPPINGS_FILE_NAME;
        }
    }
    if (watching) {
        playback = std::make_unique<drivers::Playback>();
        std::string warning;
        if (!playback->load(options.play, why, warning)) {
            std::fprintf(stderr, "grindlor: %s\n", why.c_str());
            return 2;
        }
        if (!warning.empty()) say("warning: " + warning);
    }

    SDL_SetMainReady();
    // A display connection that breaks under a write (the X server killed)
    // must reach the game as a lost display and end it in order, not kill
    // the process with SIGPIPE half-way; the game writes no other pipe but
    // standard error, whose loss it can live with.
    std::signal(SIGPIPE, SIG_IGN);
    // A demo past `ulimit -f` fails to be written and says so; the game goes on.
    std::signal(SIGXFSZ, SIG_IGN);
    // Never freed: the platform core may still reach its backend while the
    // program's statics go away; shutdown() leaves it harmless by then.
    auto* backend = new plat::sdl::SdlBackend();
    plat::setBackend(backend);
    if (!watching) {
        backend->useControls(settingsPath.empty() ? controls::defaultBindings()
                                                  : readSettings(settingsPath),
                             padMappings);
        if (options.controls) backend->openControlsScreen(settingsPath);
    }

    // Never freed either, for the same reason: the backend asks it to the end.
    auto* recorder = new drivers::Recorder();
    // Whichever drives this run, every hook of it is set in one go.
    std::optional<drivers::Assembly> assembly;
    online::SessionDriver* online = nullptr;
    drivers::Playback* watched = nullptr;  // never freed either
    // The seed of a run of this machine's own (an online game's, when it hosts).
    const uint32_t seed = options.hasSeed ? options.seed : backend->calendarSeconds();
    if (options.host || options.join) {
        // Never freed either: the backend asks it to the end.
        online = new online::SessionDriver();
        if (options.join)
            say("joining " + desktop::printable(options.joinHost) + ":" +
                std::to_string(options.port) + " (10 s at most)");
        const bool ready = options.join
                               ? online->join(options.joinHost, options.port, options.delay)
                               : online->startHosting(options.port, seed, options.delay);
        if (!ready) {
            std::fprintf(stderr, "grindlor: %s\n", online->why().c_str());
            return 1;
        }
        backend->fixCalendar(online->seed());
        const drivers::DemoTarget target = demoTarget(options);
        if (!target.none() && !online->record(target)) say("not recording this run: " + online->why());
        assembly.emplace(*backend, *online);
    } else if (playback) {
        backend->fixCalendar(playback->seed());
        watched = playback.release();
        assembly.emplace(*backend, *watched);
    } else {
        backend->fixCalendar(seed);
        startRecording(options, seed, *recorder);
        // Seeded from the game's own seed, as in the replay tool.
        if (!options.computers.empty()) computer::startComputers(options.computers, seed);
        assembly.emplace(*backend, recorder, !options.computers.empty());
    }

    const int exitCode =
        winMain(plat::GetModuleHandleA(nullptr), nullptr, "", plat::SW_SHOWNORMAL);
    // The sound card stops before anything it reads is freed, whichever way
    // the game ended.
    backend->shutdown();
    if (online != nullptr && !online->demoFailure().empty())
        say("the demo of this session could not be written: " + online->demoFailure());
    if (recorder->recording() && !recorder->finish())
        say("the demo of this run could not be finished: " + recorder->message());
    // A window or display that went away from outside is not taken down
    // through SDL (see SdlBackend): the process ending lets go of it.
    if (!backend->displayAbandoned()) SDL_Quit();
    // A demo this build does not play alike, as the replay tool says it.
    if (watched != nullptr && watched->wentOutOfStep()) return 3;
    return exitCode;
}
