/*
 * Checks that a run's drivers and the platform's display hooks are in place for as long as a
 * drivers::Assembly lives, and which driver ends up in front. Each Assembly is built in a block of
 * its own, so that its end comes at a known point: the hooks are looked at again after it, and the
 * recorder's demo is finished and read only then. The hooks and the computer's seats outlive a
 * test, so each test clears at its end what it set.
 */
#include "drivers/assemble.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/snapshot.h"
#include "computer/computer.h"
#include "drivers/recorder.h"
#include "platform/headless/headless.h"
#include "platform/soft/faults.h"
#include "platform/window.h"
#include "support/scratch_folder.h"

namespace {

using namespace plat;
using testing_support::readText;

// Hooks a test may have left, told apart from the platform's.
void otherLoss() {}
uint64_t otherVersion(DisplaySurface*) { return 0; }

TEST(Assembly, EveryHookOfARunIsSetWithItsDriversAndGivenBackAfterIt) {
    headless::HeadlessBackend& backend = headless::install();
    loseDisplaySurfaces = otherLoss;
    displaySurfaceVersion = otherVersion;
    Driver player;
    for (const bool played : {true, false}) {
        SCOPED_TRACE(played ? "played in the keyboard's place" : "the keyboard's own");
        {
            // Never started, so it counts as not wanted: with no computer either, the run has no
            // driver at all and front() is null.
            drivers::Recorder notRecording;
            const drivers::Assembly assembly =
                played ? drivers::Assembly(backend, player) : drivers::Assembly(backend, &notRecording, false);
            EXPECT_EQ(backend.driver(), played ? &player : nullptr);
            EXPECT_EQ(assembly.front(), backend.driver());
            EXPECT_EQ(loseDisplaySurfaces, &loseAllSurfaces);
            EXPECT_EQ(displaySurfaceVersion, &surfaceVersion);
        }
        EXPECT_EQ(backend.driver(), nullptr);
        EXPECT_EQ(loseDisplaySurfaces, &otherLoss);
        EXPECT_EQ(displaySurfaceVersion, &otherVersion);
    }
    loseDisplaySurfaces = nullptr;
    displaySurfaceVersion = nullptr;
}

// The keyboard's own run: the computer's seat in front of the recorder, each
// there only when wanted; the seat keeps the computer's tank's keys from the
// game and hands the rest to the recorder, which keeps them in its demo.
TEST(Assembly, TheKeyboardsRunHasTheSeatInFrontOfTheRecorderEachOnlyWhenWanted) {
    headless::HeadlessBackend& backend = headless::install();
    std::vector<computer::Seat> seats;
    std::string why;
    ASSERT_TRUE(computer::addSeat("2", seats, why)) << why;
    struct Case {
        bool recording;
        bool computers;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.recording ? "recorded" : "not recorded") +
                     (c.computers ? ", with the computer" : ""));
        testing_support::ScratchFolder folder;
        const std::string path = folder.file("run.demo");
        drivers::Recorder recorder;
        if (c.recording) {
            ASSERT_TRUE(recorder.start(path, 3)) << recorder.message();
        }
        computer::startComputers(c.computers ? seats : std::vector<computer::Seat>{}, 3);
        {
            const drivers::Assembly assembly(backend, &recorder, c.computers);
            Driver* front = assembly.front();
            if (!c.recording && !c.computers) {
                EXPECT_EQ(front, nullptr);
                continue;
            }
            ASSERT_NE(front, nullptr);
            // With the computer on, the seat is in front, so VK_UP gets false and 'R' true; with
            // the recorder alone both get true.
            EXPECT_EQ(front == &recorder, !c.computers);
            EXPECT_EQ(front->backendMessage(WM_KEYDOWN, VK_UP), !c.computers) << "player 2's key";
            EXPECT_TRUE(front->backendMessage(WM_KEYDOWN, 'R')) << "player 1's key";
            // Posted to the front, not straight to the recorder: with the computer on, these two
            // reach the demo only if the seat passes them on.
            front->backendPosted(WM_ACTIVATEAPP, 1);
            front->backendPosted(WM_KEYDOWN, 'R');
        }
        if (!c.recording) continue;
        ASSERT_TRUE(recorder.finish()) << recorder.message();
        const std::string demo = readText(path);
        EXPECT_NE(demo.find("0 activate\n0 down R\n"), std::string::npos) << demo;
    }
    computer::startComputers({}, 0);
}

}  // namespace
