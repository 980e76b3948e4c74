// The game's entry on Linux: the SDL backend under the game's own start-up,
// every run recorded as a demo unless told otherwise, or a demo watched.
#define SDL_MAIN_HANDLED

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "computer/computer.h"
#include "controls/names.h"
#include "controls/settings.h"
#include "desktop/folders.h"
#include "desktop/printable.h"
#include "drivers/assemble.h"
#include "drivers/demo_folder.h"
#include "drivers/playback.h"
#include "drivers/recorder.h"
#include "frontend/front_end.h"
#include "frontend/recent_hosts.h"
#include "online/lobby.h"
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

// The settings (controls/settings.h): every bad line of them costs a line
// on standard error, and the game plays with that entry's default. Watching
// a demo, only this machine's own are read: the demo has its own keys.
controls::Settings readSettings(const std::string& path, controls::SettingsPart part) {
    controls::Settings settings;
    std::vector<std::string> messages;
    std::string why;
    if (controls::loadSettings(path, settings, messages, why, part) == controls::SettingsFile::failed)
        say(why + (part == controls::SettingsPart::all
                       ? "; the default controls are used"
                       : "; the window and the sound have their defaults"));
    for (const std::string& message : messages) say(message);
    return settings;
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

// The runs of the demos folder as the Watch menu offers them: newest first,
// each with its date and length.
std::vector<frontend::DemoChoice> demoChoices() {
    std::vector<frontend::DemoChoice> choices;
    std::string why;
    const std::string folder = drivers::defaultDemoFolder(why);
    std::vector<drivers::FolderRun> runs;
    if (folder.empty() || !drivers::listRuns(folder, runs, why)) return choices;
    for (const drivers::FolderRun& run : runs) {
        frontend::DemoChoice choice;
        choice.path = run.path;
        const uint64_t s = run.start.stamp;
        char date[64];
        std::snprintf(date, sizeof date, "%04llu-%02llu-%02llu %02llu:%02llu:%02llu",
                      static_cast<unsigned long long>(s / 10000000000ULL),
                      static_cast<unsigned long long>(s / 100000000ULL % 100),
                      static_cast<unsigned long long>(s / 1000000ULL % 100),
                      static_cast<unsigned long long>(s / 10000ULL % 100),
                      static_cast<unsigned long long>(s / 100ULL % 100),
                      static_cast<unsigned long long>(s % 100));
        choice.label = date;
        if (run.cutShort) {
            choice.note = "cut short";
        } else {
            // The length is the header's: its first lines alone are read.
            std::ifstream in(run.path);
            script::DemoHeader header;
            std::string line;
            std::string wrong;
            for (uint64_t n = 1; n <= 4 && std::getline(in, line) && line.size() < 256; ++n)
                if (!script::parseDemoHeaderLine(n, line, header, wrong)) break;
            if (header.ticks > 0) choice.note = drivers::slotTime(header.ticks);
            // The matches won, from the demo's last line.
            in.clear();
            in.seekg(0, std::ios::end);
            const std::streamoff size = in.tellg();
            in.seekg(size > 64 ? size - 64 : 0);
            std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            unsigned first = 0, second = 0;
            const size_t at = tail.rfind("# won ");
            if (at != std::string::npos && std::sscanf(tail.c_str() + at, "# won %u %u", &first, &second) == 2)
                choice.note += "   won " + std::to_string(first) + ":" + std::to_string(second);
        }
        choices.push_back(choice);
    }
    return choices;
}

// Another run of the program asked for from its menu (Host, Join, Watch),
// started once this one has ended.
std::vector<std::string> relaunchOptions;
bool relaunchAsked = false;
// Set for a watch the menu started, so that its menu can go back there.
constexpr const char* FROM_MENU = "GRINDLOR_FROM_MENU";

void relaunch(const char* program) {
    const bool watch = !relaunchOptions.empty() && relaunchOptions.front() == "--play";
    if (watch) setenv(FROM_MENU, "1", 1);
    else unsetenv(FROM_MENU);
    std::vector<std::string> words{program};
    words.insert(words.end(), relaunchOptions.begin(), relaunchOptions.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The options go as they are, one word each: nothing is read by a shell.
    execv("/proc/self/exe", argv.data());
    say(std::string("cannot start the game again: ") + std::strerror(errno));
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
    // players' settings are not read then, only this machine's.
    const bool watching = !options.play.empty();
    std::string settingsPath;
    std::string padMappings;
    {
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
    const controls::Settings settings =
        settingsPath.empty()
            ? controls::Settings{}
            : readSettings(settingsPath,
                           watching ? controls::SettingsPart::machine : controls::SettingsPart::all);
    // Before the window opens: it opens full screen or not as they say.
    backend->useMachineSettings(settings.machine, settingsPath);
    if (!watching) {
        backend->useControls(settings.bindings, padMappings);
        if (options.controls) backend->openControlsScreen(settingsPath);
    }

    // Never freed either, for the same reason: the backend asks it to the end.
    auto* recorder = new drivers::Recorder();
    // Whichever drives this run, every hook of it is set in one go.
    std::optional<drivers::Assembly> assembly;
    frontend::FrontEnd::Run run = frontend::FrontEnd::Run::local;
    online::SessionDriver* online = nullptr;
    drivers::Playback* watched = nullptr;  // never freed either
    // The seed of a run of this machine's own (an online game's, when it hosts).
    const uint32_t seed = options.hasSeed ? options.seed : backend->calendarSeconds();
    if (options.host || options.join) {
        // Never freed either: the backend asks it to the end.
        online = new online::SessionDriver();
        if (options.host && !online->startHosting(options.port, seed, options.delay)) {
            std::fprintf(stderr, "grindlor: %s\n", online->why().c_str());
            return 1;
        }
        // The window opens at once, with the lobby in it until the other
        // player is there; the game then takes the window over.
        std::optional<online::Lobby> lobby;
        if (options.join) lobby.emplace(*online, options.joinHost, options.port, options.delay);
        else lobby.emplace(*online);
        switch (online::runLobby(*backend, *lobby)) {
            case online::Lobby::Outcome::Play:
            case online::Lobby::Outcome::Undecided: break;
            case online::Lobby::Outcome::NoWindow:
                backend->shutdown();
                return 1;
            case online::Lobby::Outcome::Quit:
                backend->shutdown();
                if (!backend->displayAbandoned()) SDL_Quit();
                return 0;
            case online::Lobby::Outcome::Local:
                // A join given up: a run of this machine's own, as without --join.
                online = nullptr;
                options.join = false;
                break;
        }
    }
    if (online != nullptr) {
        backend->fixCalendar(online->seed());
        const drivers::DemoTarget target = demoTarget(options);
        if (!target.none() && !online->record(target)) say("not recording this run: " + online->why());
        assembly.emplace(*backend, *online);
        run = frontend::FrontEnd::Run::online;
    } else if (playback) {
        backend->fixCalendar(playback->seed());
        watched = playback.release();
        assembly.emplace(*backend, *watched);
        run = frontend::FrontEnd::Run::watching;
    } else {
        backend->fixCalendar(seed);
        startRecording(options, seed, *recorder);
        // Seeded from the game's own seed, as in the replay tool.
        if (!options.computers.empty()) computer::startComputers(options.computers, seed);
        // The computer's seat is there whether it plays or not: the menu
        // can start it.
        assembly.emplace(*backend, recorder, true);
    }


    // The menus, the pause and the score, in front of it all.
    frontend::FrontEndHooks hooks;
    if (!watching && !settingsPath.empty()) {
        hooks.openControls = [backend, settingsPath] { backend->openControlsScreen(settingsPath); };
        hooks.controlsOpen = [backend] {
            return backend->controlsScreen() != nullptr && backend->controlsScreen()->open();
        };
    }
    hooks.listDemos = demoChoices;
    hooks.relaunch = [](std::vector<std::string> words) {
        relaunchOptions = std::move(words);
        relaunchAsked = true;
    };
    if (!settingsPath.empty()) {
        const std::string hostsPath = settingsPath.substr(0, settingsPath.rfind('/') + 1) +
                                      frontend::RECENT_HOSTS_FILE_NAME;
        hooks.recentHosts = [hostsPath] { return frontend::readRecentHosts(hostsPath); };
        hooks.rememberHost = [hostsPath](const std::string& address) {
            std::string why;
            if (!frontend::rememberHost(hostsPath, address, why)) say(why);
        };
    }
    if (!watching) {
        hooks.reboundKey = [backend](int player, int action) -> std::string {
            const std::vector<int>& bound = backend->translator().bindings().players[player].keys[action];
            if (bound == controls::defaultBindings().players[player].keys[action]) return {};
            return bound.empty() ? std::string(" ") : std::string(controls::keyName(bound.front()));
        };
        hooks.padOf = [backend](int player) -> std::string {
            for (const controls::PadInfo& pad : backend->translator().pads())
                if (pad.player == player) return pad.name.empty() ? std::string("a pad") : pad.name;
            return {};
        };
    }
    const char* fromMenu = std::getenv(FROM_MENU);
    hooks.backToMenu = fromMenu != nullptr && std::strcmp(fromMenu, "1") == 0;
    // This machine's settings from the menu: each applied at once and kept
    // in the settings file (a save that fails is a line on standard error).
    hooks.volume = backend->machineSettings().volume;
    hooks.setVolume = [backend](int percent) {
        backend->setVolume(percent);
        backend->saveMachineSettings();
    };
    // The menu's 0, 1 and 2 are the presenter's standard, whole and fit.
    hooks.scaling = static_cast<int>(backend->machineSettings().scaling);
    hooks.setScaling = [backend](int scaling) {
        backend->setScaling(scaling == 1   ? plat::sdl::Scaling::Whole
                            : scaling == 2 ? plat::sdl::Scaling::Fit
                                           : plat::sdl::Scaling::Standard);
        backend->saveMachineSettings();
    };
    hooks.fullscreen = backend->fullscreen();
    hooks.fullscreenNow = [backend] { return backend->fullscreen(); };
    hooks.setFullscreen = [backend](bool fullscreen) {
        backend->setFullscreen(fullscreen);
        backend->saveMachineSettings();
    };
    if (watched != nullptr) {
        hooks.playbackPaused = [watched] { return watched->paused(); };
        hooks.togglePlaybackPause = [watched] { watched->togglePause(); };
        hooks.restartPlayback = [watched] { watched->seekTo(0); };
        hooks.quitPlayback = [watched] { watched->quit(); };
        hooks.playbackAtEnd = [watched] { return watched->slot() >= watched->length(); };
    }
    // Never freed either: the backend asks it to the end.
    auto* front = new frontend::FrontEnd(assembly->front(), run, std::move(hooks));
    front->setSeed(online != nullptr ? online->seed() : seed);
    front->setComputers(options.computers);
    if (online != nullptr) front->setLocalPlayer(online->hosting() ? 1 : 2);
    if (options.noMenu) front->withoutMenus();
    const bool modeNamed = options.controls || !options.computers.empty();
    if (run == frontend::FrontEnd::Run::local && !modeNamed) front->showTitleMenu();
    assembly->standInFront(*front);

    const int exitCode =
        winMain(plat::GetModuleHandleA(nullptr), nullptr, "", plat::SW_SHOWNORMAL);
    // The sound card stops before anything it reads is freed, whichever way
    // the game ended.
    backend->shutdown();
    if (online != nullptr && !online->demoFailure().empty())
        say("the demo of this session could not be written: " + online->demoFailure());
    // A title left for another run (Host, Join, Watch from its menu) played
    // nothing: it is not kept, so it takes no real run's place.
    if (relaunchAsked) recorder->discard();
    if (recorder->recording() && !recorder->finish(front->result()))
        say("the demo of this run could not be finished: " + recorder->message());
    // A window or display that went away from outside is not taken down
    // through SDL (see SdlBackend): the process ending lets go of it.
    if (!backend->displayAbandoned()) SDL_Quit();
    // A demo this build does not play alike, as the replay tool says it.
    if (watched != nullptr && watched->wentOutOfStep()) return 3;
    if (relaunchAsked) relaunch(argv[0]);
    return exitCode;
}
