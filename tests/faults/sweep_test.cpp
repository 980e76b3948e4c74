// Every copy, fill and flip of a tick, in every game state, meets a surface
// loss once (and, separately, a busy display for many attempts): the game
// goes on, the tick after the loss is complete again with the maze in it,
// and nothing the game keeps is lost or changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "game/random.h"
#include "game/records.h"
#include "harness.h"
#include "platform/soft/faults.h"
#include "platform/window.h"

namespace {

using namespace faults_harness;

struct Scenario {
    const char* name;
    void (*reach)();  // from start-up to the tick under test
};

void title() { tick(3); }
void titleExit() {
    tick(2);
    press(plat::VK_SPACE);  // the next tick leaves the title
}
void play() {
    startMatchAndPlay(120);  // shells in flight, tanks moving
    bonus = Bonus{3, 5, 200};
}
void matchEnds() {
    startMatchAndPlay(60);
    lastPointNext(1);  // the next tick runs the play block, then the game-over block
}
void gameOverFire() {
    matchEnds();
    tick(20);
}
void gameOverBanner() {
    matchEnds();
    tick(130);
}

const Scenario SCENARIOS[] = {
    {"title", title},
    {"title exit", titleExit},
    {"play", play},
    {"match ends", matchEnds},
    {"game over", gameOverFire},
    {"game over with banner", gameOverBanner},
};

// How many copies, fills and flips the next tick makes.
uint32_t sitesOfNextTick() {
    std::string out = inChild([] {
        plat::faults().loseSurfacesAt = UINT32_MAX;
        tick();
        return std::to_string(UINT32_MAX - plat::faults().loseSurfacesAt);
    });
    return static_cast<uint32_t>(std::stoul(out));
}

// The records without the smoke: a copy that fails ends the smoke pass of
// its tick on purpose, leaving the later puffs unmoved and their random
// draws unmade.
std::string recordsBesidesSmoke() {
    std::istringstream in(gameRecords());
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("smoke", 0) != 0) out += line + "\n";
    return out;
}

// Runs in a child at the scenario's tick: the tick under test (faulted by
// `arm`), then two more. Gives the records after the first, and the records
// and shown frame after the second and third. The smoke and the generator are
// set alike after the first tick, so the later ticks can be compared whole.
std::string threeTicks(const std::function<void()>& arm) {
    return inChild([&] {
        arm();
        tick();
        std::string out = recordsBesidesSmoke() + "--\n";
        for (SmokePuff& puff : smokePuffs) puff = SmokePuff{0, 0};
        randomState = 12345;
        tick();
        out += snapshot() + "--\n";
        tick();
        return out + snapshot();
    });
}

// Faults whose following ticks differ from the clean run, one per line.
std::string sweep(const Scenario& scenario, std::string& framesDiffer) {
    std::string out = inChild([&] {
        if (!startGame(7)) return std::string("start-up failed");
        scenario.reach();
        std::ostringstream report;
        const uint32_t sites = sitesOfNextTick();
        if (sites < 2) report << "only " << sites << " sites\n";
        const std::string clean = threeTicks([] {});
        const std::string cleanRecords = clean.substr(0, clean.find("--\n"));
        std::ostringstream later;
        for (uint32_t n = 1; n <= sites; ++n) {
            const std::string lost = threeTicks([n] { plat::faults().loseSurfacesAt = n; });
            if (lost.rfind("CHILD", 0) == 0) {
                report << "loss at site " << n << ": " << lost << "\n";
                continue;
            }
            // The tick of the loss may lack a piece; the one after it must not.
            const std::string lostRecords = lost.substr(0, lost.find("--\n"));
            if (lostRecords != cleanRecords)
                report << "loss at site " << n << " of " << sites << " changed the game:\n"
                       << lostRecords;
            if (lost.substr(lost.find("--\n")) != clean.substr(clean.find("--\n")))
                later << "loss at site " << n << " of " << sites << "\n";
        }
        for (uint32_t n : {1u, sites / 2, sites, 3 * sites + 1}) {
            const std::string busy = threeTicks([n] { plat::faults().stillDrawing = n; });
            if (busy != clean) report << "still drawing " << n << " times: ticks differ\n";
        }
        return report.str() + "==\n" + later.str();
    });
    const size_t split = out.find("==\n");
    if (split == std::string::npos) return out;
    framesDiffer = out.substr(split + 3);
    return out.substr(0, split);
}

class FaultSweep : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultSweep, EverySiteRecoversByTheNextTick) {
    const Scenario& scenario = GetParam();
    std::string framesDiffer;
    EXPECT_EQ(sweep(scenario, framesDiffer), "") << scenario.name;
    EXPECT_EQ(framesDiffer, "") << scenario.name << ": the ticks after the loss differ";
}

INSTANTIATE_TEST_SUITE_P(States, FaultSweep, ::testing::ValuesIn(SCENARIOS),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

}  // namespace
