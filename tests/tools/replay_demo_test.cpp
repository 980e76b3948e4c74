// Demos: recorded by the replay tool, played back with their checks, and
// refused by line when they are damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/snapshot.h"
#include "app/startup.h"
#include "app/tick.h"
#include "game/records.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "platform/soft/faults.h"
#include "platform/window.h"
#include "replay_child.h"
#include "support/game_fixture.h"
#include "support/game_records.h"
#include "script/demo.h"
#include "script/script.h"

namespace {

using replay_child::filesIn;
using replay_child::readAll;
using replay_child::Scratch;
using replay_child::Start;

// Binary mode keeps every byte as given, so a test decides itself whether a line ends with LF, CR
// LF or nothing. The stream is a temporary that closes at the end of the statement, so the file is
// complete before a child process opens it; old contents are replaced.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A newline at the very end adds no empty element, so the size of the result is the number of
// lines. The tests rely on this when they count one state line a slot.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Without a newline find() gives npos and substr() then returns the whole text, so one-line and
// empty messages work too.
std::string firstLine(const std::string& err) { return err.substr(0, err.find('\n')); }

// The slots of a demo's check lines.
std::vector<uint64_t> checkSlots(const std::string& demo) {
    // std::stoull reads the digits at the start and stops at the space, so "127 check ..." gives
    // 127. Header lines start with '#', on which it would throw; the search for " check " keeps
    // them out.
    std::vector<uint64_t> slots;
    for (const std::string& line : linesOf(demo))
        if (line.find(" check ") != std::string::npos) slots.push_back(std::stoull(line));
    return slots;
}

// Leaves the title, drives and fires, loses the focus and the display for a
// while: every kind of event a demo records.
constexpr const char* DRIVE =
    "0 down SPACE\n1 up SPACE\n5 down R\n5 down 0x41\n40 deactivate\n45 lose-surfaces\n"
    "50 down 0x5A\n51 up 0x5A\n60 activate\n90 up A\n120 up R\n";

// The tests list the scratch directory and expect exactly drive.demo and drive.txt, so a helper
// that put another file there would break them.
class ReplayDemo : public Scratch {
protected:
    // Records DRIVE plus `ending` as a demo; returns the demo's text.
    std::string record(const std::string& ending, const char* ticks, std::string& state) {
        // The ending is appended as it is, and slots may not go backwards in a script. DRIVE ends
        // at slot 120, so lines in the ending must have slot 120 or later.
        writeFile(root / "drive.txt", DRIVE + ending);
        const std::string demo = (root / "drive.demo").string();
        // Seed 7 is fixed here; the tests that read the header or replay the input by hand repeat
        // the same number.
        auto recorded = run({{"--seed", "7", "--ticks", ticks, "--input", (root / "drive.txt").string(),
                              "--state", "--record", demo}});
        // EXPECT and not ASSERT, since a failing ASSERT returns without a value and this function
        // returns a string. A failed recording therefore still goes on to readAll().
        EXPECT_EQ(recorded.exitCode, 0) << recorded.err;
        EXPECT_EQ(recorded.err, "");
        state = recorded.out;
        return readAll(demo);
    }
    // The same file that record() writes. Tests that alter a demo write over it here and play it
    // from the same name.
    std::filesystem::path demoPath() const { return root / "drive.demo"; }
};

// Each case is run three times: recorded, replayed from the demo alone, and run from the script
// without recording. The state printed must be the same text in all three.
TEST_F(ReplayDemo, ARecordedRunPlaysAgainFromItsHeaderWithEveryCheckHolding) {
    struct Case {
        const char* what;
        std::string ending;
        const char* ticks;
        uint64_t slots;                // that the demo holds
        std::vector<uint64_t> checks;  // every 64th slot and the last one
    };
    // Checks fall on slots 63, 127 and 191, each one less than a multiple of 64, and on the last
    // slot played through. A close in slot 150 makes 151 slots, yet the last check is at 149,
    // because the closing slot gets none. ESCAPE in slot 128 makes 129 slots, and the last one
    // played through, 127, already has its check, so no second one is written.
    const Case cases[] = {
        {"run to its end", "", "200", 200, {63, 127, 191, 199}},
        {"ended by a close", "150 close\n", "400", 151, {63, 127, 149}},
        {"ended by ESCAPE on a check's slot", "128 down ESCAPE\n", "400", 129, {63, 127}},
    };
    for (const Case& c : cases) {
        std::string played;
        const std::string demo = record(c.ending, c.ticks, played);
        // The exact listing also shows that the writer's temporary file is gone once the tool has
        // ended.
        EXPECT_EQ(filesIn(root), (std::vector<std::string>{"drive.demo", "drive.txt"})) << c.what;
        const std::vector<std::string> lines = linesOf(demo);
        // Stops the test before lines[0] to lines[3] are read from a demo that is too short.
        ASSERT_GT(lines.size(), 4u) << c.what;
        EXPECT_EQ(lines[0], "# grindlor demo 1");
        EXPECT_EQ(lines[1], "# seed 7");
        // Compared word by word, so the spacing of the ticks line is left open, while the other
        // header lines must match to the byte.
        EXPECT_EQ(script::scriptWords(lines[2]),
                  (std::vector<std::string>{"#", "ticks", std::to_string(c.slots)}))
            << c.what;
        EXPECT_EQ(lines[3], std::string("# version ") + script::buildVersion());
        EXPECT_EQ(demo.back(), '\n');
        EXPECT_EQ(checkSlots(demo), c.checks) << c.what;
        // Keys by their names, as the game received them.
        EXPECT_NE(demo.find("\n5 down A\n"), std::string::npos) << c.what;
        // A key without a name keeps its hex form, whereas 0x41 in the script came back as A. The
        // newline in front ties the match to the start of a line, so "150 down 0x5A" would not
        // count.
        EXPECT_NE(demo.find("\n50 down 0x5A\n"), std::string::npos) << c.what;
        EXPECT_NE(demo.find("\n45 lose-surfaces\n"), std::string::npos) << c.what;
        // Only the header says which seed and how long; recording changed nothing.
        auto replayed = run({{"--input", demoPath().string(), "--state"}});
        EXPECT_EQ(replayed.exitCode, 0) << c.what << "\n" << replayed.err;
        EXPECT_EQ(replayed.err, "") << c.what;
        EXPECT_EQ(replayed.out, played) << c.what;
        auto plain = run({{"--seed", "7", "--ticks", c.ticks, "--input",
                           (root / "drive.txt").string(), "--state"}});
        EXPECT_EQ(plain.out, played) << c.what;
    }
}

// Plays a recorded demo inside the test process with the game's own functions and compares the
// state hash at each check. This pins down the moment within a slot at which the recorder takes
// its hash, which a replay by the same tool could not show.
TEST_F(ReplayDemo, ACheckIsTheStateAfterItsSlotsTickOrAfterItsMessagesWhenInactive) {
    // Slot 127 passes inactive, with a display lost in it; the others tick.
    writeFile(root / "drive.txt", "0 down SPACE\n1 up SPACE\n5 down R\n100 deactivate\n"
                                  "127 lose-surfaces\n140 activate\n150 up R\n");
    const std::string demo = (root / "drive.demo").string();
    ASSERT_EQ(run({{"--seed", "7", "--ticks", "200", "--input", (root / "drive.txt").string(),
                    "--record", demo}})
                  .exitCode,
              0);
    script::EventList events;
    std::string error;
    ASSERT_TRUE(script::parseScript(readAll(demo), events, error)) << error;

    // The same slots in this process: the slot's messages, then the tick
    // when active, then the check.
    using namespace plat;
    // The order matters: records are reset and the backend installed before initApplication()
    // starts the game on them. The 7 seconds set on the backend go with the --seed 7 of the
    // recording; with another value the hashes would part.
    testing_support::resetGameRecords();
    headless::HeadlessBackend& backend = headless::install();
    backend.echoToStderr = false;
    backend.seconds = 7;
    loseDisplaySurfaces = loseAllSurfaces;
    ASSERT_EQ(initApplication(GetModuleHandleA(nullptr), SW_SHOWNORMAL), 1);
    // Delivers what start-up left in the queue, so that slot 0 begins with its own messages only.
    testing_support::pumpMessages();
    size_t next = 0;
    std::vector<uint64_t> checked;
    for (uint64_t slot = 0; slot < 200; ++slot) {
        std::vector<uint64_t> checks;
        // Events are in slot order, so one index that only moves forward hands each slot its own
        // events, and an empty slot takes none.
        for (; next < events.size() && events[next].slot == slot; ++next) {
            const script::Event& e = events[next];
            switch (e.kind) {
                case script::EventKind::KeyDown: PostMessageA(mainWindow, WM_KEYDOWN, e.key, 1); break;
                case script::EventKind::KeyUp:
                    PostMessageA(mainWindow, WM_KEYUP, e.key, static_cast<LPARAM>(0xC0000001u));
                    break;
                case script::EventKind::Activate: PostMessageA(mainWindow, WM_ACTIVATEAPP, 1, 0); break;
                case script::EventKind::Deactivate: PostMessageA(mainWindow, WM_ACTIVATEAPP, 0, 0); break;
                // Called at once rather than posted, so it takes effect before any message of the
                // same slot is delivered. In this script slot 127 holds no other input, so the
                // order cannot matter.
                case script::EventKind::LoseSurfaces: loseAllSurfaces(); break;
                // Only collected here: the hash belongs to the state at the end of the slot, which
                // does not exist until the messages are pumped and the tick has run.
                case script::EventKind::Check: checks.push_back(e.hash); break;
                case script::EventKind::Close: FAIL() << "no close in this run";
                default: FAIL() << "a demo written holds the game's own keys only";
            }
        }
        testing_support::pumpMessages();
        // Taken after the messages and before the tick. The game is inactive from slot 100 to 140,
        // so the check at 127 must equal this value, while those at 63, 191 and 199 must differ
        // from it. A recorder that hashed before the tick would fail on those three.
        const uint64_t beforeTick = stateHash();
        // Read after the pump, because an activate or deactivate message of this very slot decides
        // whether the slot ticks.
        if (appActive) runFrame();
        for (uint64_t hash : checks) {
            EXPECT_EQ(stateHashText(stateHash()), stateHashText(hash)) << "slot " << slot;
            // Ticking slots are told apart from the state before their tick.
            EXPECT_EQ(hash == beforeTick, !appActive) << "slot " << slot;
            checked.push_back(slot);
        }
    }
    // Without this the test would pass on a demo that held no checks at all.
    EXPECT_EQ(checked, (std::vector<uint64_t>{63, 127, 191, 199}));
    // The game and the backend hook are global to the process, so both are put back for the tests
    // that follow.
    releaseAll();
    loseDisplaySurfaces = nullptr;
}

TEST_F(ReplayDemo, ACheckThatDoesNotHoldEndsTheRunOutOfStepAtItsSlot) {
    std::string played;
    const std::string demo = record("", "200", played);
    // The searched text is 11 characters long, newline included, so the index lands on the first
    // digit of the hash.
    const size_t at = demo.find("\n127 check ") + 11;
    std::string altered = demo;
    // Swaps one hex digit for another, so the line still parses and only the comparison during
    // play can object.
    altered[at] = altered[at] == '0' ? '1' : '0';
    writeFile(demoPath(), altered);
    const std::string said = altered.substr(at, 16), right = demo.substr(at, 16);

    auto result = run({{"--input", demoPath().string(), "--state", "--record",
                        (root / "again.demo").string()}});
    // Exit code 3 means a check did not hold; input or options refused before the run give 2 in
    // the tests below.
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_EQ(result.err, "grindlor-replay: out of step at slot 127: the demo says " + said +
                              ", this build gives " + right + "\n");
    // The state up to the slot out of step, and no recording of a run cut short.
    EXPECT_EQ(linesOf(result.out).size(), 128u);
    EXPECT_EQ(filesIn(root), (std::vector<std::string>{"drive.demo", "drive.txt"}));

    // The command line wins over the header: another seed is out of step at
    // the first check; fewer ticks stop before the altered one.
    result = run({{"--input", demoPath().string(), "--seed", "8"}});
    // With seed 8 the run differs from the start, and slot 63 is the first place where a check can
    // show it.
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err.rfind("grindlor-replay: out of step at slot 63: ", 0), 0u) << result.err;
    // Slots 0 to 99 include the check at 63, which holds, but not the altered one at 127, so the
    // run ends well with 100 state lines.
    result = run({{"--input", demoPath().string(), "--ticks", "100", "--state"}});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(linesOf(result.out).size(), 100u);
}

TEST_F(ReplayDemo, ADemoOfAnotherVersionPlaysWithAWarning) {
    std::string played;
    std::string demo = record("", "100", played);
    // "# version " has 10 characters, so the index is the start of the version, and the
    // replacement runs up to the newline without taking it.
    const size_t at = demo.find("# version ") + 10;
    demo.replace(at, demo.find('\n', at) - at, "elsewhere-1");
    writeFile(demoPath(), demo);
    auto result = run({{"--input", demoPath().string(), "--state"}});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "grindlor-replay: warning: " + demoPath().string() +
                              " was recorded by version elsewhere-1, this is " +
                              script::buildVersion() + "\n");
    EXPECT_EQ(result.out, played);
}

// Killed between a check's line and the ticks brought up to it, a run
// leaves lines past its end: it plays to the check before, saying so.
TEST_F(ReplayDemo, ADemoWithLinesPastItsEndPlaysToItsEndWithAWarning) {
    std::string played;
    std::string demo = record("150 down R\n160 up R\n", "200", played);
    const size_t at = demo.find("# ticks 200");
    ASSERT_NE(at, std::string::npos);
    // Both texts are 11 characters long, so the rest of the header stays where it was. Ticks is a
    // count: 128 plays slots 0 to 127, and the check at 127 is still tested.
    demo.replace(at, 11, "# ticks 128");
    writeFile(demoPath(), demo);
    auto result = run({{"--input", demoPath().string(), "--state"}});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The four lines are the two R events at 150 and 160 and the checks at 191 and 199; everything
    // in DRIVE lies before slot 128.
    EXPECT_NE(result.err.find("grindlor-replay: warning: " + demoPath().string() + ": 4 lines from line "),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("past its end at slot 128, not played"), std::string::npos) << result.err;
    // The same game as recorded, up to the end.
    size_t end = 0;
    // The state has one line a slot, so after 128 steps the index stands just past the line of
    // slot 127.
    for (int slot = 0; slot < 128 && end != std::string::npos; ++slot) end = played.find('\n', end) + 1;
    EXPECT_EQ(result.out, played.substr(0, end));
}

// Each damaged demo must be refused as a whole, with exit code 2, the number of the offending line
// and no state printed.
TEST_F(ReplayDemo, ADamagedDemoIsRefusedNamingItsLine) {
    const std::string header = "# grindlor demo 1\n# seed 7\n# ticks 100\n# version v\n";
    const std::string body = "0 down SPACE\n63 check 0123456789abcdef\n";
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"a bad header line", "# grindlor demo 1\n# sed 7\n# ticks 100\n# version v\n" + body,
         "line 2: the demo header wants '# seed N' here, not '# sed 7'"},
        {"another format", "# grindlor demo 2\n# seed 7\n# ticks 100\n# version v\n" + body,
         "line 1: a demo of format 2; this build reads format 1"},
        {"no format", "# grindlor demo\n# seed 7\n", "line 1: the demo header names no format"},
        {"a missing seed", "# grindlor demo 1\n# ticks 100\n# version v\n" + body,
         "line 2: the demo header wants '# seed N' here, not '# ticks 100'"},
        {"a seed too big", "# grindlor demo 1\n# seed 4294967296\n# ticks 1\n# version v\n",
         "line 2: bad seed '4294967296': it wants 0 to 4294967295"},
        {"ticks not a number", "# grindlor demo 1\n# seed 7\n# ticks -5\n# version v\n" + body,
         "line 3: bad ticks '-5': it wants a number"},
        {"a word too many", "# grindlor demo 1\n# seed 7\n# ticks 100 200\n# version v\n",
         "line 3: unexpected '200'"},
        {"no version", "# grindlor demo 1\n# seed 7\n# ticks 100\n# version\n" + body,
         "line 4: missing version"},
        {"a header cut short", "# grindlor demo 1\n# seed 7\n",
         "line 3: the demo ends inside its header, before '# ticks N'"},
        {"a check of 15 hex digits", header + "0 down SPACE\n63 check 0123456789abcde\n",
         "line 6: bad hash '0123456789abcde': it wants 16 lowercase hex digits"},
        {"a check in capitals", header + "63 check 0123456789ABCDEF\n",
         "line 5: bad hash '0123456789ABCDEF': it wants 16 lowercase hex digits"},
        {"a check without its hash", header + "63 check\n", "line 5: missing hash"},
        {"a truncated last line", header + body + "70 up SP",
         "line 7: cut short: a demo's last line ends with a newline"},
        {"a header alone without its newline", "# grindlor demo 1",
         "line 1: cut short: a demo's last line ends with a newline"},
        {"garbage", header + "\x7f" "ELF\x02\x01\x01\n", "line 5: bad slot '\\x7fELF\\x02\\x01\\x01'"},
        {"ticks that would run for ever", "# grindlor demo 1\n# seed 7\n# ticks 18446744073709551615\n# version v\n",
         "line 3: ticks 18446744073709551615: a demo holds at most 5760000 slots (24 hours)"},
    };
    for (const Case& c : cases) {
        writeFile(demoPath(), c.text);
        auto result = run({{"--input", demoPath().string(), "--state"}});
        EXPECT_EQ(result.exitCode, 2) << c.what << "\n" << result.err;
        // Only the first line of the error output is compared, so text printed after it may change
        // freely.
        EXPECT_EQ(firstLine(result.err), "grindlor-replay: " + demoPath().string() + ": " + c.message)
            << c.what;
        EXPECT_EQ(result.out, "") << c.what;  // nothing ran
    }
    // A plain script, without a header, may still end without a newline.
    writeFile(root / "plain.txt", "0 down SPACE\n3 up SPACE");
    // Five ticks cover the last event at slot 3, which has no newline after it.
    EXPECT_EQ(run({{"--input", (root / "plain.txt").string(), "--ticks", "5"}}).exitCode, 0);
    // Nor may a plain script run for ever.
    writeFile(root / "plain.txt", "18446744073709551615 down R\n");
    // The --slots value is just as large, yet the message names the script and its line, so the
    // input is judged first.
    auto result = run({{"--input", (root / "plain.txt").string(), "--slots", "18446744073709551615"}});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(firstLine(result.err), "grindlor-replay: " + (root / "plain.txt").string() +
                                         ": line 1: slot 18446744073709551615 is past the longest "
                                         "run, 5760000 slots (24 hours)");
}

TEST_F(ReplayDemo, ADemoSavedWithAByteOrderMarkPlaysAsItWas) {
    std::string played;
    const std::string demo = record("", "100", played);
    std::string windows;
    // Turns each LF into CR LF, as some editors save text.
    for (char ch : demo) windows += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    writeFile(demoPath(), "\xEF\xBB\xBF" + windows);
    auto result = run({{"--input", demoPath().string(), "--state"}});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // An empty error output also shows that no CR stuck to the version word, since that would have
    // raised the warning about another version.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, played);
}

// A recording is lost if its file turns out to be unwritable at the end, so a bad name must stop
// the tool before the first tick. --state is given so that any tick would show on the output.
TEST_F(ReplayDemo, ARecordingThatCannotBeMadeIsRefusedBeforeTheRun) {
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"", "--record wants a file"},
        {"/dev/null", "cannot write /dev/null: not a plain file (a demo is written beside its "
                      "name and renamed to it)"},
        {(root / "none" / "d.demo").string(),
         "cannot write " + (root / "none" / "d.demo").string() + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        auto result = run({{"--ticks", "5", "--state", "--record", c.path}});
        EXPECT_EQ(result.exitCode, 2) << c.path;
        EXPECT_EQ(firstLine(result.err), "grindlor-replay: " + c.message);
        EXPECT_EQ(result.out, "");
    }
    // A refused recording must not leave a half-made file behind either.
    EXPECT_TRUE(filesIn(root).empty());
}

TEST_F(ReplayDemo, TheFileACrashLeavesPlaysUpToItsLastCheck) {
    // The writer as the game uses it, stopped before it finishes.
    const std::string path = (root / "crashed.demo").string();
    {
        // The inner block sets the writer's lifetime: it is destroyed at the closing brace without
        // having been finished, and the directory is checked after that.
        script::DemoWriter writer;
        ASSERT_TRUE(writer.create(path, 9, "v1")) << writer.message();
        script::Event down{3, script::EventKind::KeyDown, 0x20, 0};
        ASSERT_TRUE(writer.event(down));
        // A check brings the file up to date and sets the header's ticks to the slot after it,
        // here 63 + 1 = 64, so what is on disk is a complete demo at this point.
        ASSERT_TRUE(writer.check(63, 0x0123456789abcdefull));
        down.slot = 70;
        ASSERT_TRUE(writer.event(down));  // not flushed until the next check
        // Reading the file while the writer is still open shows the bytes a killed process would
        // leave.
        const std::string partial = readAll(path + ".partial");
        script::EventList events;
        script::DemoHeader header;
        std::string error;
        ASSERT_TRUE(script::parseScript(partial, events, error, &header)) << error;
        EXPECT_TRUE(header.present);
        EXPECT_EQ(header.seed, 9u);
        EXPECT_EQ(header.ticks, 64u);
        EXPECT_EQ(header.version, "v1");
        // The key at slot 3 and the check at 63; the key at slot 70 is not among them.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].kind, script::EventKind::Check);
        EXPECT_EQ(events[1].hash, 0x0123456789abcdefull);
        // The final name appears only when a demo is finished, so an unfinished one cannot be
        // taken for it.
        EXPECT_FALSE(std::filesystem::exists(path));
        // The game's key codes are bytes; one past them cannot be written.
        EXPECT_FALSE(writer.event({80, script::EventKind::KeyDown, 0x141, 0}));
        // The message names the final path, not the .partial file being written.
        EXPECT_EQ(writer.message(), "cannot write " + path + ": key 0x141 has no name in a script");
    }
    // A writer given up removes its partial file.
    EXPECT_TRUE(filesIn(root).empty());
}

}  // namespace
