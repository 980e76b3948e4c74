// The replay tool never loses its input or its output without saying so.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "replay_child.h"
#include "script/demo.h"

namespace {

using replay_child::filesIn;
using replay_child::Scratch;
using replay_child::Start;
using replay_child::StandardOutput;

// Runs the replay tool as a child process with broken, endless or odd inputs and outputs, then
// checks its exit code, both output streams and the files left in a scratch folder. Table tests
// take a Start from a case or build one from its arguments, add what the table shares, set limits
// where needed and call run. Exit code 2 stands for a refusal before any slot ran, 1 for an output
// that could not be written. Refusals print the usage after the message, so those checks compare
// the first line of standard error, while failed writes of state, audio and frames are compared
// whole.
constexpr rlim_t MEMORY_LIMIT = rlim_t{256} << 20;

std::string lineOf(const std::string& message) { return "grindlor-replay: " + message + "\n"; }

// The first line of standard error: the message before the usage.
std::string firstLine(const std::string& err) { return err.substr(0, err.find('\n') + 1); }

// Binary mode keeps the bytes as given. The temporary stream closes at the end of the statement,
// so the file is complete before a child opens it.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

using ReplayInput = Scratch;

TEST_F(ReplayInput, AScriptThatCannotBeReadIsRefusedByNameBeforeAnythingRuns) {
    // A comment line just under the line limit, sent without end: the
    // script passes its size limit at the line where its 64 MiB run out.
    const std::string padded = "0 up G #" + std::string(4096 - 9, '.') + "\n";
    const uint64_t linesInLimit = (uint64_t{64} << 20) / padded.size();
    struct Case {
        const char* what;
        Start start;
        std::string message;
    };
    const std::string folder = root.string();
    const Case cases[] = {
        {"a folder", {{"--input", folder}}, "cannot read " + folder + ": Is a directory"},
        {"a folder on standard input", {{"--input", "-"}, "/"},
         "cannot read standard input: Is a directory"},
        {"an empty name", {{"--input", ""}}, "--input wants a file name: '' is empty"},
        {"a missing file", {{"--input", folder + "/none"}},
         "cannot read " + folder + "/none: No such file or directory"},
        {"an endless line", {{"--input", "/dev/zero"}}, "/dev/zero: line 1: longer than 4096 bytes"},
        {"an endless script", {{"--input", "-"}, "", padded},
         "standard input: line " + std::to_string(linesInLimit + 1) + ": the script passes 64 MiB"},
    };
    for (const Case& c : cases) {
        Start start = c.start;
        // With --state a run prints lines as its slots pass, so the empty output checked below
        // shows that the refusal came first.
        start.args.insert(start.args.end(), {"--ticks", "5", "--state"});
        // Endless input must be cut off while it is being read: a tool that gathered it all would
        // hit this 256 MiB ceiling, whereas the 64 MiB script limit fits under it.
        start.memoryLimit = MEMORY_LIMIT;
        auto result = run(start);
        EXPECT_EQ(result.exitCode, 2) << c.what << "\n" << result.err;
        EXPECT_EQ(firstLine(result.err), lineOf(c.message)) << c.what;
        EXPECT_EQ(result.out, "") << c.what;  // nothing ran
    }
}

TEST_F(ReplayInput, AFifoIsReadOnceSomethingWritesToIt) {
    const std::string fifo = (root / "script.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The writer comes after the tool has opened it: the tool waits for it.
    std::thread writer([&] {
        ::usleep(100'000);
        // Opening a FIFO for writing blocks until a reader has it open, hence the separate thread.
        // The stream closes at the end of the statement, which gives the reader its end of input.
        std::ofstream(fifo) << "0 down SPACE\n1 up SPACE\n";
    });
    auto result = run({{"--input", fifo, "--ticks", "3", "--state"}});
    // The join comes before the checks and must not be skipped: destroying a std::thread that is
    // still joinable terminates the whole test program.
    writer.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 3);
}

using ReplayOutputs = Scratch;

TEST_F(ReplayOutputs, StateThatCannotBeWrittenFailsTheRunNamingStandardOutput) {
    struct Case {
        const char* what;
        StandardOutput output;
        rlim_t fileSizeLimit;
        const char* why;
    };
    const Case cases[] = {
        {"a full disk", StandardOutput::DevFull, RLIM_INFINITY, "No space left on device"},
        {"a closed descriptor", StandardOutput::Closed, RLIM_INFINITY, "Bad file descriptor"},
        {"a broken pipe", StandardOutput::BrokenPipe, RLIM_INFINITY, "Broken pipe"},
        {"a file past ulimit -f", StandardOutput::File, 64 << 10, "File too large"},
    };
    for (const Case& c : cases) {
        // The run has to print more than the 64 KiB that the file row allows: 65536 bytes over 400
        // slots is about 164 bytes a line. A much shorter run could fit under the limit and
        // succeed.
        Start start{{"--ticks", "400", "--state"}};
        start.output = c.output;
        start.fileSizeLimit = c.fileSizeLimit;
        start.ignoreSigpipe = true;  // else a broken pipe ends it by the signal, as it should
        auto result = run(start);
        // Passing the file size limit raises SIGXFSZ, which kills a process by default, so exit
        // code 1 also shows that the tool outlived the signal.
        EXPECT_EQ(result.exitCode, 1) << c.what << " signal " << result.signal;
        EXPECT_EQ(result.err, lineOf(std::string("cannot write standard output: ") + c.why))
            << c.what;
    }
}

TEST_F(ReplayOutputs, AudioAndFramesThatCannotBeWrittenFailTheRunAndLeaveNoPieces) {
    // Root may write anywhere, so the disk fills by `ulimit -f`, or through a
    // link to /dev/full (a link, so that a tool that renamed over it would
    // replace only the link).
    std::filesystem::create_symlink("/dev/full", root / "full.wav");
    const std::string wav = (root / "run.wav").string();
    const std::string frames = (root / "frames").string();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        rlim_t fileSizeLimit;
        bool ignoreSigxfsz;
        std::string message;
        std::vector<std::string> left;  // in the scratch folder afterwards
    };
    // Every row expects full.wav because the link made above stays for the whole loop. The frames
    // row also expects its folder, which is made before the picture fails and is then checked to
    // be empty.
    const Case cases[] = {
        {"audio to a full disk", {"--audio", (root / "full.wav").string()}, RLIM_INFINITY, false,
         "cannot write " + (root / "full.wav").string() + ": No space left on device", {"full.wav"}},
        {"audio past ulimit -f", {"--audio", wav}, 64 << 10, false,
         "cannot write " + wav + ": File too large", {"full.wav"}},
        {"audio past ulimit -f, SIGXFSZ ignored", {"--audio", wav}, 64 << 10, true,
         "cannot write " + wav + ": File too large", {"full.wav"}},
        {"frames past ulimit -f", {"--frames", frames, "--frames-at", "3"}, 8 << 10, false,
         "cannot write " + frames + "/000003.png: File too large", {"frames", "full.wav"}},
    };
    for (const Case& c : cases) {
        Start start{c.args};
        // The run is far longer than a failing one may get: of 2000 slots, fewer than 100 may
        // print their state before the tool gives up.
        start.args.insert(start.args.end(), {"--ticks", "2000", "--state"});
        start.fileSizeLimit = c.fileSizeLimit;
        start.ignoreSigxfsz = c.ignoreSigxfsz;
        auto result = run(start);
        EXPECT_EQ(result.exitCode, 1) << c.what << " signal " << result.signal;
        EXPECT_EQ(result.err, lineOf(c.message)) << c.what;
        // Neither a partial run.wav nor a temporary file may remain, so the listing is compared in
        // full instead of looking for one name.
        EXPECT_EQ(filesIn(root), c.left) << c.what;
        if (std::filesystem::exists(frames)) {
            EXPECT_EQ(filesIn(frames), std::vector<std::string>{}) << c.what;
        }
        // The run ends at the slot that failed rather than going on unheard.
        EXPECT_LT(std::count(result.out.begin(), result.out.end(), '\n'), 100) << c.what;
        // Keeps a frames folder from showing up in the listing of a later row. Removing a path
        // that does not exist is no error, so the audio rows pass through here too.
        std::filesystem::remove_all(frames);
    }
    // The link protects the device only from a rename over the link's own name; this checks that
    // /dev/full itself was not replaced by a plain file.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST_F(ReplayOutputs, AnOutputThatCannotBeMadeIsRefusedBeforeTheRun) {
    // A path that leads through a plain file fails for root as well, which a folder without write
    // permission would not.
    writeFile(root / "file", "not a folder\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string r = root.string();
    const Case cases[] = {
        {{"--audio", r + "/missing/run.wav"}, "cannot write " + r + "/missing/run.wav: No such file or directory"},
        {{"--audio", r + "/file/run.wav"}, "cannot write " + r + "/file/run.wav: Not a directory"},
        {{"--audio", r}, "cannot write " + r + ": Is a directory"},
        {{"--frames", r + "/file/frames"}, "cannot make the frames folder " + r + "/file/frames: Not a directory"},
        {{"--audio", ""}, "--audio wants a file"},  // not a run without audio
        {{"--frames", ""}, "--frames wants a folder"},
    };
    for (const Case& c : cases) {
        Start start{c.args};
        start.args.insert(start.args.end(), {"--ticks", "2000", "--state"});
        auto result = run(start);
        EXPECT_EQ(result.exitCode, 2) << c.message;
        EXPECT_EQ(firstLine(result.err), lineOf(c.message));
        EXPECT_EQ(result.out, "") << c.message;  // no slot ran
    }
    // A refusal leaves nothing behind: the missing parent of an audio file is not created, and no
    // temporary file stays.
    EXPECT_EQ(filesIn(root), (std::vector<std::string>{"file"}));
}

TEST_F(ReplayOutputs, AnAudioFileIsWrittenUnderATemporaryNameAndAppearsWhole) {
    const auto wav = root / "run.wav";
    writeFile(wav, "an older run\n");
    auto result = run({{"--ticks", "30", "--audio", wav.string()}});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(filesIn(root), (std::vector<std::string>{"run.wav"}));
    const std::string bytes = replay_child::readAll(wav);
    // Guards the reads at offsets 4 and 40 below, and keeps the unsigned subtraction of 44 from
    // wrapping around on a short file.
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    const auto le32 = [&](size_t at) {
        uint32_t v = 0;
        // Takes the highest byte first: 24 01 00 00 gives 0, 0, 1 and then 0x124, which is 292.
        // The cast matters where char is signed, since a byte of 0x80 or more would otherwise set
        // all the higher bits.
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
        return v;
    };
    // The RIFF size leaves out the 8 bytes up to and including itself, and the data size leaves
    // out the 44-byte header. A file of 1044 bytes must hold 1036 here and 1000 at offset 40.
    EXPECT_EQ(le32(4), bytes.size() - 8);
    EXPECT_EQ(le32(40), bytes.size() - 44);
}

using ReplayMessages = Scratch;

TEST_F(ReplayMessages, BadInputIsShownEscapedAndCut) {
    const std::string longKey(100, 'K');
    struct Case {
        std::vector<std::string> args;
        std::string script;
        std::string message;
    };
    // The script with a NUL is built with its length, 10, because a plain literal would end at the
    // NUL. A backslash in the input is doubled, so it cannot be mistaken for an escape the tool
    // made. In the last row '\x092' is the tab, \x09, followed by the digit 2.
    const Case cases[] = {
        {{}, "0 down \x1b[2J\n", "line 1: unknown key '\\x1b[2J'"},
        {{}, std::string("0 jump\0ed\n", 10), "line 1: unknown event 'jump\\x00ed'"},
        {{}, "\x7f\x01 down G\n", "line 1: bad slot '\\x7f\\x01'"},
        {{}, "0 close \\now\n", "line 1: unexpected '\\\\now'"},
        {{}, "0 down " + longKey + "\n", "line 1: unknown key '" + longKey.substr(0, 40) + "…'"},
        {{"--bogus\x1b]0;title\x07"}, "", "unknown option '--bogus\\x1b]0;title\\x07'"},
        {{"--fault", "\xff\xfe"}, "", "unknown fault '\\xff\\xfe'"},
        {{"--frames", "f", "--frames-at", "1,\t2"}, "",
         "--frames-at '1,\\x092': bad slot '\\x092'; it wants a list like 5,10,20-30, without spaces"},
    };
    const auto script = root / "script.txt";
    for (const Case& c : cases) {
        Start start{c.args};
        std::string message = c.message;
        if (!c.script.empty()) {
            writeFile(script, c.script);
            start.args.insert(start.args.end(), {"--input", script.string()});
            // Faults in a script are reported with the path in front, faults in the arguments
            // without it.
            message = script.string() + ": " + message;
        }
        auto result = run(start);
        EXPECT_EQ(result.exitCode, 2) << message;
        EXPECT_EQ(firstLine(result.err), lineOf(message));
        // Covers the usage text too, not just the message. The unsigned type lets the UTF-8 bytes
        // of the '…' pass, as they are all 0x80 or above; as signed chars they would be negative
        // and fail.
        for (unsigned char ch : result.err)
            EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch != 0x7f)) << message << ": " << int(ch);
    }
}

using ReplayCommandLine = Scratch;

TEST_F(ReplayCommandLine, HelpPrintsTheUsageOnStandardOutput) {
    auto result = run({{"--help"}});
    EXPECT_EQ(result.exitCode, 0);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(result.out.rfind("usage: grindlor-replay [--seed N]", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("[--help]\n"), std::string::npos);
    EXPECT_EQ(result.err, "");
    Start full{{"--help"}};
    full.output = StandardOutput::DevFull;
    EXPECT_EQ(run(full).exitCode, 1);
}

TEST_F(ReplayCommandLine, VersionPrintsTheDemosVersionOnStandardOutput) {
    auto result = run({{"--version"}});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, std::string("grindlor-replay ") + script::buildVersion() + "\n");
    EXPECT_EQ(result.err, "");
    // What follows it is not read, nor is anything run.
    result = run({{"--version", "--bogus", "--frames", (root / "frames").string()}});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(root / "frames"));
    Start full{{"--version"}};
    full.output = StandardOutput::DevFull;
    result = run(full);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("standard output"), std::string::npos) << result.err;
}

TEST_F(ReplayCommandLine, FramesAtWantsFramesAndOneListSyntax) {
    const std::string frames = (root / "frames").string();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {{"--frames-at", "1"}, 2},
        {{"--frames", frames, "--frames-at", "1,3"}, 0},
        {{"--frames", frames, "--frames-at", "1, 3"}, 2},
        {{"--frames", frames, "--frames-at", "1,"}, 2},
    };
    for (const Case& c : cases) {
        Start start{c.args};
        start.args.insert(start.args.end(), {"--ticks", "4"});
        auto result = run(start);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args[1] << "\n" << result.err;
    }
    // All rows share one folder, and only the row with "1,3" is accepted, so these two files also
    // show that the refused lists wrote nothing. Four ticks are slots 0 to 3, which makes 3 the
    // last slot that can be asked for.
    EXPECT_EQ(filesIn(frames), (std::vector<std::string>{"000001.png", "000003.png"}));
}

}  // namespace
