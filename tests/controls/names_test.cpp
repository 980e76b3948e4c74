// A pad's inputs said in words (controls/names.h): every input has its own,
// and the words are for people only: the settings and scripts keep SDL's.
#include "controls/names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using controls::findPadInput;
using controls::padInputName;
using controls::padInputWords;

TEST(PadWords, EachInputInTheWordsAPlayerSaysIt) {
    struct Said {
        const char* name;
        const char* words;
    };
    const Said inputs[] = {
        {"a", "A button"},
        {"b", "B button"},
        {"x", "X button"},
        {"y", "Y button"},
        {"back", "back button"},
        {"guide", "guide button"},
        {"start", "start button"},
        {"leftstick", "left stick press"},
        {"rightstick", "right stick press"},
        {"leftshoulder", "left shoulder"},
        {"rightshoulder", "right shoulder"},
        {"dpup", "d-pad up"},
        {"dpdown", "d-pad down"},
        {"dpleft", "d-pad left"},
        {"dpright", "d-pad right"},
        {"leftx-", "left stick left"},
        {"leftx+", "left stick right"},
        {"lefty-", "left stick up"},
        {"lefty+", "left stick down"},
        {"rightx-", "right stick left"},
        {"rightx+", "right stick right"},
        {"righty-", "right stick up"},
        {"righty+", "right stick down"},
        {"lefttrigger", "left trigger"},
        {"righttrigger", "right trigger"},
    };
    ASSERT_EQ(std::size(inputs), size_t{controls::PAD_INPUT_COUNT}) << "every input is in the table";
    std::set<std::string> seen;
    for (const Said& said : inputs) {
        const int input = findPadInput(said.name);
        ASSERT_NE(input, controls::NO_PAD_INPUT) << said.name;
        EXPECT_STREQ(padInputWords(input), said.words) << said.name;
        EXPECT_TRUE(seen.insert(said.words).second) << said.words << " said of two inputs";
        // Display only: the settings' name stays SDL's, and the words name no input.
        EXPECT_STREQ(padInputName(input), said.name);
        EXPECT_EQ(findPadInput(said.words), controls::NO_PAD_INPUT) << said.words;
    }
    // The way a stick is pushed, as the axes give it: up is the negative way.
    EXPECT_STREQ(padInputWords(controls::padAxisInput(controls::findPadAxis("lefty"), false)),
                 "left stick up");
    EXPECT_STREQ(padInputWords(controls::padAxisInput(controls::findPadAxis("righttrigger"), true)),
                 "right trigger");
    for (int outside : {controls::NO_PAD_INPUT, controls::PAD_INPUT_COUNT})
        EXPECT_STREQ(padInputWords(outside), "") << outside;
}

}  // namespace
