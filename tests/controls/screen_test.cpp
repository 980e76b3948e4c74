// The controls screen (controls/screen.h): rebinding, refusals, saving,
// leaving, and the keyboard check.
#include "controls/screen.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "controls/names.h"
#include "controls/settings.h"
#include "platform/soft/overlay.h"
#include "support/scratch_folder.h"

namespace {

using controls::ControlsScreen;
using controls::findKey;
using controls::HIGHLIGHT;

// Feeds key, pad button and stick events to a ControlsScreen and checks what comes back: the
// message, the panel text, the bindings, the state and the files on disk. The fixture's screen
// starts from the default bindings with player 1's forward row chosen, and the row, the wait for
// an input and the bindings carry over from one press to the next, so the order of presses within
// a test matters. The later tests build screens of their own, to measure the panel's layout and to
// make saves fail at chosen paths.
class Screen : public testing::Test {
protected:
    // The key's number serves as both the first argument and the key, and keyUp gets that same
    // first argument, so nothing stays held after a press.
    void press(const char* name) {
        const int key = findKey(name);
        screen.keyDown(static_cast<uint32_t>(key), key, name);
        screen.keyUp(static_cast<uint32_t>(key));
    }
    // Sends no keyUp, so the key counts as held until the test releases it itself with the same
    // number.
    void hold(const char* name) {
        const int key = findKey(name);
        screen.keyDown(static_cast<uint32_t>(key), key, name);
    }
    // Returns a copy, so a later rebinding does not change a list already taken.
    std::vector<int> keysOf(int player, int action) const {
        return screen.bindings().players[player].keys[action];
    }
    // Searches the panel's text with its HIGHLIGHT bytes still in it, so a phrase split by a
    // highlight is not found. The first matching line wins, and no match gives an empty string.
    std::string lineWith(const std::string& what) const {
        std::istringstream in(screen.text());
        for (std::string line; std::getline(in, line);)
            if (line.find(what) != std::string::npos) return line;
        return "";
    }

    // Declared before the path and the screen because members are built in this order, and each of
    // the two needs the one before it.
    const testing_support::ScratchFolder folder{"grindlor-screen"};
    const std::string path = folder.file("grindlor/grindlor.ini");
    ControlsScreen screen{controls::defaultBindings(), path};
};

// A refused key leaves the row waiting, so the keys after the first Space are all offered to
// player 1's forward until W is accepted.
TEST_F(Screen, AKeyChosenForAnActionAndKeysThatAreTakenRefused) {
    press("Space");  // player 1's forward
    // While a row waits, Up is a key to bind and not a step to the row above.
    press("Up");     // player 2's
    EXPECT_EQ(screen.message(), "Up is player 2's forward already");
    press("F1");
    EXPECT_EQ(screen.message(), "F1 cannot be bound: it is the game's own key for a new match");
    // A key the settings have no name for is refused, but its label, here a two-byte UTF-8 letter,
    // is still quoted in the message as it came.
    screen.keyDown(999, controls::NO_KEY, "\xc3\x96");
    EXPECT_EQ(screen.message(), "\xc3\x96 cannot be bound: the settings have no name for it");
    press("W");
    EXPECT_EQ(screen.message(), "player 1's forward: W");
    // The new key replaces the row's old list and is not added to it, which is what frees R.
    EXPECT_EQ(keysOf(0, controls::FORWARD), std::vector<int>{findKey("W")});

    // R is free now, so player 2's fire may have it; Esc keeps a row as it was.
    for (int i = 0; i < 10; ++i) press("Down");  // player 2's fire
    // Each player has five action rows and a pad row, so ten steps down from row 0 pass player 1's
    // rows 0 to 5 and reach player 2's fire at row 10.
    press("Space");
    press("Escape");
    EXPECT_EQ(screen.message(), "kept as it was");
    // Esc ended the wait alone; with no row waiting it would have left the screen.
    EXPECT_TRUE(screen.open());
    press("Space");
    press("R");
    // R replaces both default keys, Return and Keypad Enter, so Return is free for the next step.
    EXPECT_EQ(keysOf(1, controls::FIRE), std::vector<int>{findKey("R")});

    // Its default again leaves out what another action has taken meanwhile.
    press("Up");  // player 2's right
    press("Space");
    // With a row waiting, Return is bound like another key and does not save.
    press("Return");
    press("Down");
    press("Backspace");
    EXPECT_EQ(screen.message(),
              "player 2's fire: its default again, but for what other actions have: Return");
    // The default is Return and Keypad Enter; Return now belongs to player 2's right, so the reset
    // gives back the other one alone.
    EXPECT_EQ(keysOf(1, controls::FIRE), std::vector<int>{findKey("Keypad Enter")});
}

TEST_F(Screen, PadInputsAndThePadRow) {
    // The 4 is what the pad events below name this pad by.
    screen.setPads({{4, "0300000000000000000000000000000a", "Test Pad", 0}});
    press("Space");
    // Refusals work for pad inputs as they do for keys: start and then d-pad down are turned down,
    // and the row goes on waiting for the stick.
    screen.padButton(4, controls::findPadButton("start"), true);
    EXPECT_EQ(screen.message(),
              "start button cannot be bound: it is the pad's key for a new match (F1)");
    screen.padButton(4, controls::findPadButton("dpdown"), true);
    EXPECT_EQ(screen.message(), "d-pad down is player 1's backward on the pad already");
    // A push of 20000 along the positive way of the axis counts as an input of its own, righty+,
    // which the message says as right stick down. No return to the centre is sent, so the stick
    // stays held for the checks that follow.
    screen.padAxis(4, controls::findPadAxis("righty"), 20000);
    EXPECT_EQ(screen.message(), "player 1's forward on the pad: right stick down");
    EXPECT_EQ(screen.bindings().players[0].padInputs[controls::FORWARD],
              std::vector<int>{controls::findPadInput("righty+")});
    // HIGHLIGHT is one byte put before and after the lit letters, so a lit word is looked for with
    // the byte at both ends.
    const std::string on(1, HIGHLIGHT);
    EXPECT_NE(lineWith("forward").find(on + "forward"), std::string::npos)
        << "the stick held lights player 1's forward";
    EXPECT_NE(lineWith("forward").find(on + "right stick down" + on), std::string::npos)
        << lineWith("forward");
    // The pad's column says its inputs in words, the longest defaults whole.
    EXPECT_NE(lineWith("d-pad right").find(" right  "), std::string::npos) << "player 1's right";
    EXPECT_NE(lineWith("d-pad right").find("d-pad right, left stick right"), std::string::npos);
    EXPECT_NE(lineWith("fire").find("A button, right shoulder, right trigger"), std::string::npos)
        << lineWith("fire");
    // Finds where the keys end and where the pad's words begin. "Return, Keypad Enter " is 21
    // letters long, and the first letter after it that is not a space must start the pad's list,
    // so neither column is cut or run into the other.
    const std::string bothKeys = lineWith("Keypad Enter");
    const size_t keysEnd = bothKeys.find("Return, Keypad Enter ") + 21;
    EXPECT_EQ(bothKeys.find("A button, right shoulder, right trigger"),
              bothKeys.find_first_not_of(' ', keysEnd))
        << "player 2's fire, both columns whole: " << bothKeys;

    // Its default again says in words what another action took meanwhile.
    press("Down");  // player 1's backward
    press("Space");
    // Forward gave up d-pad up when it took the right stick, so backward may have it now, and
    // forward's reset then has to go without it.
    screen.padButton(4, controls::findPadButton("dpup"), true);
    press("Up");
    press("Backspace");
    EXPECT_EQ(screen.message(),
              "player 1's forward: its default again, but for what other actions have: d-pad up");

    for (int i = 0; i < 5; ++i) press("Down");  // player 1's pad
    EXPECT_NE(lineWith("first:").find("Test Pad"), std::string::npos);
    // Space on the pad row steps through the choices and comes round again: from first to second,
    // none, the GUID of the pad plugged in, and first.
    const char* cycle[] = {"second", "none", "0300000000000000000000000000000a", "first"};
    for (const char* choice : cycle) {
        press("Space");
        EXPECT_EQ(screen.message(), std::string("player 1's pad: ") + choice);
    }
    // No event says the stick was let go, so the screen has to drop what a vanished pad held by
    // itself.
    screen.setPads({});  // pulled out: what it held goes
    EXPECT_EQ(lineWith("forward").find(HIGHLIGHT), std::string::npos);
}

// In the check, keys are shown as held and do none of their usual work, until Esc ends it.
TEST_F(Screen, TheKeyboardCheckShowsWhatIsHeld) {
    press("Tab");
    hold("Return");  // player 2's fire: in the check, no save
    hold("R");
    hold("Up");
    hold("Q");
    // The keys are listed in the order they went down, and the whole line is compared, so an extra
    // name would fail too.
    EXPECT_EQ(lineWith("reports"), " the keyboard reports: Return R Up Q");
    const std::string on(1, HIGHLIGHT);
    EXPECT_NE(screen.text().find(on + "forward" + on), std::string::npos);
    EXPECT_NE(screen.text().find(on + "Up" + on), std::string::npos);
    screen.keyUp(static_cast<uint32_t>(findKey("R")));
    // Releasing R takes out that name and keeps the order of the rest.
    EXPECT_EQ(lineWith("reports"), " the keyboard reports: Return Up Q");
    // The keys held were only shown: Up moved no row away from the first,
    // Return saved nothing; Esc ends the check, not the screen.
    EXPECT_NE(lineWith(" > ").find("forward"), std::string::npos);
    press("Escape");
    EXPECT_TRUE(screen.open());
    // Return went down during the check, so a file here would mean that it had saved.
    EXPECT_FALSE(std::filesystem::exists(path));
    press("Escape");
    EXPECT_EQ(screen.state(), ControlsScreen::State::left);
}

// The bindings are read back through loadSettings, so the test covers what the next start of the
// game would get and not just that a file exists.
TEST_F(Screen, EnterSavesEscLeaves) {
    press("Space");
    press("W");
    press("Return");
    EXPECT_EQ(screen.state(), ControlsScreen::State::saved);
    controls::Bindings read;
    std::vector<std::string> messages;
    std::string why;
    ASSERT_EQ(controls::loadSettings(path, read, messages, why), controls::SettingsFile::read);
    EXPECT_EQ(read, screen.bindings());
    EXPECT_TRUE(messages.empty());

    // A second screen with its own path, so the file saved above cannot hide one written on
    // leaving.
    ControlsScreen left(controls::defaultBindings(), folder.file("elsewhere.ini"));
    left.keyDown(1, findKey("Escape"), "Escape");
    EXPECT_EQ(left.state(), ControlsScreen::State::left);
    EXPECT_FALSE(std::filesystem::exists(folder.file("elsewhere.ini")));

    // Where nothing can be written the screen stays, saying why: the reason
    // first on the panel, and the whole of it outside.
    std::ofstream(folder.file("file")) << "x";
    // The screen's third argument is called with the line meant for outside the panel; the test
    // collects these lines to compare them whole.
    std::vector<std::string> said;
    ControlsScreen stuck(controls::defaultBindings(), folder.file("file/grindlor.ini"),
                         [&](const std::string& line) { said.push_back(line); });
    stuck.keyDown(1, findKey("Return"), "Return");
    EXPECT_TRUE(stuck.open());
    // Taken from strerror, so the expected words are the system's own for this error.
    const std::string reason = std::strerror(ENOTDIR);
    // The panel breaks the fault into the reason, the last part of the path and the folder it is
    // in, while the line for outside keeps the full path in one piece.
    EXPECT_EQ(stuck.message(),
              "not saved: " + reason + "\ncannot make the folder file\nin " + folder.path());
    EXPECT_EQ(said, std::vector<std::string>{"the controls are not saved: cannot make the folder " +
                                             folder.file("file") + ": " + reason});
}

// The panel's width in letters, as the screen lays it out.
constexpr size_t PANEL_WIDTH = 96;

// Shown over the title at 640 x 480 in the overlay's font, the panel holds
// every line whole, none reaching its border, and covers the title's key
// help whole (x 44 to 609, y 141 to 261) rather than half of it.
TEST_F(Screen, ThePanelFitsTheFrameAndCoversTheKeyHelp) {
    // A plain file with a name of 150 letters, longer than the panel is wide. The last case puts
    // its settings beneath it, so the save fails and the message has to shorten that name.
    const std::string file = folder.file(std::string(150, 'f'));
    std::ofstream(file) << "x";
    // Does what the fixture's press does, but for the screen it is given, since each case here has
    // its own.
    const auto tap = [](ControlsScreen& s, const char* name) {
        const int key = findKey(name);
        s.keyDown(static_cast<uint32_t>(key), key, name);
        s.keyUp(static_cast<uint32_t>(key));
    };
    struct Case {
        const char* what;
        std::string settings;
        std::function<void(ControlsScreen&)> make;
    };
    const Case cases[] = {
        {"as it opens", path, [](ControlsScreen&) {}},
        {"waiting for player 2's fire", path,
         [&](ControlsScreen& s) {
             for (int i = 0; i < 10; ++i) tap(s, "Down");
             tap(s, "Space");
         }},
        {"many keys held in the check", path,
         [&](ControlsScreen& s) {
             // The thirteen names with the spaces between them come to 129 letters, more than the
             // 96 a line holds, and none is released.
             tap(s, "Tab");
             for (const char* name : {"Left Shift", "Right Shift", "Keypad Enter", "Backspace",
                                      "Page Down", "Right Ctrl", "Left Alt", "Return", "Insert",
                                      "Keypad 7", "Keypad 9", "Scroll Lock", "Caps Lock"})
                 s.keyDown(static_cast<uint32_t>(findKey(name)), findKey(name), name);
         }},
        {"a pad with a long name", path,
         [](ControlsScreen& s) {
             s.setPads({{4, "0300000000000000000000000000000a", std::string(120, 'p'), 0}});
         }},
        {"a save that failed", file + "/x/grindlor.ini", [&](ControlsScreen& s) { tap(s, "Return"); }},
    };
    for (const Case& c : cases) {
        // The callback does nothing, so the failed save's line for outside is simply dropped.
        ControlsScreen shown(controls::defaultBindings(), c.settings, [](const std::string&) {});
        c.make(shown);
        const std::string text = shown.text();
        std::istringstream in(text);
        size_t lines = 0;
        for (std::string line; std::getline(in, line); ++lines) {
            // HIGHLIGHT bytes take up no cell on the screen, so they are left out before a line is
            // measured.
            std::string letters;
            for (char ch : line)
                if (ch != HIGHLIGHT) letters += ch;
            EXPECT_LE(letters.size(), PANEL_WIDTH) << c.what << ": " << line;
            EXPECT_TRUE(letters.empty() || letters.front() == ' ') << c.what << ": " << line;
            // Only a line of the full 96 letters reaches the right edge, so only there must the
            // last letter be a space.
            if (letters.size() == PANEL_WIDTH) {
                EXPECT_EQ(letters.back(), ' ') << c.what << ": " << line;
            }
        }
        // No line is wider than 96 letters, yet the text must measure exactly that, so the panel
        // keeps one width whatever it shows.
        EXPECT_EQ(plat::overlayTextWidth(text), PANEL_WIDTH * plat::OVERLAY_CELL_WIDTH) << c.what;
        const plat::OverlayBox box = plat::overlayBox(text, 640, 480);
        EXPECT_GE(box.right - box.left, plat::overlayTextWidth(text)) << c.what;
        EXPECT_GE(box.bottom - box.top, lines * plat::OVERLAY_LINE_HEIGHT) << c.what;
        EXPECT_LE(box.right, 640u) << c.what;
        EXPECT_LE(box.bottom, 480u) << c.what;
        EXPECT_TRUE(box.left <= 44 && box.right >= 609 && box.top <= 141 && box.bottom >= 261)
            << c.what << ": " << box.left << "," << box.top << " to " << box.right << "," << box.bottom;
    }
}

TEST_F(Screen, AFailedSaveFitsThePanelReasonFirst) {
    // Two folder names of 100 letters make a path that cannot fit on one line, and their different
    // letters show which end of it was kept.
    const std::string deep = folder.file(std::string(100, 'a') + "/" + std::string(100, 'z'));
    std::filesystem::create_directories(deep);
    const std::string oddName = "grindlor-" + std::string(120, 'n') + "\x1b[2J.ini";
    struct Case {
        const char* what;
        std::string path;   // of the settings
        std::string fifo;   // made first, when not empty
        std::string lines;  // the message, the folder's line left out
        std::string said;
    };
    // In the last case the name is cut to 81 letters: 39 from the start (grindlor- and 30 n),
    // three dots, and 39 from the end (28 n and the 11 of the escaped tail). With "cannot write "
    // that makes 94, leaving a space at each side of the 96.
    const Case cases[] = {
        {"a folder that cannot be made", deep + "/file/grindlor.ini", "",
         "not saved: " + std::string(std::strerror(ENOTDIR)) + "\ncannot make the folder file",
         "cannot make the folder " + deep + "/file: " + std::strerror(ENOTDIR)},
        {"a FIFO in the file's place", deep + "/grindlor.ini", deep + "/grindlor.ini",
         "not saved: not a plain file (a FIFO)\ncannot write grindlor.ini",
         "cannot write " + deep + "/grindlor.ini: not a plain file (a FIFO)"},
        {"a long name with a control byte", deep + "/" + oddName, deep + "/" + oddName,
         "not saved: not a plain file (a FIFO)\ncannot write grindlor-" + std::string(30, 'n') +
             "..." + std::string(28, 'n') + "\\x1b[2J.ini",  // the escape kept whole
         "cannot write " + deep + "/grindlor-" + std::string(120, 'n') +
             "\\x1b[2J.ini: not a plain file (a FIFO)"},
    };
    std::ofstream(deep + "/file") << "x";
    for (const Case& c : cases) {
        if (!c.fifo.empty()) {
            // Without the FIFO in its place the save would succeed, so the test stops here if it
            // cannot be made.
            ASSERT_EQ(::mkfifo(c.fifo.c_str(), 0600), 0) << c.what;
        }
        std::vector<std::string> said;
        ControlsScreen failing(controls::defaultBindings(), c.path,
                               [&](const std::string& line) { said.push_back(line); });
        failing.keyDown(1, findKey("Return"), "Return");
        EXPECT_TRUE(failing.open()) << c.what;
        const std::string& message = failing.message();
        const size_t folderLine = message.rfind("\nin ");
        // Must hold before the text is cut: npos plus 4 would wrap round to 3 and take the wrong
        // piece.
        ASSERT_NE(folderLine, std::string::npos) << c.what << ": " << message;
        EXPECT_EQ(message.substr(0, folderLine), c.lines) << c.what;
        // The folder from the middle: its start, "...", its end.
        const std::string in = message.substr(folderLine + 4);
        // 91 letters: the panel's 96 less "in " and a space at each side, so the shortened folder
        // fills its line exactly.
        EXPECT_EQ(in.size(), PANEL_WIDTH - 5) << c.what << ": " << in;
        EXPECT_EQ(in.substr(0, 5), deep.substr(0, 5)) << c.what;
        EXPECT_NE(in.find("..."), std::string::npos) << c.what;
        EXPECT_EQ(in.substr(in.size() - 10), std::string(10, 'z')) << c.what;
        EXPECT_EQ(said, std::vector<std::string>{"the controls are not saved: " + c.said}) << c.what;
        // Every line of the panel within its width, and no control byte in it.
        std::istringstream panel(failing.text());
        for (std::string line; std::getline(panel, line);) {
            size_t letters = 0;
            for (char ch : line) {
                if (ch == HIGHLIGHT) continue;
                ++letters;
                // The cast matters where char is signed: bytes of UTF-8 letters would be negative
                // there and would look like control bytes.
                EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << c.what << ": " << line;
            }
            EXPECT_LE(letters, PANEL_WIDTH) << c.what << ": " << line;
        }
    }
}

}  // namespace
