// The replay tool's pieces on their own: the script reader, the slot list,
// how bad input is shown, and the WAV writer with its limit brought down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "replay_child.h"
#include "tools/replay/output.h"
#include "script/script.h"

namespace {

using script::Event;

TEST(ReplayScript, AScriptFedInPiecesReadsAsTheWholeOfIt) {
    const std::string script =
        "# drive\n0 down SPACE\n\n1 up SPACE  # let go\r\n2 down 0x41\n2 deactivate\n7 close";
    script::EventList whole;
    std::string error;
    ASSERT_TRUE(script::parseScript(script, whole, error)) << error;
    ASSERT_EQ(whole.size(), 5u);
    EXPECT_EQ(whole[4].slot, 7u);  // the last line needs no newline
    for (size_t piece : {size_t{1}, size_t{3}, size_t{8}}) {
        script::EventList events;
        script::ScriptParser parser(events);
        for (size_t at = 0; at < script.size(); at += piece)
            ASSERT_TRUE(parser.feed(script.data() + at, std::min(piece, script.size() - at), error));
        ASSERT_TRUE(parser.finish(error)) << error;
        ASSERT_EQ(events.size(), whole.size()) << piece;
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].slot, whole[i].slot);
            EXPECT_EQ(events[i].kind, whole[i].kind);
            EXPECT_EQ(events[i].key, whole[i].key);
        }
    }
}

TEST(ReplayScript, ALineAndTheWholeScriptAreHeldToTheirLimits) {
    struct Case {
        std::string text;
        const char* error;  // "" when it is read
    };
    const std::string longest = "0 up G #" + std::string(script::SCRIPT_LINE_LIMIT - 8, '.');
    const Case cases[] = {
        {longest + "\n1 close\n", ""},
        {longest, ""},
        {"1 close\n" + longest + ".\n", "line 2: longer than 4096 bytes"},
        {"1 close\n" + longest + ".", "line 2: longer than 4096 bytes"},
    };
    for (const Case& c : cases) {
        script::EventList events;
        std::string error;
        EXPECT_EQ(script::parseScript(c.text, events, error), *c.error == 0) << c.error;
        EXPECT_EQ(error, c.error);
    }
    // Exactly the size limit is read; a byte more is refused at its line.
    const std::string line = "#" + std::string(4094, '-') + "\n";
    ASSERT_EQ(script::SCRIPT_SIZE_LIMIT % line.size(), 0u);
    script::EventList events;
    script::ScriptParser parser(events);
    std::string error;
    for (uint64_t i = 0; i < script::SCRIPT_SIZE_LIMIT / line.size(); ++i)
        ASSERT_TRUE(parser.feed(line.data(), line.size(), error)) << error;
    EXPECT_TRUE(parser.finish(error));
    EXPECT_FALSE(parser.feed("1", 1, error));
    EXPECT_EQ(error, "line 16385: the script passes 64 MiB");
}

TEST(ReplayScript, ASlotListHasOneSyntaxWithoutSpaces) {
    struct Case {
        const char* text;
        std::vector<script::SlotRange> ranges;  // empty when refused
    };
    const Case cases[] = {
        {"5", {{5, 5}}},
        {"5,10,20-30", {{5, 5}, {10, 10}, {20, 30}}},
        {"0-0,7", {{0, 0}, {7, 7}}},
        {"5, 10", {}}, {"5 ,10", {}}, {" 5", {}}, {"5 ", {}}, {"1 - 3", {}},
        {"5,", {}},    {",5", {}},    {"5,,6", {}}, {"", {}},  {"1-2-3", {}},
        {"9-3", {}},   {"-3", {}},    {"3-", {}},   {"x", {}},
    };
    for (const Case& c : cases) {
        std::vector<script::SlotRange> ranges;
        std::string error;
        const bool parsed = script::parseSlotList(c.text, ranges, error);
        EXPECT_EQ(parsed, !c.ranges.empty()) << "'" << c.text << "'";
        EXPECT_EQ(error.empty(), parsed) << c.text;
        ASSERT_EQ(ranges.size(), c.ranges.size()) << c.text;
        for (size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(ranges[i].first, c.ranges[i].first) << c.text;
            EXPECT_EQ(ranges[i].last, c.ranges[i].last) << c.text;
        }
    }
}

TEST(ReplayScript, InputIsShownWithoutControlBytesAndCutByCharacters) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::string e = "\xc3\xa9";  // é, two bytes
    std::string fortyOneE, fortyE;
    for (int i = 0; i < 41; ++i) fortyOneE += e;
    for (int i = 0; i < 40; ++i) fortyE += e;
    const Case cases[] = {
        {"plain", "plain"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1b[31m\x7f\t\n", "\\x1b[31m\\x7f\\x09\\x0a"},
        {"back\\slash", "back\\\\slash"},
        {e + "\xe2\x86\x92", e + "\xe2\x86\x92"},          // é→ are kept
        {"\xc3", "\\xc3"},                                  // a cut character
        {"\xc0\xaf", "\\xc0\\xaf"},                         // an overlong /
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                // a surrogate
        {"\xc2\x9b", "\\xc2\\x9b"},                         // a C1 control
        {std::string(40, 'k'), std::string(40, 'k')},
        {std::string(41, 'k'), std::string(40, 'k') + "…"},
        {fortyOneE, fortyE + "…"},
    };
    for (const Case& c : cases) EXPECT_EQ(script::printable(c.text), c.shown) << c.shown;
}

uint64_t le(const std::string& bytes, size_t at, int size) {
    uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// The format chunk's body both forms share.
void expectFormat(const std::string& bytes, size_t at) {
    EXPECT_EQ(bytes.substr(at, 4), "fmt ");
    EXPECT_EQ(le(bytes, at + 4, 4), 16u);
    EXPECT_EQ(le(bytes, at + 8, 2), 1u);        // PCM
    EXPECT_EQ(le(bytes, at + 10, 2), 2u);       // stereo
    EXPECT_EQ(le(bytes, at + 12, 4), 44100u);
    EXPECT_EQ(le(bytes, at + 16, 4), 176400u);  // bytes a second
    EXPECT_EQ(le(bytes, at + 20, 2), 4u);
    EXPECT_EQ(le(bytes, at + 22, 2), 16u);
}

using ReplayWav = replay_child::Scratch;

TEST_F(ReplayWav, DataPastWhatARiffHeaderCountsMakesAnRf64File) {
    // The limit brought down to 2.5 MiB stands for the 4 GiB of a real
    // header; the data moved to make room for ds64 spans several pieces.
    constexpr uint64_t LIMIT = (uint64_t{5} << 19) + 12;
    const size_t perSlot = 1323;  // stereo samples, as a tool's slot mixes them
    struct Case {
        const char* name;
        uint64_t dataBytes;
        bool rf64;
    };
    const Case cases[] = {
        {"under", LIMIT - 4 * perSlot, false},
        {"at", LIMIT, false},
        {"over", LIMIT + 4, true},
        {"far over", 3 * LIMIT, true},
    };
    for (const Case& c : cases) {
        const std::string path = (root / c.name).string() + ".wav";
        replay::WavWriter wav(LIMIT);
        ASSERT_TRUE(wav.create(path)) << wav.message();
        std::vector<int16_t> samples(c.dataBytes / 2);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7919);
        for (size_t at = 0; at < samples.size(); at += perSlot)
            ASSERT_TRUE(wav.write(samples.data() + at, std::min(perSlot, samples.size() - at)));
        EXPECT_FALSE(std::filesystem::exists(path)) << "before its end";
        ASSERT_TRUE(wav.finish()) << wav.message();
        EXPECT_EQ(replay_child::filesIn(root).size(), static_cast<size_t>(&c - cases + 1));

        const std::string bytes = replay_child::readAll(path);
        const size_t header = c.rf64 ? 80 : 44;
        ASSERT_EQ(bytes.size(), header + c.dataBytes) << c.name;
        if (c.rf64) {
            EXPECT_EQ(bytes.substr(0, 4), "RF64");
            EXPECT_EQ(le(bytes, 4, 4), 0xFFFFFFFFu);
            EXPECT_EQ(bytes.substr(8, 8), "WAVEds64");
            EXPECT_EQ(le(bytes, 16, 4), 28u);
            EXPECT_EQ(le(bytes, 20, 8), bytes.size() - 8);  // RIFF size
            EXPECT_EQ(le(bytes, 28, 8), c.dataBytes);       // data size
            EXPECT_EQ(le(bytes, 36, 8), c.dataBytes / 4);   // sample frames
            EXPECT_EQ(le(bytes, 44, 4), 0u);                // no table
            expectFormat(bytes, 48);
            EXPECT_EQ(bytes.substr(72, 4), "data");
            EXPECT_EQ(le(bytes, 76, 4), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(bytes.substr(0, 4), "RIFF");
            EXPECT_EQ(le(bytes, 4, 4), 36 + c.dataBytes);
            EXPECT_EQ(bytes.substr(8, 4), "WAVE");
            expectFormat(bytes, 12);
            EXPECT_EQ(bytes.substr(36, 4), "data");
            EXPECT_EQ(le(bytes, 40, 4), c.dataBytes);
        }
        std::string data(c.dataBytes, '\0');
        for (size_t i = 0; i < samples.size(); ++i) {
            data[2 * i] = static_cast<char>(samples[i] & 0xFF);
            data[2 * i + 1] = static_cast<char>((samples[i] >> 8) & 0xFF);
        }
        EXPECT_TRUE(bytes.compare(header, std::string::npos, data) == 0) << c.name;
    }
}

TEST_F(ReplayWav, AnAbandonedFileLeavesNothing) {
    const std::string path = (root / "run.wav").string();
    {
        replay::WavWriter wav;
        ASSERT_TRUE(wav.create(path));
        const int16_t samples[4] = {1, 2, 3, 4};
        ASSERT_TRUE(wav.write(samples, 4));
        EXPECT_EQ(replay_child::filesIn(root), (std::vector<std::string>{"run.wav.part"}));
        wav.abandon();
        EXPECT_EQ(replay_child::filesIn(root), std::vector<std::string>{});
        ASSERT_TRUE(wav.create(path));
    }  // nor does one never finished
    EXPECT_EQ(replay_child::filesIn(root), std::vector<std::string>{});
}

}  // namespace
