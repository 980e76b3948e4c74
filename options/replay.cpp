/*
 * Turns the replay tool's argv into a ReplayOptions by handing one table of options and one list
 * of rules to readCommandLine. A row pairs an option with the kind and range of its value and with
 * the function that stores it. Rows and rules shared with the game come from options/shared.h; the
 * two take functions here handle values that need a lookup or a parser of their own. The same
 * table also gives replayOptionNames its list, so the names cannot drift from what is parsed.
 */
#include "options/replay.h"

#include <string_view>

#include "options/command_line.h"
#include "options/shared.h"

namespace options {
namespace {

using R = ReplayOptions;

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

// Appends a pointer to member, not a value, so whoever holds a plat::Faults can set the flag
// later. "sound" appends &Faults::soundDevice; the same name given twice is appended twice. The
// match is exact, case included.
bool takeFault(R& into, const Value& value, std::string& why) {
    for (const NamedFault& fault : FAULT_NAMES) {
        if (value.text == fault.name) {
            into.faults.push_back(fault.flag);
            return true;
        }
    }
    why = "unknown fault '" + script::printable(value.text) + "'";
    return false;
}

// hasFramesAt is set before the parse, so it is true even when the list is refused. On failure
// `why` already holds the parser's reason, which is wrapped into the longer message.
bool takeFramesAt(R& into, const Value& value, std::string& why) {
    into.hasFramesAt = true;
    if (script::parseSlotList(value.text, into.framesAt, why)) return true;
    why = "--frames-at '" + script::printable(value.text) + "': " + why +
          "; it wants a list like 5,10,20-30, without spaces";
    return false;
}

constexpr const char* FRAMES_AT_WANTS = "a list like 5,10,20-30";

// --slots and --ticks write the same two fields. --host and --join both write port, which is why
// ONE_SIDE must keep them apart.
constexpr Option<R> REPLAY_OPTIONS[] = {
    HELP<R>,
    VERSION<R>,
    SEED<R>,
    {"--slots", Takes::number, "a number", 0, UINT64_MAX, put<&R::slots, &R::hasSlots>},
    {"--ticks", Takes::number, "a number", 0, UINT64_MAX, put<&R::slots, &R::hasSlots>},
    {"--input", Takes::word, "a file", 0, 0, put<&R::input, &R::hasInput>},
    {"--state", Takes::nothing, "", 0, 0, put<&R::state>},
    {"--hash", Takes::nothing, "", 0, 0, put<&R::hash>},
    {"--frames", Takes::name, "a folder", 0, 0, put<&R::framesDir>},
    {"--frames-at", Takes::word, FRAMES_AT_WANTS, 0, 0, takeFramesAt},
    {"--audio", Takes::name, "a file", 0, 0, put<&R::audioFile>},
    {"--no-sound", Takes::nothing, "", 0, 0, put<&R::noSound>},
    {"--fault", Takes::word, "a name", 0, 0, takeFault},
    {"--config", Takes::name, "a settings file", 0, 0, put<&R::config, &R::hasConfig>},
    RECORD<R>,
    COMPUTER<R>,
    {"--sync-test", Takes::number, "1 to 8 slots", 1, online::MAX_PREDICTED,
     put<&R::syncDepth, &R::hasSyncTest>},
    {"--host", Takes::number, PORT_WANTS, 1, 65535, put<&R::host, &R::port>},
    JOIN<R>,
    DELAY<R>,
};

}  // namespace

bool parseReplayOptions(int argc, const char* const* argv, ReplayOptions& options, std::string& why) {
    const std::vector<std::string> online = {"--host", "--join"};
    const std::vector<std::string> notAlone = {"--sync-test", "--host", "--join"};
    // Built on the first call, not at start-up: the shared rules copied in here are globals of
    // another source file, which might not be constructed yet if this list were a global too.
    static const std::vector<Rule> rules = {
        ONE_SIDE,
        {Rule::apart, {"--sync-test"}, online, "--sync-test plays alone: not with --host or --join"},
        SEED_OF_THE_HOST,
        DELAY_ONLINE,
        {Rule::apart, notAlone, {"--frames", "--audio", "--fault"},
         "--frames, --audio and --fault are not for online play"},
        COMPUTER_OFFLINE,
        {Rule::apart, {"--sync-test"}, {"--computer"},
         "--computer is not for the sync test: it plays the script's keys"},
        {Rule::apart, {"--sync-test"}, {"--state", "--hash", "--record"},
         "--sync-test writes nothing: it compares"},
        {Rule::needs, {"--frames-at"}, {"--frames"},
         "--frames-at wants --frames: it says which slots of it to write"},
    };
    return readCommandLine(REPLAY_OPTIONS, rules, argc, argv, options, why);
}

std::vector<std::string> replayOptionNames() { return namesOf(REPLAY_OPTIONS); }

}  // namespace options
