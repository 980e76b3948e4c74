#include "platform/sdl/command_line.h"

namespace plat::sdl {

bool parseGameOptions(int argc, const char* const* argv, GameOptions& options, std::string& why) {
    options = GameOptions{};
    bool recordGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--no-record") {
            options.noRecord = true;
        } else if (arg == "--record" || arg == "--play") {
            if (value == nullptr || *value == '\0') {
                why = arg + " wants a file";
                return false;
            }
            (arg == "--record" ? options.record : options.play) = value;
            recordGiven = recordGiven || arg == "--record";
            ++i;
        } else if (arg == "--computer") {
            if (value == nullptr || *value == '\0') {
                why = "--computer wants a player, 1 or 2, and perhaps a level: 2, 1:3";
                return false;
            }
            options.computers.push_back(value);
            ++i;
        } else if (arg == "--play-newest") {
            options.playNewest = true;
        } else if (arg == "--controls") {
            options.controls = true;
        } else {
            why = "unknown option '" + arg + "'";
            return false;
        }
    }
    if (recordGiven && options.noRecord) {
        why = "--record and --no-record say opposite things";
        return false;
    }
    if (!options.play.empty() && options.playNewest) {
        why = "--play and --play-newest: one demo at a time";
        return false;
    }
    if ((!options.play.empty() || options.playNewest) && !options.computers.empty()) {
        why = "a demo plays its own keys: --computer goes with playing, not with --play";
        return false;
    }
    if ((!options.play.empty() || options.playNewest) && options.controls) {
        why = "a demo watched plays its own keys: --controls goes with playing, not with --play";
        return false;
    }
    if ((!options.play.empty() || options.playNewest) && recordGiven) {
        why = "a demo watched is not recorded again: --record goes with playing, not with --play";
        return false;
    }
    return true;
}

}  // namespace plat::sdl
