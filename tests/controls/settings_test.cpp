// The settings file (controls/settings.h): read strictly, every bad entry
// named by its line and left at its default, written whole or not at all.
#include "controls/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "controls/names.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using controls::Bindings;
using controls::defaultBindings;
using controls::findKey;
using controls::findPadInput;
using controls::SettingsMessage;

// Checks the settings from text in memory up to files on disk. The parser tests compare the values
// read and the whole joined list of messages, so a message too many fails just as a missing one
// does, and a bad entry has to leave its default standing. The SettingsFiles tests then load and
// save in a scratch folder of their own, putting folders, links, FIFOs and devices in the file's
// place; calls that could block on a FIFO go through withoutWaiting. The last test changes the
// process's environment and puts it back.
std::string joined(const std::vector<SettingsMessage>& messages) {
    std::string text;
    for (const SettingsMessage& m : messages) text += std::to_string(m.line) + ": " + m.text + "\n";
    return text;
}

// Keeps the order given, which matters because bindings are compared as lists: W then Keypad 8 is
// not the same as Keypad 8 then W.
std::vector<int> keys(std::initializer_list<const char*> names) {
    std::vector<int> out;
    for (const char* name : names) out.push_back(findKey(name));
    return out;
}

TEST(Settings, EntriesOfBothPlayersAreRead) {
    std::vector<SettingsMessage> messages;
    // The text mixes a byte order mark, both comment signs, two kinds of line end and uneven
    // spacing and letter case, and none of it may cause a message.
    const Bindings b = controls::parseSettings(
        "\xEF\xBB\xBF; a comment\r\n"
        "# another\n"
        "\n"
        "[Player1]\n"
        "  Forward   =  W , keypad 8  \n"
        "fire = Left Shift\n"
        "pad = SECOND\n"
        "pad   fire = b, lefttrigger\n"
        "[player2]\n"
        "pad = 030000005e0400008e02000014010000\n"
        "backward = Comma, ;\n",
        messages);
    EXPECT_EQ(joined(messages), "");
    const controls::PlayerBindings& one = b.players[0];
    // The entry replaces the default list and keeps the order in which its names were written.
    EXPECT_EQ(one.keys[controls::FORWARD], keys({"W", "Keypad 8"}));
    EXPECT_EQ(one.keys[controls::FIRE], keys({"Left Shift"}));
    // An action the text does not mention keeps its default, even in a section that sets others.
    EXPECT_EQ(one.keys[controls::BACKWARD], defaultBindings().players[0].keys[controls::BACKWARD]);
    EXPECT_EQ(one.pad.choice, controls::PadChoice::second);
    // The three spaces in "pad   fire" count as one, so the entry is taken for the pad's fire and
    // not for an unknown setting.
    EXPECT_EQ(one.padInputs[controls::FIRE],
              (std::vector<int>{findPadInput("b"), findPadInput("lefttrigger")}));
    const controls::PlayerBindings& two = b.players[1];
    // Anything that is not first, second or none has to be 32 hex digits, and is then kept as the
    // GUID of one certain pad.
    EXPECT_EQ(two.pad.choice, controls::PadChoice::guid);
    EXPECT_EQ(two.pad.guid, "030000005e0400008e02000014010000");
    // The word Comma stands for the key that also separates the names in a list, and a semicolon
    // after the equals sign is a key and does not start a comment.
    EXPECT_EQ(two.keys[controls::BACKWARD], keys({",", ";"}));
}

struct BadCase {
    const char* text;
    const char* message;  // the whole of it, after "LINE: "
    // False for the cases where an earlier good entry sets player 1's forward to W; the loop below
    // relies on it being that binding.
    bool allDefault = true;  // nothing else in the text changes a binding
};

TEST(Settings, EachBadEntryIsOneMessageAndKeepsItsDefault) {
    // A message gives the line, the text at fault and, where a default stays, that default. Two
    // entries of the file that want one key are settled in favour of the earlier one. An entry
    // that wants a key another action holds by default loses to that default, unless the file
    // changes the other action as well.
    const BadCase cases[] = {
        {"[player1]\nforward = Foo\n",
         "2: unknown key name 'Foo': player 1's forward keeps its default (R)\n"},
        {"[player1]\njump = W\n",
         "2: unknown setting 'jump': the actions are forward, backward, left, right and fire, "
         "then pad and 'pad ACTION'\n"},
        {"[player3]\nforward = W\n",
         "1: unknown section '[player3]': the sections are [player1], [player2] and [machine]\n"},
        {"[player1\n", "1: a section wants a closing ']': '[player1'\n"},
        {"forward = W\n",
         "1: 'forward' comes before any section: it belongs under [player1] or [player2]\n"},
        {"[player1]\nforward W\n",
         "2: not a setting: 'forward W' (settings are 'name = value', under [player1], "
         "[player2] or [machine])\n"},
        {"[player2]\nfire = Return,, A\n",
         "2: an empty name in the list 'Return,, A': player 2's fire keeps its default "
         "(Return, Keypad Enter)\n"},
        {"[player1]\nfire = F1\n",
         "2: F1 cannot be bound: it is the game's own key for a new match: player 1's fire "
         "keeps its default (A)\n"},
        {"[player1]\nfire = Left Alt\n",
         "2: Left Alt cannot be bound: it is the window's key (Alt+Enter): player 1's fire "
         "keeps its default (A)\n"},
        {"[player1]\npad fire = start\n",
         "2: start cannot be bound: it is the pad's key for a new match (F1): player 1's pad "
         "fire keeps its default (a, rightshoulder, righttrigger)\n"},
        {"[player1]\npad fire = z\n",
         "2: unknown pad button or stick direction 'z': player 1's pad fire keeps its default "
         "(a, rightshoulder, righttrigger)\n"},
        {"[player1]\npad = third\n",
         "2: pad wants first, second, none or a pad's GUID (32 hex digits), not 'third': "
         "player 1's pad keeps its default (first)\n"},
        {"[player1]\nforward = W\nforward = S\n",
         "3: player 1's forward is set already on line 2: this one is left out\n", false},
        // A key bound to two actions: the later entry is the bad one.
        {"[player1]\nforward = W\n[player2]\nfire = W\n",
         "4: W is player 1's forward (line 2): player 2's fire keeps its default "
         "(Return, Keypad Enter)\n",
         false},
        // Against a default the file did not change, the file's entry is.
        {"[player2]\nleft = G\n",
         "2: G is player 1's right by default: player 2's left keeps its default (Left)\n"},
        {"[player1]\npad left = dpup\n",
         "2: dpup is player 1's forward on the pad by default: player 1's pad left keeps its "
         "default (dpleft, leftx-)\n"},
        // A byte the file should not hold is shown, not passed on.
        {"[player1]\nforward = \x1b[31m\n",
         "2: unknown key name '\\x1b[31m': player 1's forward keeps its default (R)\n"},
        // A backslash is doubled once; a long name is cut.
        {"[player1]\nforward = a\\b\n",
         "2: unknown key name 'a\\\\b': player 1's forward keeps its default (R)\n"},
        {"[player1]\nforward = xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n",
         "2: unknown key name 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…': player 1's forward "
         "keeps its default (R)\n"},
    };
    for (const BadCase& c : cases) {
        // A new list for each case, so that messages of an earlier case cannot be counted here.
        std::vector<SettingsMessage> messages;
        const Bindings b = controls::parseSettings(c.text, messages);
        EXPECT_EQ(joined(messages), c.message) << c.text;
        if (c.allDefault) EXPECT_EQ(b, defaultBindings()) << c.text;
        else EXPECT_EQ(b.players[0].keys[controls::FORWARD], keys({"W"})) << c.text;
        // Holds for all the cases, also those that try to set player 2's fire, since each of those
        // entries is refused.
        EXPECT_EQ(b.players[1].keys[controls::FIRE], defaultBindings().players[1].keys[controls::FIRE]);
    }
}

TEST(Settings, KeysSwappedBetweenActionsAreNoConflict) {
    std::vector<SettingsMessage> messages;
    const Bindings b = controls::parseSettings(
        "[player1]\nfire = Return\n[player2]\nfire = A, Keypad Enter\n", messages);
    EXPECT_EQ(joined(messages), "");
    EXPECT_EQ(b.players[0].keys[controls::FIRE], keys({"Return"}));
    EXPECT_EQ(b.players[1].keys[controls::FIRE], keys({"A", "Keypad Enter"}));
}

TEST(Settings, LinesEndInLfCrlfOrCrAlike) {
    struct Case {
        const char* ends;
        std::string text;
        // Carried separately from the text because the mixed case has one line more than the
        // others.
        uint64_t badLine;  // where "fire = Nope" is
    };
    const Case cases[] = {
        {"LF", "[player1]\nforward = W\nfire = Nope\n", 3},
        {"CRLF", "[player1]\r\nforward = W\r\nfire = Nope\r\n", 3},
        {"CR", "[player1]\rforward = W\rfire = Nope\r", 3},
        {"CR, no end on the last", "[player1]\rforward = W\rfire = Nope", 3},
        // CR then CRLF is two ends, with an empty line between.
        {"mixed", "\xEF\xBB\xBF[player1]\r\r\nforward = W\nfire = Nope\r\n", 4},
    };
    for (const Case& c : cases) {
        std::vector<SettingsMessage> messages;
        const Bindings b = controls::parseSettings(c.text, messages);
        // Also shows that no CR is left sticking to the value, since W with one behind it would be
        // an unknown key.
        EXPECT_EQ(b.players[0].keys[controls::FORWARD], keys({"W"})) << c.ends;
        // The message has to name the same line whichever way the lines end, as an editor would
        // count them.
        EXPECT_EQ(joined(messages), std::to_string(c.badLine) +
                                        ": unknown key name 'Nope': player 1's fire keeps its "
                                        "default (A)\n")
            << c.ends;
    }
}

TEST(Settings, TheTextWrittenReadsBackAsTheSameBindings) {
    Bindings b = defaultBindings();
    // The comma key is the hard one to write: as a bare sign it would split the list, so the text
    // has to use a name that reads back as this key.
    b.players[0].keys[controls::FORWARD] = keys({"W", ","});
    // An action with no keys must be written as such and read back empty; leaving the entry out
    // would bring its default back.
    b.players[0].keys[controls::FIRE] = {};
    b.players[1].padInputs[controls::TURN_LEFT] = {findPadInput("rightx-")};
    b.players[1].pad = {controls::PadChoice::guid, "0123456789abcdef0123456789abcdef"};
    std::vector<SettingsMessage> messages;
    // parseSettings fills the messages as it runs, so they are looked at after this comparison and
    // not before.
    EXPECT_EQ(controls::parseSettings(controls::settingsText(b), messages), b);
    EXPECT_EQ(joined(messages), "");
    // Every name the table has is one the file can hold.
    for (int key = 0; key < controls::keyCount(); ++key)
        EXPECT_EQ(findKey(controls::keyListName(key)), key) << controls::keyName(key);
}

using controls::MachineSettings;
using controls::PictureScaling;

TEST(MachineSettings, EntriesAreReadInAnyCaseAndSpacing) {
    struct Case {
        const char* text;
        MachineSettings machine;
    };
    // Without an entry the values are 100, standard and yes. The others show what is allowed: a
    // percent sign with or without a space before it, a tab within "full screen", a [machine]
    // section that comes up twice and is read as one, and 007 taken as plain decimal 7.
    const Case cases[] = {
        {"", {}},
        {"[player1]\nforward = W\n", {}},
        {"[machine]\nvolume = 80\nscaling = fit\nfull screen = no\n",
         {80, PictureScaling::fit, false}},
        {"[ Machine ]\r\n  VOLUME=0 %\r\nScaling = WHOLE\r\nfull\t  screen = Yes\r\n",
         {0, PictureScaling::whole, true}},
        {"[machine]\nvolume = 100%\nscaling = standard\n[player2]\nfire = M\n"
         "[machine]\nfull screen = no\n",
         {100, PictureScaling::standard, false}},
        {"[machine]\nvolume = 007\n", {7, PictureScaling::standard, true}},
    };
    for (const Case& c : cases) {
        std::vector<SettingsMessage> messages;
        const controls::Settings read = controls::parseSettingsText(c.text, messages);
        // Compared before the values, so that a refused entry shows its reason in the failure.
        EXPECT_EQ(joined(messages), "") << c.text;
        EXPECT_TRUE(read.machine == c.machine) << c.text;
    }
}

TEST(MachineSettings, EachBadEntryIsOneMessageAndKeepsItsDefault) {
    struct Case {
        const char* text;
        const char* message;
        // Left out in most cases, which then expect the defaults. The cases that name it have one
        // good entry that must survive beside the bad one.
        MachineSettings machine = {};  // what is read all the same
    };
    // The twenty nines are too large for a 64-bit number and must be refused, not wrapped or cut
    // down to something within 0 to 100. The two repeated entries differ on purpose: after a good
    // volume the second is left out, while after a bad scaling the second is read.
    const Case cases[] = {
        {"[machine]\nvolume = 101\n",
         "2: volume wants a whole percent from 0 to 100, not '101': the volume keeps its "
         "default (100)\n"},
        {"[machine]\nvolume = -5\n",
         "2: volume wants a whole percent from 0 to 100, not '-5': the volume keeps its "
         "default (100)\n"},
        {"[machine]\nvolume = 50.5\n",
         "2: volume wants a whole percent from 0 to 100, not '50.5': the volume keeps its "
         "default (100)\n"},
        {"[machine]\nvolume = 99999999999999999999\n",
         "2: volume wants a whole percent from 0 to 100, not '99999999999999999999': the "
         "volume keeps its default (100)\n"},
        {"[machine]\nvolume =\n",
         "2: volume wants a whole percent from 0 to 100, not '': the volume keeps its "
         "default (100)\n"},
        {"[machine]\nvolume = %\n",
         "2: volume wants a whole percent from 0 to 100, not '%': the volume keeps its "
         "default (100)\n"},
        {"[machine]\nscaling = big\n",
         "2: scaling wants standard, whole or fit, not 'big': the scaling keeps its default "
         "(standard)\n"},
        {"[machine]\nfull screen = maybe\n",
         "2: full screen wants yes or no, not 'maybe': full screen keeps its default (yes)\n"},
        {"[machine]\nzoom = 2\n",
         "2: unknown setting 'zoom' under [machine]: the settings there are volume, scaling "
         "and full screen\n"},
        {"[machine]\nforward = W\n",
         "2: unknown setting 'forward' under [machine]: the settings there are volume, "
         "scaling and full screen\n"},
        {"[player1]\nvolume = 50\n",
         "2: unknown setting 'volume': the actions are forward, backward, left, right and "
         "fire, then pad and 'pad ACTION'\n"},
        {"volume = 50\n", "1: 'volume' comes before any section: it belongs under [machine]\n"},
        {"[machine]\nvolume = 50\n[machine]\nvolume = 60\n",
         "4: the volume is set already on line 2: this one is left out\n",
         {50, PictureScaling::standard, true}},
        // A bad value does not take the entry's place: a later one is read.
        {"[machine]\nscaling = huge\nscaling = fit\n",
         "2: scaling wants standard, whole or fit, not 'huge': the scaling keeps its default "
         "(standard)\n",
         {100, PictureScaling::fit, true}},
        {"[machine]\nfull screen = \x1b[31m\n",
         "2: full screen wants yes or no, not '\\x1b[31m': full screen keeps its default "
         "(yes)\n"},
    };
    for (const Case& c : cases) {
        std::vector<SettingsMessage> messages;
        const controls::Settings read = controls::parseSettingsText(c.text, messages);
        EXPECT_EQ(joined(messages), c.message) << c.text;
        EXPECT_TRUE(read.machine == c.machine) << c.text;
        // Trouble in the machine's settings must not touch the bindings, including the cases that
        // mix up the two kinds of section.
        EXPECT_EQ(read.bindings, defaultBindings()) << c.text;
    }
}

TEST(MachineSettings, AskedForAloneOnlyTheirSectionIsRead) {
    const char* text =
        "volume = 5\n"
        "[player1]\nforward = Nope\nfire = W\n"
        "[player9]\nfire = A\n"
        "just words\n"
        "[machine]\nvolume = 30\nscaling = odd\n";
    std::vector<SettingsMessage> messages;
    const controls::Settings read =
        controls::parseSettingsText(text, messages, controls::SettingsPart::machine);
    // The one message still counts lines from the top of the whole text, though the lines before
    // [machine] were passed over.
    EXPECT_EQ(joined(messages),
              "10: scaling wants standard, whole or fit, not 'odd': the scaling keeps its "
              "default (standard)\n");
    EXPECT_TRUE(read.machine == (MachineSettings{30, PictureScaling::standard, true}));
    EXPECT_EQ(read.bindings, defaultBindings());
    // Emptied first, so the count below can hold only what the second reading says.
    messages.clear();
    controls::parseSettingsText(text, messages);
    EXPECT_EQ(messages.size(), 5u) << joined(messages);  // read whole, every bad line is said
}

TEST(MachineSettings, TheTextWrittenReadsBackAsTheSameSettings) {
    Bindings b = defaultBindings();
    b.players[1].keys[controls::FIRE] = keys({"Right Ctrl"});
    // Between them the three sets cover the lowest volume, all three scalings and both answers for
    // the full screen.
    for (const MachineSettings& machine :
         {MachineSettings{}, MachineSettings{0, PictureScaling::fit, false},
          MachineSettings{55, PictureScaling::whole, true}}) {
        std::vector<SettingsMessage> messages;
        const controls::Settings read =
            controls::parseSettingsText(controls::settingsText(b, machine), messages);
        EXPECT_EQ(joined(messages), "");
        EXPECT_TRUE(read == (controls::Settings{b, machine}));
    }
}

TEST(MachineSettings, WrittenIntoATextEveryOtherLineStaysByteForByte) {
    // All three values differ from the defaults, so an entry that failed to be written would show
    // when the text is read back.
    const MachineSettings machine{50, PictureScaling::fit, false};
    // What is expected wherever a whole section is added to a text with LF ends, with the entries
    // in this order.
    const std::string section = "[machine]\nvolume = 50\nscaling = fit\nfull screen = no\n";
    struct Case {
        const char* what;
        std::string text;
        std::string written;
    };
    // New lines take the line ends the text already uses. A new section goes at the end after one
    // blank line, which is not doubled if it is there. Within a section, the first entry of a name
    // is rewritten where it stands, missing ones follow the section's last entry, and repeats go.
    // So volume = 1 becomes 50, volume = 2 is dropped, and scaling = bad goes while the one before
    // it becomes fit.
    const Case cases[] = {
        {"nothing", "", section},
        {"bindings, a section added after a blank line",
         "[player1]\nforward = W\n", "[player1]\nforward = W\n\n" + section},
        {"a blank line at the end already", "[player1]\n\n", "[player1]\n\n" + section},
        {"CRLF, the last line without an end",
         "[player1]\r\nforward = W",
         "[player1]\r\nforward = W\r\n\r\n[machine]\r\nvolume = 50\r\nscaling = fit\r\n"
         "full screen = no\r\n"},
        {"CR alone", "\xEF\xBB\xBF; mine\r",
         "\xEF\xBB\xBF; mine\r\r[machine]\rvolume = 50\rscaling = fit\rfull screen = no\r"},
        {"entries rewritten in place, the missing one added after the section's last",
         "; top\n[player1]\nfire = Nope\n\n[Machine]\n  Volume=10\nzoom = 2\n\n"
         "; player 2 next\n[player2]\nfire = A\n",
         "; top\n[player1]\nfire = Nope\n\n[Machine]\nvolume = 50\nzoom = 2\n"
         "scaling = fit\nfull screen = no\n\n; player 2 next\n[player2]\nfire = A\n"},
        {"a later section's entries and every repeat left out, as they were read",
         "[machine]\nvolume = 1\nvolume = 2\n[player1]\n[machine]\nfull screen = yes\n"
         "scaling = whole\nscaling = bad\n",
         "[machine]\nvolume = 50\n[player1]\n[machine]\nfull screen = no\nscaling = fit\n"},
        {"a machine entry outside [machine] is not this section's",
         "volume = 5\n[player2]\nvolume = 5\n",
         "volume = 5\n[player2]\nvolume = 5\n\n" + section},
        {"the same settings: the same text", section, section},
    };
    for (const Case& c : cases) {
        const std::string written = controls::withMachineSettings(c.text, machine);
        EXPECT_EQ(written, c.written) << c.what;
        // Read back: this machine's settings, and the very bindings it had.
        std::vector<SettingsMessage> before, after;
        // The bindings are compared with what the text gave before and not with the defaults,
        // since several of these texts set keys of their own.
        const controls::Settings was = controls::parseSettingsText(c.text, before);
        const controls::Settings now = controls::parseSettingsText(written, after);
        EXPECT_TRUE(now.machine == machine) << c.what;
        EXPECT_EQ(now.bindings, was.bindings) << c.what;
    }
}

// Gives each test its own scratch folder and raw access to the files in it, so that what is on
// disk is checked without the code under test.
class SettingsFiles : public testing::Test {
protected:
    // Opened as binary so that line ends come back byte for byte. A file that cannot be opened
    // gives an empty string.
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Replaces what the file held. The stream is a temporary, closed at the end of the statement,
    // so the bytes are there for the next call.
    void write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    const testing_support::ScratchFolder folder{"grindlor-settings"};
};

TEST_F(SettingsFiles, AMissingFileIsTheDefaultsAndABadLineIsNamedByFileAndLine) {
    Bindings b;
    std::vector<std::string> messages;
    std::string why;
    const std::string path = folder.file("grindlor.ini");
    // A missing file is a result of its own and not a failure: the bindings become the defaults,
    // with nothing said.
    EXPECT_EQ(controls::loadSettings(path, b, messages, why), controls::SettingsFile::missing);
    EXPECT_EQ(b, defaultBindings());
    EXPECT_TRUE(messages.empty());

    write(path, "[player1]\nforward = W\nfire = Nope\n");
    EXPECT_EQ(controls::loadSettings(path, b, messages, why), controls::SettingsFile::read);
    // Stops the test if the list is empty, as the next check reads its first element.
    ASSERT_EQ(messages.size(), 1u);
    // The message begins with the file and the line, joined by colons in the way compilers name a
    // place.
    EXPECT_EQ(messages[0], path + ":3: unknown key name 'Nope': player 1's fire keeps its default (A)");
    EXPECT_EQ(b.players[0].keys[controls::FORWARD], keys({"W"}));

    // A path that exists but is no file counts as failed, unlike a missing one, and the reason
    // goes to why and not to the messages.
    EXPECT_EQ(controls::loadSettings(folder.path(), b, messages, why), controls::SettingsFile::failed);
    EXPECT_EQ(why, "cannot read " + folder.path() + ": not a plain file (a folder)");
    // One byte over the limit, and all of it semicolons, so it would read as a single comment: its
    // size is the one thing to refuse.
    write(path, std::string(controls::SETTINGS_SIZE_LIMIT + 1, ';'));
    EXPECT_EQ(controls::loadSettings(path, b, messages, why), controls::SettingsFile::failed);
    EXPECT_EQ(why, "cannot read " + path + ": larger than 64 KiB");
    // The bindings still held W from the earlier good load, so this shows that a failed load sets
    // them back.
    EXPECT_EQ(b, defaultBindings());
}

// Runs `call` on a thread of its own. Should it still be waiting after a
// long while (on the FIFO at `fifo`, as a blocking open would), the FIFO is
// opened both ways to let it go, and the test fails rather than hangs.
template <class Result>
Result withoutWaiting(const std::string& fifo, const std::function<Result()>& call) {
    // The async policy is needed: without it the call might be put off until get, and would then
    // block this very thread.
    std::future<Result> done = std::async(std::launch::async, call);
    // A working call returns long before this; the half minute is spent only when the call is
    // stuck.
    if (done.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
        ADD_FAILURE() << "waited on the FIFO " << fifo;
        // A FIFO opened for both reading and writing is at once the missing reader and the missing
        // writer, so an open that waits for either can go on. O_NONBLOCK keeps this open itself
        // from waiting.
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        // The result is fetched before the descriptor is closed, so the other end stays there
        // until the stuck call has returned. Leaving without it would not help, as a future from
        // std::async waits in its destructor.
        const Result result = done.get();
        if (fd >= 0) ::close(fd);
        return result;
    }
    return done.get();
}

// The kind of file is judged where a link leads, so a link to a plain file is read and one to a
// FIFO or a device is refused.
TEST_F(SettingsFiles, OnlyAPlainFileIsReadAndNothingElseIsWaitedOn) {
    struct Case {
        const char* what;
        // Puts the thing to be read at the path it is given, or nothing at all.
        std::function<void(const std::string& path)> make;
        controls::SettingsFile result;
        const char* said;  // after "cannot read PATH: "
    };
    const std::string plain = folder.file("plain.ini");
    write(plain, "[player1]\nforward = W\n");
    // Shared by the case that links to it and by the pad mappings check after the loop.
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // The target is copied into the function returned, because that function runs in the loop,
    // when the string passed in may be gone.
    const auto linkTo = [](const std::string& target) {
        return [target](const std::string& path) { fs::create_symlink(target, path); };
    };
    // /dev/zero has no end, so reading it until it runs out would not return; it has to be refused
    // for its kind, before its size could matter.
    const Case cases[] = {
        {"a plain file", [&](const std::string& path) { fs::copy_file(plain, path); },
         controls::SettingsFile::read, ""},
        {"a link to a plain file", linkTo(plain), controls::SettingsFile::read, ""},
        {"nothing", [](const std::string&) {}, controls::SettingsFile::missing, ""},
        {"a link to nothing", linkTo(folder.file("gone")), controls::SettingsFile::missing, ""},
        {"a folder", [](const std::string& path) { fs::create_directory(path); },
         controls::SettingsFile::failed, "not a plain file (a folder)"},
        {"a FIFO", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); },
         controls::SettingsFile::failed, "not a plain file (a FIFO)"},
        {"a link to a FIFO", linkTo(fifo), controls::SettingsFile::failed,
         "not a plain file (a FIFO)"},
        {"a link to /dev/zero", linkTo("/dev/zero"), controls::SettingsFile::failed,
         "not a plain file (a character device)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each case, so that nothing an earlier case made stands at the path.
        const std::string path = folder.file("case" + std::to_string(n++) + ".ini");
        c.make(path);
        Bindings b;
        std::vector<std::string> messages;
        std::string why;
        // Every case goes through the guard, though only those with a FIFO could block.
        const controls::SettingsFile read = withoutWaiting<controls::SettingsFile>(
            path, [&] { return controls::loadSettings(path, b, messages, why); });
        EXPECT_EQ(read, c.result) << c.what;
        // An empty text in the case means that nothing may be said at all, which covers both a
        // file that was read and one that is missing.
        EXPECT_EQ(why, *c.said ? "cannot read " + path + ": " + c.said : "") << c.what;
        EXPECT_TRUE(messages.empty()) << c.what;
        if (read == controls::SettingsFile::read) {
            // The files read here are the plain file itself or a link to it, so W shows that its
            // contents arrived.
            EXPECT_EQ(b.players[0].keys[controls::FORWARD], keys({"W"})) << c.what;
        } else {
            EXPECT_EQ(b, defaultBindings()) << c.what;
        }
    }

    // The pad mappings are read the same way, to their own bound.
    std::string text, why;
    // The same rules through the function that takes a size limit from its caller, which the
    // mappings set higher than the settings do.
    EXPECT_EQ(withoutWaiting<controls::SettingsFile>(fifo, [&] {
                  return controls::readSettingsFile(fifo, controls::PAD_MAPPINGS_SIZE_LIMIT, text, why);
              }),
              controls::SettingsFile::failed);
    EXPECT_EQ(why, "cannot read " + fifo + ": not a plain file (a FIFO)");
    const std::string big = folder.file("big.txt");
    write(big, "");
    // Sets the size without writing the bytes. The file has to exist for this, hence the empty
    // write just before.
    fs::resize_file(big, controls::PAD_MAPPINGS_SIZE_LIMIT + 1);
    EXPECT_EQ(controls::readSettingsFile(big, controls::PAD_MAPPINGS_SIZE_LIMIT, text, why),
              controls::SettingsFile::failed);
    EXPECT_EQ(why, "cannot read " + big + ": larger than 4 MiB");
    // Text that was too long is not handed over in part.
    EXPECT_EQ(text, "");
}

TEST_F(SettingsFiles, PathsAndLinesAreShownEscapedOnce) {
    // The name holds an escape byte and a backslash, both of which a terminal or a reader could
    // take for something else.
    const std::string path = folder.file("odd\x1b[2J\\name.ini");
    // The doubled backslash is C++ spelling: the file gets the four characters \x1b and not the
    // escape byte.
    write(path, "[player1]\nfire = \\x1b\n");
    Bindings b;
    std::vector<std::string> messages;
    std::string why;
    ASSERT_EQ(controls::loadSettings(path, b, messages, why), controls::SettingsFile::read);
    ASSERT_EQ(messages.size(), 1u);
    // The byte in the path is shown as \x1b, while the same four characters typed in the file come
    // out with their backslash doubled, so the two can be told apart. Escaping the finished
    // message a second time would double the backslashes again.
    EXPECT_EQ(messages[0], folder.file("odd\\x1b[2J\\\\name.ini") +
                               ":2: unknown key name '\\\\x1b': player 1's fire keeps its default (A)");
    // The same odd name now belongs to a folder, to check the escaping in a failure's reason as
    // well as in a message.
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_EQ(controls::loadSettings(path, b, messages, why), controls::SettingsFile::failed);
    EXPECT_EQ(why, "cannot read " + folder.file("odd\\x1b[2J\\\\name.ini") +
                       ": not a plain file (a folder)");
}

TEST_F(SettingsFiles, SavingWritesAWholeFileAndKeepsThePreviousOneAsBackup) {
    // Neither of the two folders in this path exists yet.
    const std::string path = folder.file("config/grindlor/grindlor.ini");
    Bindings b = defaultBindings();
    b.players[0].keys[controls::FORWARD] = keys({"W"});
    controls::SaveFault fault;
    ASSERT_TRUE(controls::saveSettings(path, b, fault)) << fault.text();  // its folders made
    EXPECT_EQ(read(path), controls::settingsText(b));
    // There was no earlier file, so there is nothing to back up.
    EXPECT_FALSE(fs::exists(path + ".bak"));

    // Kept from before the second save, to compare with the backup byte for byte.
    const std::string first = read(path);
    b.players[1].keys[controls::FIRE] = keys({"Right Ctrl"});
    ASSERT_TRUE(controls::saveSettings(path, b, fault)) << fault.text();
    EXPECT_EQ(read(path), controls::settingsText(b));
    EXPECT_EQ(read(path + ".bak"), first);
    // The new text is put together under this name before it becomes the settings file, and a
    // finished save leaves none of it behind.
    EXPECT_FALSE(fs::exists(path + ".new"));
}

// A save follows the link to the real file. Replacing the link with a new plain file would leave
// the player's own copy, here in dotfiles, with the old settings.
TEST_F(SettingsFiles, ALinkedSettingsFileIsWrittenWhereItLives) {
    const std::string real = folder.file("dotfiles/grindlor.ini");
    fs::create_directories(folder.file("dotfiles"));
    write(real, "[player1]\n");
    const std::string link = folder.file("grindlor.ini");
    fs::create_symlink(real, link);
    controls::SaveFault fault;
    ASSERT_TRUE(controls::saveSettings(link, defaultBindings(), fault)) << fault.text();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(real), controls::settingsText(defaultBindings()));
    // The backup lies beside the real file, not beside the link.
    EXPECT_EQ(read(real + ".bak"), "[player1]\n");
}

TEST_F(SettingsFiles, ASaveThatCannotBeDoneSaysWhyAndLeavesTheOldFile) {
    // A plain file where the folder should be: nothing can go beneath it.
    write(folder.file("not-a-folder"), "x");
    controls::SaveFault fault;
    EXPECT_FALSE(controls::saveSettings(folder.file("not-a-folder/grindlor.ini"), defaultBindings(), fault));
    // The fault names the folder that could not be made, since that step fails before the settings
    // file comes into it.
    EXPECT_EQ(fault.text(), "cannot make the folder " + folder.file("not-a-folder") + ": " +
                                std::strerror(ENOTDIR));

    // The file itself a folder: it is not replaced, and nothing is left behind.
    fs::create_directories(folder.file("grindlor.ini"));
    // A folder in the file's place is refused by its kind, before a temporary file is begun.
    EXPECT_FALSE(controls::saveSettings(folder.file("grindlor.ini"), defaultBindings(), fault));
    EXPECT_EQ(fault.text(), "cannot write " + folder.file("grindlor.ini") +
                                ": not a plain file (a folder)");
    EXPECT_TRUE(fs::is_directory(folder.file("grindlor.ini")));
    EXPECT_FALSE(fs::exists(folder.file("grindlor.ini.new")));
}

TEST_F(SettingsFiles, ASaveNeverWaitsAndReplacesOnlyAPlainFile) {
    const std::string path = folder.file("grindlor.ini");
    // An ASSERT in a lambda returns from the lambda alone, so a failure here is recorded but the
    // test goes on.
    const auto fifoAt = [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); };
    // Always saves to the same path; the argument names the FIFO that the call might get stuck on,
    // which is the one to open if it does.
    const auto save = [&](const std::string& fifo, controls::SaveFault& fault) {
        return withoutWaiting<bool>(fifo, [&] {
            return controls::saveSettings(path, defaultBindings(), fault);
        });
    };
    controls::SaveFault fault;

    // What has the temporary name or the backup's is ours to replace.
    fifoAt(path + ".new");
    // The FIFO has to be taken away and a new file made in its place; opening it for writing would
    // wait for a reader.
    ASSERT_TRUE(save(path + ".new", fault)) << fault.text();
    EXPECT_EQ(read(path), controls::settingsText(defaultBindings()));
    EXPECT_FALSE(fs::exists(path + ".new"));
    fifoAt(path + ".bak");
    // Gives the old file contents of its own, to be recognised in the backup afterwards.
    write(path, "[player2]\n");
    ASSERT_TRUE(save(path + ".bak", fault)) << fault.text();
    // The backup's FIFO was replaced by a real file and not written into.
    EXPECT_TRUE(fs::is_regular_file(path + ".bak"));
    EXPECT_EQ(read(path + ".bak"), "[player2]\n");
    // A folder under the temporary name cannot be removed as a file is, so this one stops the
    // save, with the system's reason in the fault.
    fs::create_directory(path + ".new");
    EXPECT_FALSE(controls::saveSettings(path, defaultBindings(), fault));
    EXPECT_EQ(fault.text(), "cannot replace " + path + ".new: " + std::strerror(EISDIR));
    // Cleared so that the refusals below come from the settings path itself.
    fs::remove(path + ".new");

    // The settings themselves a FIFO, or a link to a device: left as they are.
    fs::remove(path);
    fifoAt(path);
    EXPECT_FALSE(save(path, fault));
    EXPECT_EQ(fault.text(), "cannot write " + path + ": not a plain file (a FIFO)");
    fs::remove(path);
    fs::create_symlink("/dev/null", path);
    EXPECT_FALSE(controls::saveSettings(path, defaultBindings(), fault));
    // The fault names where the link leads and not the link, as it is the target that would have
    // been written.
    EXPECT_EQ(fault.text(), "cannot write /dev/null: not a plain file (a character device)");
    EXPECT_FALSE(fs::exists(path + ".new"));
    // The temporary file belongs beside the real target, so its absence is checked there as well
    // as beside the link.
    EXPECT_FALSE(fs::exists("/dev/null.new"));
}

TEST_F(SettingsFiles, ThisMachinesSettingsAreSavedWithEveryBindingKept) {
    const std::string path = folder.file("config/grindlor.ini");
    // No value is a default, so a section that was not written would be noticed.
    const MachineSettings windowed{70, PictureScaling::whole, false};
    controls::SaveFault fault;
    // No file yet: one with this machine's section alone, its folder made.
    ASSERT_TRUE(controls::saveMachineSettings(path, windowed, fault)) << fault.text();
    // A new file gets no bindings, so the players stay on the defaults as if there were no file.
    EXPECT_EQ(read(path), controls::withMachineSettings("", windowed));

    // Hand-written bindings, a comment and a bad line, all kept as they are.
    const std::string mine = "# mine\r\n[player1]\r\nforward = W\r\nfire = Nope\r\n";
    write(path, mine);
    ASSERT_TRUE(controls::saveMachineSettings(path, windowed, fault)) << fault.text();
    // The text uses CRLF, so the added section has to use it too; withMachineSettings decides
    // that.
    EXPECT_EQ(read(path), controls::withMachineSettings(mine, windowed));
    // The player's own text stays as the start of the file, bad line and all.
    EXPECT_EQ(read(path).substr(0, mine.size()), mine);
    // Unlike saveSettings, this save makes no backup of the file it replaces.
    EXPECT_FALSE(fs::exists(path + ".bak"));
    EXPECT_FALSE(fs::exists(path + ".new"));
    controls::Settings settings;
    std::vector<std::string> messages;
    std::string why;
    ASSERT_EQ(controls::loadSettings(path, settings, messages, why), controls::SettingsFile::read);
    EXPECT_EQ(settings.bindings.players[0].keys[controls::FORWARD], keys({"W"}));
    EXPECT_TRUE(settings.machine == windowed);
    EXPECT_EQ(messages.size(), 1u);  // the bad line, still there to be put right

    // The same again is not written at all.
    struct stat was {}, now {};
    // The inode is noted because a save puts a new file in the old one's place, which would give
    // the path another inode even if the text were the same.
    ASSERT_EQ(::stat(path.c_str(), &was), 0);
    ASSERT_TRUE(controls::saveMachineSettings(path, windowed, fault)) << fault.text();
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);

    // The controls screen's save writes the file whole and keeps them.
    Bindings b = defaultBindings();
    b.players[1].keys[controls::FIRE] = keys({"Right Ctrl"});
    // This call is given bindings only, so the machine's section has to come from the file already
    // there. The comment and the bad line do not survive, as the whole text is written anew.
    ASSERT_TRUE(controls::saveSettings(path, b, fault)) << fault.text();
    EXPECT_EQ(read(path), controls::settingsText(b, windowed));
}

TEST_F(SettingsFiles, ThisMachinesSettingsAreNotSavedOverAFileThatCannotBeRead) {
    const std::string path = folder.file("grindlor.ini");
    const MachineSettings machine{10, PictureScaling::fit, false};
    controls::SaveFault fault;
    // Past the size the game reads: its bindings cannot be kept, so it stays.
    const std::string big =
        "[player1]\nforward = W\n" + std::string(controls::SETTINGS_SIZE_LIMIT, ';');
    // 22 bytes of real settings and then as many semicolons as the limit allows, so the file is 22
    // bytes too long and has a binding to lose.
    write(path, big);
    EXPECT_FALSE(controls::saveMachineSettings(path, machine, fault));
    // The reason is one of reading, though this is a save: the old text has to be read before the
    // section can be put into it.
    EXPECT_EQ(fault.text(), "cannot read " + path + ": larger than 64 KiB");
    // The whole text is compared, so a file cut at the limit would fail here.
    EXPECT_EQ(read(path), big);
    EXPECT_FALSE(fs::exists(path + ".new"));

    // Anything but a plain file is left alone, and never waited on.
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Both reading the old text and writing the new could block on a FIFO, hence the guard.
    EXPECT_FALSE(withoutWaiting<bool>(
        path, [&] { return controls::saveMachineSettings(path, machine, fault); }));
    EXPECT_EQ(fault.text(), "cannot write " + path + ": not a plain file (a FIFO)");
    EXPECT_FALSE(fs::exists(path + ".new"));
}

TEST(SettingsFolder, XdgConfigHomeThenHome) {
    // The values are copied at once, because setenv may overwrite what getenv's pointer leads to.
    // Afterwards the pointers only tell whether the variable was set.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = config ? config : "";
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    std::string why;
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(controls::settingsFolder(why), "/somewhere/config/grindlor");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // ignored: base directories are absolute
    setenv("HOME", "/home/player", 1);
    // With no usable XDG_CONFIG_HOME the folder is .config under HOME, and the game's own folder
    // within it.
    EXPECT_EQ(controls::settingsFolder(why), "/home/player/.config/grindlor");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    // An empty result means that there is no folder to use, with the reason in why.
    EXPECT_EQ(controls::settingsFolder(why), "");
    EXPECT_EQ(why, "neither XDG_CONFIG_HOME nor HOME is set to a folder");
    // Both variables are unset by now, so one that was missing at the start needs nothing more and
    // only a value that was there is put back.
    if (config) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    if (home) setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
