/*
 * Puts the option's name in front of what the seat and address parsers say when they refuse a
 * value, and defines the version line and the rules that command lines share.
 */
#include "options/shared.h"

#include "online/enet_link.h"
#include "script/demo.h"
#include "script/script.h"

namespace options {

bool takeSeat(const std::string& text, std::vector<computer::Seat>& seats, std::string& why) {
    if (computer::addSeat(text, seats, why)) return true;
    why = "--computer '" + script::printable(text) + "': " + why;
    return false;
}

// On failure `why` comes back from the parser and is kept behind the prefix.
bool takeAddress(const std::string& text, std::string& host, uint16_t& port, std::string& why) {
    if (online::parseAddress(text, host, port, why)) return true;
    why = "--join " + why;
    return false;
}

std::string versionLine(const char* program) {
    return std::string(program) + " " + script::buildVersion() + "\n";
}

const Rule ONE_SIDE = {Rule::apart, {"--host"}, {"--join"}, "--host and --join: one side at a time"};
const Rule DELAY_ONLINE = {Rule::needs, {"--delay"}, {"--host", "--join"},
                           "--delay goes with --host or --join"};
// With this rule "--seed 5 --join HOST" is refused, while "--seed 5 --host 7000" passes.
const Rule SEED_OF_THE_HOST = {
    Rule::apart, {"--seed"}, {"--join"},
    "an online game plays on the host's seed: --seed goes with --host, not with --join"};
const Rule COMPUTER_OFFLINE = {
    Rule::apart, {"--host", "--join"}, {"--computer"},
    "an online game is two players' own: --computer goes without --host and --join"};

}  // namespace options
