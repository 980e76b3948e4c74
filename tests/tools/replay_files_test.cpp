// The replay tool's pieces on their own: the script reader, the slot list,
// how bad input is shown, and the WAV writer with its limit brought down.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "replay_child.h"
#include "tools/replay/output.h"
#include "script/demo.h"
#include "script/script.h"

namespace {

using script::Event;

// The parser has to keep an unfinished line from one feed() to the next. The text is parsed whole
// first and then in small pieces, and both lists must agree.
TEST(ReplayScript, AScriptFedInPiecesReadsAsTheWholeOfIt) {
    // Holds the forms that a cut could upset: a comment line, an empty line, a comment after an
    // event, a CR LF ending, a hex key and a last line without a newline.
    const std::string script =
        "# drive\n0 down SPACE\n\n1 up SPACE  # let go\r\n2 down 0x41\n2 deactivate\n7 close";
    script::EventList whole;
    std::string error;
    ASSERT_TRUE(script::parseScript(script, whole, error)) << error;
    ASSERT_EQ(whole.size(), 5u);
    EXPECT_EQ(whole[4].slot, 7u);  // the last line needs no newline
    // Pieces of one byte cut at every possible place, even between CR and LF; 3 and 8 bytes give
    // pieces that may hold parts of two lines.
    for (size_t piece : {size_t{1}, size_t{3}, size_t{8}}) {
        script::EventList events;
        script::ScriptParser parser(events);
        for (size_t at = 0; at < script.size(); at += piece)
            ASSERT_TRUE(parser.feed(script.data() + at, std::min(piece, script.size() - at), error));
        // The last line has no newline, so its event is complete only once finish() says that
        // nothing more will come.
        ASSERT_TRUE(parser.finish(error)) << error;
        // An ASSERT, because the loop below indexes both lists by the same number.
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
    // "0 up G #" is 8 characters, so the dots fill the line to exactly the limit of 4096 bytes.
    const std::string longest = "0 up G #" + std::string(script::SCRIPT_LINE_LIMIT - 8, '.');
    // The newline does not count towards the limit: the 4096-byte line is read with or without it.
    // One more dot makes 4097 bytes and is refused both in mid-text and at the end of the script.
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
    // The line is 1 + 4094 + 1 = 4096 bytes, newline included. With no remainder, whole lines add
    // up to exactly the size limit; they are comments, so no events pile up.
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

// The lines reach the ends of each range: keys 0x00 and 0xFF, pads 0 and 15, axis values -32768
// and 32767, hashes of all zeros and all ones, and the last slot allowed, 5759999. A field stored
// too narrowly would come back changed.
TEST(ReplayScript, EveryEventIsHeldAsItWasWrittenAndFoundByItsSlot) {
    // Each line as a demo writes it; read and written again, it is the same.
    const std::vector<std::string> lines = {
        "0 down RETURN",         "0 up 0x00",           "0 down 0xFF",
        "1 press Keypad Enter",  "1 release Keypad 8", "2 pad 15 added",
        "2 pad 0 down dpleft",   "2 pad 7 up start",    "3 pad 15 axis righttrigger 32767",
        "3 pad 1 axis lefty -32768", "3 pad 2 axis leftx 0", "4 pad 15 removed",
        "4 activate",            "9 deactivate",        "9 lose-surfaces",
        "9 check ffffffffffffffff", "9 check 0000000000000000", "5759999 close",
        "5759999 check 0123456789abcdef",
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    script::EventList events;
    std::string error;
    ASSERT_TRUE(script::parseScript(text, events, error)) << error;
    ASSERT_EQ(events.size(), lines.size());
    script::EventList copy;
    // Compares the text of each event as written with the line it was read from, and fills a
    // second list from events taken out of the first, so push_back() is tested apart from the
    // parser.
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line;
        ASSERT_TRUE(script::eventLine(events[i], line)) << lines[i];
        EXPECT_EQ(line, lines[i] + "\n");
        EXPECT_EQ(events.slot(i), events[i].slot);
        EXPECT_TRUE(copy.push_back(events[i])) << lines[i];
    }
    size_t i = 0;
    // Walks the copy by its iterator, where the loop above used the index, so both ways of access
    // must give the same events.
    for (const Event e : copy) {
        std::string line;
        script::eventLine(e, line);
        EXPECT_EQ(line, lines[i++] + "\n");
    }
    // Catches an iterator that stops too early, which the comparisons in the loop would not
    // notice.
    EXPECT_EQ(i, lines.size());
    struct Found {
        uint64_t slot;
        size_t first;  // the first event of the slot or a later one
    };
    // Slot 5 has no events, so the answer is 13, the first event of slot 9; slot 10 gives 17 in
    // the same way. Past the last slot the result is 19, the size of the list.
    for (const Found f : {Found{0, 0}, Found{1, 3}, Found{4, 11}, Found{5, 13}, Found{9, 13},
                          Found{10, 17}, Found{5759999, 17}, Found{5760000, 19}})
        EXPECT_EQ(events.firstAt(f.slot), f.first) << f.slot;
}

TEST(ReplayScript, AnEventListRefusesWhatItCannotHoldAndKeepsNothingOfIt) {
    using script::EventKind;
    struct Case {
        const char* what;
        Event event;
    };
    // The largest axis value that is held is 32767, so 32768 is the first one too big.
    Event axisTooFar{1, EventKind::PadAxis, 0, 0};
    axisTooFar.value = 32768;
    // For a pad axis the key field carries the axis number, which has to fit in 8 bits; 256 is the
    // first that does not.
    Event axisPast{1, EventKind::PadAxis, 256, 0};
    Event keyValue{1, EventKind::KeyDown, 0x41, 0};
    keyValue.value = 3;
    // Pads are numbered 0 to 15.
    Event padTooBig{1, EventKind::PadAdded, 0, 0};
    padTooBig.pad = 16;
    Event checkKey{1, EventKind::Check, 5, 7};
    // Each event breaks one rule: order, the width of a field, or a field set that its kind does
    // not use. The list has to refuse them, since it could not give them back unchanged.
    const Case cases[] = {
        {"a slot before the last", {0, EventKind::KeyDown, 0x41, 0}},
        {"a slot past 32 bits", {uint64_t{1} << 32, EventKind::KeyDown, 0x41, 0}},
        {"a key past 24 bits", {1, EventKind::KeyDown, 1u << 24, 0}},
        {"a hash on a key", {1, EventKind::KeyUp, 0x41, 9}},
        {"a value on a key", keyValue},
        {"an axis past 8 bits", axisPast},
        {"an axis value past 16", axisTooFar},
        {"pad 16", padTooBig},
        {"a key on a check", checkKey},
    };
    script::EventList events;
    // The first event stands at slot 1 so that the case with slot 0 goes backwards.
    ASSERT_TRUE(events.push_back({1, EventKind::Close, 0, 0}));
    for (const Case& c : cases) {
        EXPECT_FALSE(events.push_back(c.event)) << c.what;
        // The size must stay at 1, or a refused event would have left a trace.
        EXPECT_EQ(events.size(), 1u) << c.what;
    }
    // Has the same slot as the event before it, which is allowed: slots may repeat but not go
    // down. That its hash reads back as 7 shows that the refused hash 9 was not left behind.
    const Event last{1, EventKind::Check, 0, 7};
    EXPECT_TRUE(events.push_back(last));
    EXPECT_EQ(events[1].hash, 7u);
}

// The limit applies in two ways. Slots count from 0, so 5759999 is the last one allowed and
// 5760000 is refused, while a header's ticks are a number of slots and may be 5760000 itself.
TEST(ReplayScript, SlotsAndADemosTicksAreHeldTo24Hours) {
    const std::string header = "# grindlor demo 1\n# seed 1\n# ticks 100\n# version v\n";
    struct Case {
        std::string text;
        const char* error;  // "" when it is read
    };
    // The number of 23 digits does not fit in 64 bits. It must be refused with its own digits in
    // the message, not wrapped round to a small slot that would be accepted.
    const Case cases[] = {
        {"5759999 down R\n", ""},
        {"5760000 down R\n", "line 1: slot 5760000 is past the longest run, 5760000 slots (24 hours)"},
        {"18446744073709551615 down R\n",
         "line 1: slot 18446744073709551615 is past the longest run, 5760000 slots (24 hours)"},
        {"0 up R\n99999999999999999999999 down R\n",
         "line 2: slot 99999999999999999999999 is past the longest run, 5760000 slots (24 hours)"},
        {"# grindlor demo 1\n# seed 1\n# ticks 5760000\n# version v\n5759999 check 0000000000000000\n", ""},
        {"# grindlor demo 1\n# seed 1\n# ticks 5760001\n# version v\n",
         "line 3: ticks 5760001: a demo holds at most 5760000 slots (24 hours)"},
        {"# grindlor demo 1\n# seed 1\n# ticks 18446744073709551615\n# version v\n",
         "line 3: ticks 18446744073709551615: a demo holds at most 5760000 slots (24 hours)"},
        {header + "99 close\n", ""},
    };
    for (const Case& c : cases) {
        script::EventList events;
        std::string error;
        EXPECT_EQ(script::parseScript(c.text, events, error), *c.error == 0) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// What a run cut short leaves past its ticks (its last check written, the
// ticks not yet brought up to it) is read, counted and not played, whatever
// it holds; lines before the end are read as ever.
TEST(ReplayScript, LinesPastADemosEndAreCountedAndNotPlayed) {
    const std::string header = "# grindlor demo 1\n# seed 1\n# ticks 100\n# version v\n";
    struct Case {
        std::string text;
        size_t events;
        uint64_t pastEnd, firstPastEnd;
        const char* warning;
    };
    // With ticks 100, slot 99 is the last one played and slot 100 is already past the end. In the
    // third case "130 what" would be an error anywhere before the end, but here it is only
    // counted. With ticks 0 the very first event line is past the end.
    const Case cases[] = {
        {header + "0 down R\n99 up R\n", 2, 0, 0, ""},
        {header + "0 down R\n100 up R\n", 1, 1, 6,
         "1 line from line 6 on, past its end at slot 100, not played (as a run cut short leaves them)"},
        {header + "63 check 0000000000000000\n127 check 0000000000000000\n127 up R\n130 what\n", 1, 3, 6,
         "3 lines from line 6 on, past its end at slot 100, not played (as a run cut short leaves them)"},
        {"# grindlor demo 1\n# seed 1\n# ticks 0\n# version v\n0 close\n", 0, 1, 5,
         "1 line from line 5 on, past its end at slot 0, not played (as a run cut short leaves them)"},
    };
    for (const Case& c : cases) {
        script::EventList events;
        script::DemoHeader read;
        std::string error;
        ASSERT_TRUE(script::parseScript(c.text, events, error, &read)) << c.text << error;
        EXPECT_EQ(events.size(), c.events) << c.text;
        EXPECT_EQ(read.linesPastEnd, c.pastEnd) << c.text;
        EXPECT_EQ(read.firstPastEnd, c.firstPastEnd) << c.text;
        // The text is empty when no line was passed over, and it says "1 line" or "3 lines" as the
        // count requires.
        EXPECT_EQ(script::pastEndWarning(read), c.warning) << c.text;
    }
}

// The mark may go only at the very start of the text. It must not hide the demo header after it,
// change the line numbers, or count as a line of its own.
TEST(ReplayScript, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        std::string text;
        const char* error;  // "" when it is read
        bool demo;
        size_t events;
    };
    // A mark alone is an empty script, and a mark followed by an empty line gives no error. For
    // the refused texts the last two fields are not compared.
    const Case cases[] = {
        {mark + "5 up R\r\n6 close", "", false, 2},
        {mark + "# grindlor demo 1\r\n# seed 1\r\n# ticks 7\r\n# version v\r\n5 up R\r\n", "", true, 1},
        {mark + "\n5 up R\n", "", false, 1},
        {mark, "", false, 0},
        {mark + "# grindlor demo 1", "line 1: cut short: a demo's last line ends with a newline", false, 0},
        // Only the first: another is a byte of the line, shown as bytes.
        {mark + mark + "5 up R\n", "line 1: bad slot '\\xef\\xbb\\xbf5'", false, 0},
        {"5 up R\n" + mark + "6 close\n", "line 2: bad slot '\\xef\\xbb\\xbf6'", false, 0},
    };
    // The larger piece is one more than the length of the text, so a single feed() takes it all
    // and the step can never be 0.
    for (const Case& c : cases) {
        // Whole, and a byte at a time, the mark split over three pieces.
        for (size_t piece : {c.text.size() + 1, size_t{1}}) {
            script::EventList events;
            script::DemoHeader header;
            script::ScriptParser parser(events, &header);
            std::string error;
            bool read = true;
            for (size_t at = 0; read && at < c.text.size(); at += piece)
                read = parser.feed(c.text.data() + at, std::min(piece, c.text.size() - at), error);
            // finish() is not called after a feed() that failed, so the error compared below is
            // the first one.
            read = read && parser.finish(error);
            EXPECT_EQ(read, *c.error == 0) << script::printable(c.text) << " " << piece;
            EXPECT_EQ(error, c.error) << piece;
            // The events and the header are compared only for a text that was read to its end.
            if (!read) continue;
            EXPECT_EQ(header.present, c.demo) << script::printable(c.text);
            EXPECT_EQ(events.size(), c.events) << script::printable(c.text);
        }
    }
}

// Opening a FIFO for reading normally blocks until something opens it for writing. openScript()
// has to give up after the time it is handed, and to refuse what is not a plain file when pipes
// are not wanted.
TEST(ReplayScript, AScriptIsOpenedWithoutWaitingOnAFifoNothingWritesTo) {
    // The process number in the name keeps test processes running at the same time out of each
    // other's directory.
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("grindlor-open-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    const std::string file = (root / "run.txt").string();
    const std::string fifo = (root / "run.fifo").string();
    { std::ofstream(file) << "5 up R\n"; }
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        bool pipes;
        const char* why;  // "" when it opens
    };
    // The second field says whether anything but a plain file is acceptable. It admits /dev/null
    // and the FIFO but never a directory. The last case waits the full 1000 ms given below, which
    // the message reports as 1 s.
    const Case cases[] = {
        {file, false, ""},
        {file, true, ""},
        {root.string(), true, "Is a directory"},
        {(root / "none").string(), true, "No such file or directory"},
        {fifo, false, "not a plain file (a FIFO)"},
        {"/dev/null", false, "not a plain file (a character device)"},
        {"/dev/null", true, ""},
        {fifo, true, "nothing wrote to it in 1 s"},
    };
    for (const Case& c : cases) {
        std::string why;
        const int fd = script::openScript(c.path, c.pipes, 1000, why);
        // A descriptor that is not negative and an empty reason have to come together.
        EXPECT_EQ(fd >= 0, *c.why == 0) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
        if (fd >= 0) ::close(fd);
    }
    // A FIFO whose writer comes while it is waited on is read whole.
    std::thread writer([&] {
        ::usleep(50'000);
        // Opening a FIFO for writing waits for a reader, so the order in which the two threads get
        // there does not matter. The stream closes at the end of the statement, which gives the
        // reader its end of input.
        std::ofstream(fifo) << "0 down G\n3 up G\n";
    });
    std::string why;
    // The 20 seconds are only an upper bound for a slow machine; the call returns once the writer
    // has come.
    const int fd = script::openScript(fifo, true, 20'000, why);
    ASSERT_GE(fd, 0) << why;
    script::EventList events;
    std::string error;
    int readErrno = 0;
    EXPECT_TRUE(script::readScript(fd, events, error, readErrno)) << error;
    EXPECT_EQ(events.size(), 2u);
    ::close(fd);
    // The thread uses the FIFO's path, so it has to end before the directory is removed.
    writer.join();
    std::filesystem::remove_all(root);
}

// The syntax is strict: no spaces, no empty items, no open or reversed ranges. A single slot is a
// range whose two ends are equal, so "5" becomes 5 to 5.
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
        // An error text is given exactly when the list is refused.
        EXPECT_EQ(error.empty(), parsed) << c.text;
        // For a refused list the expected size is 0, so the item read before the mistake, as in
        // "5,", must not be left in the result.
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
    // 41 characters of two bytes each are 82 bytes. A limit counted in bytes would cut them after
    // 20 characters, while the expected text keeps 40.
    std::string fortyOneE, fortyE;
    for (int i = 0; i < 41; ++i) fortyOneE += e;
    for (int i = 0; i < 40; ++i) fortyE += e;
    // A backslash in the input is doubled, so it cannot be mistaken for the start of an escape.
    // The string with a zero byte is given its length, as it would otherwise end at that byte.
    // Some literals are split in two because a hex escape takes in all the hex digits that follow:
    // "\xbf5" in one piece would be a single escape, not a byte and the digit 5.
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
        // What shows as nothing, or as a space where there is none.
        {"\xef\xbb\xbf" "5", "\\xef\\xbb\\xbf5"},                 // a byte order mark
        {"up\xc2\xa0R", "up\\xc2\\xa0R"},                            // a no-break space
        {"a\xe2\x80\x8b" "b", "a\\xe2\\x80\\x8bb"},                 // a zero-width space
        {"\xe2\x80\xae" "fed", "\\xe2\\x80\\xaefed"},               // right to left
        {"\xf3\xa0\x80\x81", "\\xf3\\xa0\\x80\\x81"},            // a tag
        {"\xe3\x80\x80", "\\xe3\\x80\\x80"},                      // an ideographic space
    };
    for (const Case& c : cases) EXPECT_EQ(script::printable(c.text), c.shown) << c.shown;
}

// Reads a little-endian number from its last byte down, up to 8 bytes: 2C 01 gives 1, then 1 * 256
// + 44 = 300. The cast to uint8_t matters where char is signed, since a byte of 0x80 or more would
// otherwise set all the higher bits.
uint64_t le(const std::string& bytes, size_t at, int size) {
    uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// The format chunk's body both forms share.
void expectFormat(const std::string& bytes, size_t at) {
    // The position is that of the chunk's name, and the offsets below count from there: 4 bytes of
    // name, 4 of size, then the 16-byte body. A frame is two channels of 2 bytes, so 44100 frames
    // make 176400 bytes a second.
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
    // The count is in 16-bit values, and it is odd, so every second write starts with the right
    // channel: the writer must not expect whole frames in a call.
    const size_t perSlot = 1323;  // stereo samples, as a tool's slot mixes them
    struct Case {
        const char* name;
        uint64_t dataBytes;
        bool rf64;
    };
    // The limit counts bytes of sample data. Exactly LIMIT bytes still make a RIFF file, and one
    // frame of 4 bytes more makes it RF64. All the sizes are multiples of 4, so each file ends on
    // a whole frame.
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
        // The products are cut to 16 bits. As 7919 is odd, the values repeat only after 65536
        // samples, so data moved by a few bytes too many or too few would not match.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7919);
        for (size_t at = 0; at < samples.size(); at += perSlot)
            ASSERT_TRUE(wav.write(samples.data() + at, std::min(perSlot, samples.size() - at)));
        // The data goes to another name until finish(), so a run cut short leaves no file that
        // looks complete.
        EXPECT_FALSE(std::filesystem::exists(path)) << "before its end";
        ASSERT_TRUE(wav.finish()) << wav.message();
        // The files of earlier cases stay, so the number grows by one each time; a leftover
        // temporary file would make it one too many.
        EXPECT_EQ(replay_child::filesIn(root).size(), static_cast<size_t>(&c - cases + 1));

        const std::string bytes = replay_child::readAll(path);
        // The RF64 header is 36 bytes longer: 8 for the name and size of the ds64 chunk and 28 for
        // its body.
        const size_t header = c.rf64 ? 80 : 44;
        ASSERT_EQ(bytes.size(), header + c.dataBytes) << c.name;
        if (c.rf64) {
            EXPECT_EQ(bytes.substr(0, 4), "RF64");
            // The 32-bit size fields are filled with ones, and the real sizes stand in the 64-bit
            // fields of ds64.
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
            // The RIFF size leaves out its own first 8 bytes, so of the 44-byte header 36 remain.
            EXPECT_EQ(le(bytes, 4, 4), 36 + c.dataBytes);
            EXPECT_EQ(bytes.substr(8, 4), "WAVE");
            expectFormat(bytes, 12);
            EXPECT_EQ(bytes.substr(36, 4), "data");
            EXPECT_EQ(le(bytes, 40, 4), c.dataBytes);
        }
        std::string data(c.dataBytes, '\0');
        // Builds the expected bytes low byte first, whatever the byte order of the machine that
        // runs the test.
        for (size_t i = 0; i < samples.size(); ++i) {
            data[2 * i] = static_cast<char>(samples[i] & 0xFF);
            data[2 * i + 1] = static_cast<char>((samples[i] >> 8) & 0xFF);
        }
        // Compared inside EXPECT_TRUE, so a failure prints the name of the case and not megabytes
        // of samples.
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
        // The data is written under the final name with .part added, and this is the only file
        // while the writer is at work.
        EXPECT_EQ(replay_child::filesIn(root), (std::vector<std::string>{"run.wav.part"}));
        wav.abandon();
        EXPECT_EQ(replay_child::filesIn(root), std::vector<std::string>{});
        // The same writer can be used again after abandon(). This second file is left open, so the
        // end of the block has to remove it.
        ASSERT_TRUE(wav.create(path));
    }  // nor does one never finished
    EXPECT_EQ(replay_child::filesIn(root), std::vector<std::string>{});
}

}  // namespace
