// A program's command line, read against a table of its options: each
// option's name, the word that follows it and that word's range, and rules
// of which options go together. The game (options/game.h) and the replay
// tool (options/replay.h) read theirs through it, so that a fault both can
// make gets the same message from both.
//
// Every message names the option as it was given: "--delay wants 0 to 8
// slots" for a missing or wrong word, "unknown option '--bogus'" for a word
// that is no option, or the rule's own words for options that do not go
// together. What came from outside is shown escaped (script::printable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace options {

// What follows an option's name.
enum class Takes {
    nothing,      // a switch: --state
    word,         // the next word, whatever it is ("" and "-" too): --input FILE
    name,         // the next word, which may not be empty: --record FILE
    number,       // decimal digits from `low` to `high`: --seed N
    maybeNumber,  // a number when a next word is there and is no option: --host [PORT]
};

// The word after an option, as read.
struct Value {
    bool given = false;  // false for a switch, and for a maybeNumber left out
    std::string text;
    uint64_t number = 0;
};

// One row of a program's table. `take` puts the value into the program's
// options; it may refuse it, saying why (a --computer player given twice).
template <class Into>
struct Option {
    const char* name;
    Takes takes;
    // The end of the message for a word that is missing or out of range:
    // "--seed wants " + wants.
    const char* wants;
    uint64_t low, high;  // a number's range, both included
    bool (*take)(Into& into, const Value& value, std::string& why);
    bool ends = false;  // nothing after it is read: --help
};

// Which options go together. `apart`: none of `these` with any of `those`.
// `needs`: any of `these` wants one of `those` beside it.
struct Rule {
    enum Kind { apart, needs } kind;
    std::vector<std::string> these, those;
    std::string why;
};

// Reads the word after argv[at] as `takes` has it, moving `at` past it;
// false with the message when it is missing or wrong.
bool readValue(const char* name, Takes takes, const char* wants, uint64_t low, uint64_t high,
               int argc, const char* const* argv, int& at, Value& value, std::string& why);

// False with the first rule's message that the options given (their names,
// in order) break.
bool keepsRules(const std::vector<Rule>& rules, const std::vector<std::string>& given,
                std::string& why);

// "unknown option 'WORD'", the word shown escaped.
std::string unknownOption(const char* word);

// Reads argv[1] onwards into `into` (set to its defaults first), then
// checks the rules. False with what was wrong in `why`. An option that
// ends the line leaves the rest unread and the rules unchecked.
template <class Into, size_t N>
bool readCommandLine(const Option<Into> (&table)[N], const std::vector<Rule>& rules, int argc,
                     const char* const* argv, Into& into, std::string& why) {
    into = Into{};
    std::vector<std::string> given;
    for (int at = 1; at < argc; ++at) {
        const Option<Into>* option = nullptr;
        for (const Option<Into>& row : table)
            if (std::string(argv[at]) == row.name) option = &row;
        if (option == nullptr) {
            why = unknownOption(argv[at]);
            return false;
        }
        Value value;
        if (!readValue(option->name, option->takes, option->wants, option->low, option->high, argc,
                       argv, at, value, why) ||
            !option->take(into, value, why))
            return false;
        if (option->ends) return true;
        given.push_back(option->name);
    }
    return keepsRules(rules, given, why);
}

// The take of a row that only sets fields: each member given is set from
// the value, a flag to true, text to the word, a number to the number read
// (a maybeNumber left out leaves it as it is).
template <class T>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Class = C;
};

template <class C, class T>
void setMember(C& into, T C::*member, const Value& value) {
    if constexpr (std::is_same_v<T, bool>)
        into.*member = true;
    else if constexpr (std::is_same_v<T, std::string>)
        into.*member = value.text;
    else if (value.given)
        into.*member = static_cast<T>(value.number);
}

template <auto First, auto... Rest>
bool put(typename MemberOf<decltype(First)>::Class& into, const Value& value, std::string&) {
    setMember(into, First, value);
    (setMember(into, Rest, value), ...);
    return true;
}

}  // namespace options
