/*
 * Turns the command line into a GameOptions, or refuses it with a sentence in `why`. A loop over
 * the words first stores what each option says and checks its value on its own; a row of checks
 * then refuses options that contradict each other. Because those checks wait for the last word,
 * the order in which options are given does not matter to them. The first error ends the parse and
 * leaves the options partly filled, so they count only when true comes back.
 */
#include "platform/sdl/command_line.h"

#include <cstdint>
#include <cstdlib>

namespace plat::sdl {
namespace {

// A whole number from `low` to `high`, digits only.
bool wholeNumber(const char* text, unsigned long long low, unsigned long long high,
                 unsigned long long& value) {
    // A null text, as when the option is the last word, is refused here, so a caller can pass it
    // on untested. Ten characters are just enough for 4294967295, the largest bound used, and
    // 9999999999 still fits 64 bits, so strtoull cannot overflow. Leading zeros count towards the
    // ten.
    if (text == nullptr || *text == '\0' || std::string(text).size() > 10) return false;
    // Needed because strtoull itself skips leading spaces, accepts a sign and stops quietly at the
    // first other character: 12x would pass as 12.
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    value = std::strtoull(text, nullptr, 10);
    return value >= low && value <= high;
}

}  // namespace

bool parseGameOptions(int argc, const char* const* argv, GameOptions& options, std::string& why) {
    // A reused object keeps nothing from an earlier parse, and an option not given keeps its
    // default.
    options = GameOptions{};
    bool recordGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only a look ahead: an option that takes the next word steps over it with its own ++i,
        // otherwise the loop would read the value as an option.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--help" || arg == "-h") {
            // Does not end the parse: a wrong word after --help still makes it fail.
            options.help = true;
        } else if (arg == "--no-record") {
            options.noRecord = true;
        } else if (arg == "--record" || arg == "--play") {
            // An empty name is refused because the checks after the loop read an empty
            // options.play as no demo given.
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
            // Kept as text, unchecked here. Given twice, the option adds a second entry, where a
            // second --record replaces the first.
            options.computers.push_back(value);
            ++i;
        } else if (arg == "--play-newest") {
            options.playNewest = true;
        } else if (arg == "--controls") {
            options.controls = true;
        } else if (arg == "--host") {
            options.host = true;
            unsigned long long port = 0;
            // The port is optional: in "--host --seed 5" the next word starts with a dash, so it
            // is left for the loop and the port keeps its default. Any other word must be a valid
            // port.
            if (value != nullptr && value[0] != '-') {
                if (!wholeNumber(value, 1, 65535, port)) {
                    why = "--host wants a port, 1 to 65535";
                    return false;
                }
                options.port = static_cast<uint16_t>(port);
                ++i;
            }
        } else if (arg == "--join") {
            if (value == nullptr || *value == '\0') {
                why = "--join wants HOST or HOST:PORT";
                return false;
            }
            std::string where = value;
            // The last colon splits host from port: box:7000 gives box and 7000. With no colon,
            // npos makes substr take the whole text and the port keeps its default. A colon with
            // nothing after it is refused as a bad port.
            const size_t colon = where.rfind(':');
            options.joinHost = where.substr(0, colon);
            if (colon != std::string::npos) {
                unsigned long long port = 0;
                if (!wholeNumber(where.c_str() + colon + 1, 1, 65535, port)) {
                    why = "--join " + where + ": the port is 1 to 65535";
                    return false;
                }
                options.port = static_cast<uint16_t>(port);
            }
            // Catches a text such as :7000, whose port is good but whose host is empty.
            if (options.joinHost.empty()) {
                why = "--join wants HOST or HOST:PORT";
                return false;
            }
            options.join = true;
            ++i;
        } else if (arg == "--seed") {
            unsigned long long seed = 0;
            if (!wholeNumber(value, 0, UINT32_MAX, seed)) {
                why = "--seed wants a number, 0 to 4294967295";
                return false;
            }
            options.seed = static_cast<uint32_t>(seed);
            // Tells --seed 0 from no seed at all, which the number alone cannot.
            options.seedGiven = true;
            ++i;
        } else if (arg == "--delay") {
            unsigned long long delay = 0;
            if (!wholeNumber(value, 0, 8, delay)) {
                why = "--delay wants 0 to 8 slots";
                return false;
            }
            options.delay = static_cast<uint32_t>(delay);
            options.delayGiven = true;
            ++i;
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
    // Both options write the same options.port, so this check also keeps one side's port from
    // standing in for the other's.
    if (options.host && options.join) {
        why = "--host and --join: one side at a time";
        return false;
    }
    if ((options.host || options.join) && (!options.play.empty() || options.playNewest)) {
        why = "an online game is played, not watched: --play goes alone";
        return false;
    }
    if ((options.host || options.join) && !options.computers.empty()) {
        why = "an online game is two players' own: --computer goes without --host and --join";
        return false;
    }
    if ((options.host || options.join) && options.controls) {
        why = "the other player plays on while the controls screen is up: --controls goes "
              "without --host and --join";
        return false;
    }
    if (options.seedGiven && (!options.play.empty() || options.playNewest)) {
        why = "a demo watched plays on its own seed: --seed goes with playing, not with --play";
        return false;
    }
    if (options.seedGiven && options.join) {
        why = "an online game plays on the host's seed: --seed goes with --host, not with --join";
        return false;
    }
    // Goes by the flag, not the value, so --delay 0 without an online game is refused too.
    if (options.delayGiven && !options.host && !options.join) {
        why = "--delay goes with --host or --join";
        return false;
    }
    return true;
}

}  // namespace plat::sdl
