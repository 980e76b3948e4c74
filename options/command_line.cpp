/*
 * Judges each option's word as the line is read, then the options as a set, since a rule may join
 * them in either order. readValue leaves `at` on the last word used, so the caller's loop steps to
 * the next option.
 */
#include "options/command_line.h"

#include <algorithm>

#include "script/script.h"

namespace options {
namespace {

bool givenAny(const std::vector<std::string>& given, const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return std::find(given.begin(), given.end(), name) != given.end();
    });
}

}  // namespace

bool readValue(const char* name, Takes takes, const char* wants, uint64_t low, uint64_t high,
               int argc, const char* const* argv, int& at, Value& value, std::string& why) {
    if (takes == Takes::nothing) return true;
    const char* word = at + 1 < argc ? argv[at + 1] : nullptr;
    // With "--host --delay 3" value.given stays false and `at` stays put, so the port keeps its
    // default and --delay is read next.
    if (takes == Takes::maybeNumber && (word == nullptr || word[0] == '-')) return true;
    const bool number = takes == Takes::number || takes == Takes::maybeNumber;
    // The null test comes first because the others read the word; "--host 0" parses but falls
    // below `low`.
    if (word == nullptr || (takes == Takes::name && *word == '\0') ||
        (number && !(script::parseDecimal(word, high, value.number) && value.number >= low))) {
        why = std::string(name) + " wants " + wants;
        return false;
    }
    value.given = true;
    value.text = word;
    ++at;
    return true;
}

bool keepsRules(const std::vector<Rule>& rules, const std::vector<std::string>& given,
                std::string& why) {
    for (const Rule& rule : rules) {
        const bool these = givenAny(given, rule.these);
        const bool those = givenAny(given, rule.those);
        // A rule with none of its `these` given holds, whichever its kind.
        if (these && (rule.kind == Rule::apart ? those : !those)) {
            why = rule.why;
            return false;
        }
    }
    return true;
}

std::string unknownOption(const char* word) {
    return "unknown option '" + script::printable(word) + "'";
}

}  // namespace options
