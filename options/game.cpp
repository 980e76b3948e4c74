/*
 * Turns the game's arguments into GameOptions by handing a table of rows and a list of rules to
 * readCommandLine. The rows are applied one by one as the words come, so on failure the options
 * may be partly filled; the rules are looked at only after the last word.
 */
#include "options/game.h"

#include "options/command_line.h"
#include "options/shared.h"

namespace options {
namespace {

using G = GameOptions;

// A row's final `true` stops the reading there, rules included. "--host 5000" sets host and port,
// a bare "--host" only host, and the upper limit of 65535 keeps the port within its 16 bits.
constexpr Option<G> GAME_OPTIONS[] = {
    HELP<G>,
    {"-h", Takes::nothing, "", 0, 0, put<&G::help>, true},
    VERSION<G>,
    {"--no-record", Takes::nothing, "", 0, 0, put<&G::noRecord>},
    RECORD<G>,
    {"--play", Takes::name, "a file", 0, 0, put<&G::play>},
    {"--play-newest", Takes::nothing, "", 0, 0, put<&G::playNewest>},
    SEED<G>,
    COMPUTER<G>,
    {"--controls", Takes::nothing, "", 0, 0, put<&G::controls>},
    {"--no-menu", Takes::nothing, "", 0, 0, put<&G::noMenu>},
    {"--host", Takes::maybeNumber, PORT_WANTS, 1, 65535, put<&G::host, &G::port>},
    JOIN<G>,
    DELAY<G>,
};

}  // namespace

bool parseGameOptions(int argc, const char* const* argv, GameOptions& options, std::string& why) {
    const std::vector<std::string> watching = {"--play", "--play-newest"};
    const std::vector<std::string> online = {"--host", "--join"};
    // Rules find options by the exact name in the table, so a row renamed there must be renamed
    // here or its rule no longer applies. Order decides the message: "--play a --record b
    // --no-record" breaks two rules and reports the first, about --record and --no-record.
    static const std::vector<Rule> rules = {
        {Rule::apart, {"--record"}, {"--no-record"}, "--record and --no-record say opposite things"},
        {Rule::apart, {"--play"}, {"--play-newest"}, "--play and --play-newest: one demo at a time"},
        {Rule::apart, watching, {"--computer"},
         "a demo plays its own keys: --computer goes with playing, not with --play"},
        {Rule::apart, watching, {"--controls"},
         "a demo watched plays its own keys: --controls goes with playing, not with --play"},
        {Rule::apart, watching, {"--record"},
         "a demo watched is not recorded again: --record goes with playing, not with --play"},
        ONE_SIDE,
        {Rule::apart, online, watching, "an online game is played, not watched: --play goes alone"},
        COMPUTER_OFFLINE,
        {Rule::apart, online, {"--controls"},
         "the other player plays on while the controls screen is up: --controls goes "
         "without --host and --join"},
        {Rule::apart, {"--seed"}, watching,
         "a demo watched plays on its own seed: --seed goes with playing, not with --play"},
        SEED_OF_THE_HOST,
        DELAY_ONLINE,
    };
    return readCommandLine(GAME_OPTIONS, rules, argc, argv, options, why);
}

std::vector<std::string> gameOptionNames() { return namesOf(GAME_OPTIONS); }

}  // namespace options
