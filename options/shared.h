// What the game's and the replay tool's command lines have in common: the
// rows of the options both take and the rules both keep, written once so
// that the two read them alike and refuse them in the same words. A
// program's options name their fields alike for it: help, version, seed
// and hasSeed, delay and hasDelay, record and hasRecord, computers, host,
// join, joinHost and port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "computer/computer.h"
#include "online/protocol.h"
#include "online/session.h"
#include "options/command_line.h"

namespace options {

static_assert(online::MAX_DELAY == 8 && online::MAX_PREDICTED == 8,
              "the messages below say 8 slots");

// A --computer value, PLAYER[:LEVEL], added to the seats; false saying why.
bool takeSeat(const std::string& text, std::vector<computer::Seat>& seats, std::string& why);
// A --join value, HOST or HOST:PORT (the default port when none is given).
bool takeAddress(const std::string& text, std::string& host, uint16_t& port, std::string& why);

template <class Into>
bool takeComputer(Into& into, const Value& value, std::string& why) {
    return takeSeat(value.text, into.computers, why);
}

template <class Into>
bool takeJoin(Into& into, const Value& value, std::string& why) {
    into.join = true;
    return takeAddress(value.text, into.joinHost, into.port, why);
}

template <class Into>
constexpr Option<Into> SEED = {"--seed", Takes::number, "a number, 0 to 4294967295", 0, UINT32_MAX,
                               put<&Into::seed, &Into::hasSeed>};
template <class Into>
constexpr Option<Into> DELAY = {"--delay", Takes::number, "0 to 8 slots", 0, online::MAX_DELAY,
                                put<&Into::delay, &Into::hasDelay>};
template <class Into>
constexpr Option<Into> RECORD = {"--record", Takes::name, "a file", 0, 0,
                                 put<&Into::record, &Into::hasRecord>};
template <class Into>
constexpr Option<Into> COMPUTER = {"--computer", Takes::name, "PLAYER[:LEVEL], such as 2 or 1:3", 0,
                                   0, takeComputer<Into>};
template <class Into>
constexpr Option<Into> JOIN = {"--join", Takes::name, "HOST or HOST:PORT", 0, 0, takeJoin<Into>};
template <class Into>
constexpr Option<Into> HELP = {"--help", Takes::nothing, "", 0, 0, put<&Into::help>, true};
template <class Into>
constexpr Option<Into> VERSION = {"--version", Takes::nothing, "", 0, 0, put<&Into::version>, true};

// What --version prints: "PROGRAM VERSION\n", the version a demo's header
// gives (script::buildVersion).
std::string versionLine(const char* program);

// The option names of a program's table, in its order.
template <class Into, size_t N>
std::vector<std::string> namesOf(const Option<Into> (&table)[N]) {
    std::vector<std::string> names;
    for (const Option<Into>& row : table) names.push_back(row.name);
    return names;
}

// The port a host listens on: said the same whether it is optional (the
// game's) or not (the replay tool's).
constexpr const char* PORT_WANTS = "a port, 1 to 65535";

extern const Rule ONE_SIDE;          // --host and --join
extern const Rule DELAY_ONLINE;      // --delay without either
extern const Rule SEED_OF_THE_HOST;  // --seed with --join
extern const Rule COMPUTER_OFFLINE;  // --computer with either

}  // namespace options
