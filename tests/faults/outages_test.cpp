// Start-up steps failing, no sound device, sound buffers and the display
// taken away mid-match, and hostile bitmap files behind the file fallback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "display/display.h"
#include "game/records.h"
#include "harness.h"
#include "platform/soft/faults.h"
#include "platform/kernel.h"
#include "platform/soft/mixer.h"
#include "sound/effects.h"
#include "platform/soft/resources.h"

namespace {

using namespace faults_harness;

// Each case runs in its own child, so one fault flag does not carry over into the next case. The
// child's answer is the start-up result, a space, the message boxes with ";" after each, and "
// objects left" if a global still holds something. A second box or a leftover object therefore
// breaks the exact comparison.
TEST(Startup, EachFailingStepEndsWithTheOneMessageAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        // A pointer to member lets the table name the flag, which the loop then sets through .* on
        // the fault record.
        bool plat::Faults::*fault;
        bool message;
    };
    // The window case is the one that expects no message box, so its whole answer is "0 " with
    // nothing after the space.
    const Case cases[] = {
        {"window", &plat::Faults::createWindow, false},
        {"device", &plat::Faults::createDevice, true},
        {"cooperative level", &plat::Faults::cooperativeLevel, true},
        {"display mode", &plat::Faults::displayMode, true},
        {"primary", &plat::Faults::primarySurface, true},
        {"back buffer", &plat::Faults::backBuffer, true},
        {"palette entries", &plat::Faults::paletteEntries, true},
    };
    for (const Case& c : cases) {
        std::string out = inChild([&] {
            int started = startGame(1, [&] { plat::faults().*c.fault = true; });
            std::string boxes;
            for (const std::string& box : backend().messageBoxes) boxes += box + ";";
            // One non-null global among these is enough to fail the case, so a display or sound
            // object added to start-up needs a place in this list too.
            const bool anyLeft = displayDevice || primarySurface || backBuffer ||
                                 backgroundSurface || spriteSurface || titleSurface ||
                                 spritePalette || titlePalette || soundDevice || sndIntro;
            return std::to_string(started) + " " + boxes + (anyLeft ? " objects left" : "");
        });
        EXPECT_EQ(out, c.message ? "0 Grindlor: DirectDraw Init FAILED;" : "0 ") << c.name;
    }
}

// A whole match to its end and on into the game-over sequence.
void playToTheEnd() {
    // 150 ticks of play, then the deciding point is set up for player index 0. The tick that ends
    // the match also runs the game-over block, so the 150 ticks that follow leave gameOverTicks at
    // 150, the number the next test expects.
    startMatchAndPlay(150);
    lastPointNext(0);
    tick(150);
}

// Compares the state and the game-over count after a full match with one fixed answer, "1 state 2
// over 150", whatever is missing. Only the last word varies, and it follows the sound device
// alone: without the memory context the match must still be heard.
TEST(Startup, WithoutSoundDeviceOrMemoryContextAWholeMatchStillPlays) {
    struct Case {
        const char* name;
        bool sound;
        bool memoryContext;
    };
    const Case cases[] = {{"no sound device", false, true},
                          {"no memory context", true, false},
                          {"neither", false, false}};
    for (const Case& c : cases) {
        std::string out = inChild([&] {
            backend();
            int started = startGame(3, [&] {
                // The table says what is present while the flags say what fails, hence the
                // negations.
                plat::faults().soundDevice = !c.sound;
                plat::faults().memoryContext = !c.memoryContext;
                plat::headless::current().captureAudio = true;
            });
            playToTheEnd();
            bool heard = false;
            // One sample other than zero in the whole capture counts as heard.
            for (int16_t s : backend().audio) heard = heard || s != 0;
            return std::to_string(started) + " state " + std::to_string(gameState) + " over " +
                   std::to_string(gameOverTicks) + (heard ? " heard" : " silent");
        });
        EXPECT_EQ(out, std::string("1 state 2 over 150") + (c.sound ? " heard" : " silent"))
            << c.name;
    }
}

// Plays the same 200 ticks twice from tick 100 of a match: first in a nested child without the
// loss, then in this process after the sound buffers are lost. The nested fork leaves this process
// at tick 100, so the two records can be compared directly.
TEST(SoundLoss, BuffersLostMidMatchSoundAgainAndChangeNothingInTheGame) {
    std::string out = inChild([] {
        startGame(5, [] { plat::headless::current().captureAudio = true; });
        startMatchAndPlay(100);
        const std::string clean = inChild([] {
            tick(200);
            return gameRecords();
        });
        plat::loseAllSoundBuffers();
        // Remembers where the capture stood, so that sound from before the loss cannot pass for
        // sound after it; the list of calls is cleared for the same reason.
        const size_t lostAt = backend().audio.size();
        plat::headless::current().soundCalls.clear();
        tick(200);
        int plays = 0;
        for (const plat::SoundCall& call : plat::headless::current().soundCalls) plays += call.play;
        bool heard = false;
        for (size_t i = lostAt; i < backend().audio.size(); ++i)
            heard = heard || backend().audio[i] != 0;
        std::string report;
        if (gameRecords() != clean) report += "the game changed\n";
        if (plays == 0) report += "nothing played after the loss\n";
        if (!heard) report += "silent after the loss\n";
        return report;
    });
    EXPECT_EQ(out, "");
}

// Focus lost and regained, as the SDL backend reports it in full screen: the
// surfaces are lost with it. No tick runs meanwhile; afterwards the game
// goes on from where it stood, and the second tick shows everything again.
TEST(Focus, LostAndRegainedMidMatchAndInTheGameOverSequence) {
    struct Case {
        const char* name;
        void (*reach)();
    };
    const Case cases[] = {
        {"match", [] { startMatchAndPlay(90); }},
        {"game over", [] {
             startMatchAndPlay(60);
             lastPointNext(1);
             tick(140);
         }},
    };
    for (const Case& c : cases) {
        std::string out = inChild([&] {
            startGame(9);
            c.reach();
            // The first tick gives its records without the frame hash, because the picture may
            // still be incomplete right after the surfaces were lost. The second and third add the
            // hash and so must match in the picture as well.
            auto threeTicks = [] {
                std::string seen;
                for (int i = 0; i < 3; ++i) {
                    tick();
                    seen += (i == 0 ? gameRecords() : snapshot()) + "--\n";
                }
                return seen;
            };
            // Taken in a child before the focus goes, so this process still stands at the same
            // tick when the faulted run is compared with it.
            const std::string clean = inChild(threeTicks);
            const int32_t before = frameCounter;
            activate(false);
            plat::loseAllSurfaces();
            tick(50);
            std::string report;
            if (frameCounter != before) report += "ticks ran while inactive\n";
            activate(true);
            if (inChild(threeTicks) != clean) report += "differs after regaining the focus\n";
            return report;
        });
        EXPECT_EQ(out, "") << c.name;
    }
}

// The bitmaps reached through the file fallback (no resource of the name,
// a file of that name in the current folder), each file hostile.
std::vector<uint8_t> realBitmapFile(const char* name) {
    plat::HRSRC found = plat::FindResourceA(nullptr, name, plat::RT_BITMAP);
    const auto* data = static_cast<const uint8_t*>(plat::LockResource(plat::LoadResource(nullptr, found)));
    const uint32_t size = plat::SizeofResource(nullptr, found);
    std::vector<uint8_t> file = {'B', 'M'};
    // A bitmap resource lacks the 14-byte file header, so it is put in front here, with its size
    // field stored low byte first. A resource of 1000 bytes gives 1014, or 0x3F6, written as F6 03
    // 00 00.
    const uint32_t total = size + 14;
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(total >> (8 * i)));
    file.insert(file.end(), 8, 0);  // reserved, and 0: pixels after the table
    file.insert(file.end(), data, data + size);
    return file;
}

// Overwrites four bytes, low byte first, without growing the vector, so at + 3 has to lie inside
// it. The value 0xFFFFFFF0 at 10 becomes F0 FF FF FF.
void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Offsets count from the start of the file: 10 is the pixel offset, 18 the width, 22 the height
// and 14 + 32 the colour count. The headers end at 14 + 40 = 54, and 1024 bytes more hold 256
// colours of four bytes. A kind that matches no branch returns the real file unchanged, so a
// misspelt one would test nothing hostile.
std::vector<uint8_t> hostile(const std::string& kind, const char* name) {
    std::vector<uint8_t> file = realBitmapFile(name);
    if (kind == "truncated") file.resize(file.size() / 2);
    else if (kind == "header only") file.resize(14 + 40 + 100);
    else if (kind == "huge dimensions") put32(file, 18, 1u << 30), put32(file, 22, 1u << 30);
    else if (kind == "negative width") put32(file, 18, 0xFFFFFF00u);
    else if (kind == "lying pixel offset") put32(file, 10, 0xFFFFFFF0u);
    else if (kind == "lying colour count") put32(file, 14 + 32, 0x7FFFFFFFu);
    else if (kind == "run past the row") {
        // A run of 200 pixels in each row of a 640-wide picture, row after row.
        file.resize(14 + 40 + 1024);
        // Each row gets four pairs of count and colour, 4 * 200 = 800 pixels. The fourth run
        // starts at 600 and so passes the edge at 640.
        for (int row = 0; row < 4; ++row)
            for (uint8_t b : {uint8_t{200}, uint8_t{7}, uint8_t{200}, uint8_t{7}, uint8_t{200},
                              uint8_t{7}, uint8_t{200}, uint8_t{7}})
                file.push_back(b);
    } else if (kind == "empty") file.clear();
    else if (kind == "not a bitmap") file.assign({'h', 'e', 'l', 'l', 'o', '\n'});
    return file;
}

// Compares each byte with the same channel of the first pixel, so byte 7 is held against byte 1.
// An empty frame gives false, which keeps a missing picture from passing as a blank one.
bool uniform(const std::vector<uint8_t>& rgb) {
    for (size_t i = 3; i < rgb.size(); ++i)
        if (rgb[i] != rgb[i % 3]) return false;
    return !rgb.empty();
}

TEST(HostileBitmapFiles, TheGameRunsAndDrawsNothingWhereTheBitmapsFailed) {
    const char* kinds[] = {"truncated",          "header only",        "huge dimensions",
                           "negative width",     "lying pixel offset", "lying colour count",
                           "run past the row",   "empty",              "not a bitmap"};
    for (const char* kind : kinds) {
        std::string out = inChild([&] {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/grindlor-faults-XXXXXX";
            // mkdtemp writes the finished name over the X's, so it needs a writable,
            // null-terminated buffer.
            std::vector<char> folder(pattern.begin(), pattern.end());
            folder.push_back('\0');
            // The change of folder happens in the child and leaves the test process where it was.
            if (!mkdtemp(folder.data()) || chdir(folder.data()) != 0) return std::string("no folder");
            int started = startGame(11, [&] {
                for (const char* name : {"BACK", "SPRITES", "INTROPIC"}) {
                    // Has to come before setResource below, since the hostile file is made from
                    // the real resource.
                    std::vector<uint8_t> bytes = hostile(kind, name);
                    FILE* f = std::fopen(name, "wb");
                    if (bytes.size()) std::fwrite(bytes.data(), 1, bytes.size(), f);
                    std::fclose(f);
                    plat::setResource(name, plat::RT_BITMAP, nullptr, 0);
                }
            });
            std::string report = started ? "" : "did not start\n";
            tick(4);
            if (!uniform(backend().shownFrame())) report += "title drew something\n";
            startMatchAndPlay(200);
            if (!uniform(backend().shownFrame())) report += "match drew something\n";
            // The game must go on behind the blank picture: after 200 ticks with the drive key
            // held, tank 0 may not stand at column 1, row 33 of its coordinates.
            if (tanks[0].x == 1 && tanks[0].y == 33) report += "tank 0 never moved\n";
            lastPointNext(1);
            tick(150);
            if (gameState != STATE_GAME_OVER) report += "match did not end\n";
            if (!uniform(backend().shownFrame())) report += "game over drew something\n";
            // The files go first because rmdir removes only an empty folder.
            for (const char* name : {"BACK", "SPRITES", "INTROPIC"}) std::remove(name);
            rmdir(folder.data());
            return report;
        });
        EXPECT_EQ(out, "") << kind;
    }
}

}  // namespace
