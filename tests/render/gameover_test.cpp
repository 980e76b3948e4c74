// The game-over sequence: fire frames, the smoke's start, drift, drawing and
// random draws, the passes that a failed copy cuts short, and the banner's
// and prompt's positions.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "display/display.h"
#include "game/random.h"
#include "game/records.h"
#include "render/atlas.h"
#include "render/gameover.h"
#include "support/game_records.h"
#include "support/recording_display.h"

using namespace plat;
using recording::Call;
using recording::text;

namespace {

// The generator's state after `count` draws from `state`.
uint32_t stateAfter(uint32_t state, int count) {
    uint32_t saved = randomState;
    seedRandom(state);
    for (int i = 0; i < count; ++i) nextRandom();
    uint32_t after = randomState;
    randomState = saved;
    return after;
}

// Generator states worked out once, and what the game-over step makes of
// them. The first draw from STARTING_STATE starts a puff; the draws after it
// move the live puffs, in record order, by STARTING_DRIFTS.
constexpr uint32_t STARTING_STATE = 26;
constexpr int32_t STARTING_DRIFTS[SMOKE_COUNT] = {0, 0, -1, 2, -2, 3, 2, 1, 2, 2};
// The first draw from each of these starts no puff; the second moves the
// first live puff by `drift`.
struct QuietState {
    int32_t drift;
    uint32_t state;
};
constexpr QuietState QUIET_STATES[] = {{-2, 8}, {-1, 5}, {0, 2}, {1, 10}, {2, 7}, {3, 1}};

uint32_t quietState(int32_t drift) {
    for (const QuietState& quiet : QUIET_STATES)
        if (quiet.drift == drift) return quiet.state;
    ADD_FAILURE() << "no quiet state listed for drift " << drift;
    return 0;
}

class GameOver : public ::testing::Test, public recording::RecordingDisplay {
protected:
    void SetUp() override { testing_support::resetGameRecords(); }

    std::vector<Call> smokeCopies() const {
        std::vector<Call> copies;
        for (size_t i = 1; i < back.calls.size(); ++i) copies.push_back(back.calls[i]);
        return copies;
    }
};

TEST_F(GameOver, FireLoopsOverFourFramesOnTheLosingTank) {
    const int32_t frames[16] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    struct Case {
        int32_t ticks, frame;
    };
    std::vector<Case> cases;
    for (int32_t n = 0; n < 16; ++n) cases.push_back({n, frames[n]});
    cases.push_back({300, 3});
    cases.push_back({499, 0});
    tanks[0] = {40, 50, 0, 5, 1, 0, 0, 0};
    tanks[1] = {200, 100, 0, 0, 1, 0, 0, 0};
    for (uint8_t w : {0, 1}) {
        winner = w;
        const Tank& loser = tanks[1 - w];
        for (const Case& c : cases) {
            back.calls.clear();
            gameOverTicks = c.ticks;
            seedRandom(QUIET_STATES[0].state);
            drawGameOver();
            ASSERT_EQ(back.calls.size(), 1u);
            const Call& fire = back.calls[0];
            EXPECT_EQ(fire.source, &sprites);
            EXPECT_EQ(text(fire.sourceRect), text(SPR_EXPLOSION(c.frame))) << c.ticks;
            EXPECT_EQ(fire.dest.left, loser.x + 8);
            EXPECT_EQ(fire.dest.top, loser.y);
            EXPECT_EQ(fire.flags, DDBLTFAST_SRCCOLORKEY);
        }
    }
}

TEST_F(GameOver, APuffLivesFromTheWreckToTheTopOfTheScreen) {
    // A tank at y 441 starts puffs at 421; each is first seen at 420 and
    // last at 0, 421 ticks in all.
    tanks[1] = {40, 441, 0, 0, 1, 0, 0, 0};
    seedRandom(STARTING_STATE);
    drawGameOver();
    EXPECT_EQ(smokePuffs[0].y, 420);
    EXPECT_EQ(smokePuffs[0].x, 40 + STARTING_DRIFTS[0]);
    EXPECT_EQ(randomState, stateAfter(STARTING_STATE, 2));

    std::vector<int32_t> drawnAt;
    auto record = [&] {
        for (const Call& copy : smokeCopies()) {
            EXPECT_TRUE(copy.succeeded);
            // The two shapes take turns every 8 pixels of rise.
            EXPECT_EQ(text(copy.sourceRect), text(SPR_SMOKE((copy.dest.top / 8) % 2)));
            drawnAt.push_back(copy.dest.top);
        }
    };
    record();
    for (int tick = 2; tick <= 422; ++tick) {
        back.calls.clear();
        const QuietState& quiet = QUIET_STATES[tick % std::size(QUIET_STATES)];
        seedRandom(quiet.state);
        int32_t x = smokePuffs[0].x;
        drawGameOver();
        if (tick <= 421) {
            EXPECT_EQ(smokePuffs[0].x, x + quiet.drift);
            EXPECT_EQ(randomState, stateAfter(quiet.state, 2));
        } else {
            // Free again: skipped, and only the start test draws.
            EXPECT_EQ(randomState, stateAfter(quiet.state, 1));
            EXPECT_TRUE(smokeCopies().empty());
        }
        record();
    }
    ASSERT_EQ(drawnAt.size(), 421u);
    for (int32_t i = 0; i < 421; ++i) EXPECT_EQ(drawnAt[i], 420 - i);
    EXPECT_EQ(smokePuffs[0].y, 0);

    // The freed record is the first one a new puff takes.
    seedRandom(STARTING_STATE);
    drawGameOver();
    EXPECT_EQ(smokePuffs[0].y, 420);
    EXPECT_EQ(smokePuffs[1].y, 0);
}

TEST_F(GameOver, TenLivePuffsTakeNoNewOneAndDrawInRecordOrder) {
    tanks[1] = {300, 300, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < SMOKE_COUNT; ++i) smokePuffs[i] = {50 + 40 * i, 100 + i};
    seedRandom(STARTING_STATE);
    drawGameOver();
    EXPECT_EQ(randomState, stateAfter(STARTING_STATE, 11));
    std::vector<Call> copies = smokeCopies();
    ASSERT_EQ(copies.size(), 10u);
    for (int i = 0; i < SMOKE_COUNT; ++i) {
        int32_t x = 50 + 40 * i + STARTING_DRIFTS[i];
        EXPECT_EQ(smokePuffs[i].x, x) << i;
        EXPECT_EQ(smokePuffs[i].y, 99 + i) << i;
        EXPECT_EQ(copies[i].dest.left, x) << i;
        EXPECT_EQ(copies[i].dest.top, 99 + i) << i;
    }
}

TEST_F(GameOver, PuffsAtTheRightEdgeMoveUndrawnUntilTheyDriftBack) {
    tanks[1] = {300, 300, 0, 0, 1, 0, 0, 0};
    struct Step {
        int32_t drift;      // the move the draw gives
        int32_t x, y;       // the puff afterwards
        bool drawn;
    };
    smokePuffs[0] = {611, 200};
    const Step steps[] = {
        {1, 612, 199, false}, {3, 615, 198, false}, {-2, 613, 197, false},
        {-2, 611, 196, true}, {0, 611, 195, true},
    };
    for (const Step& step : steps) {
        back.calls.clear();
        seedRandom(quietState(step.drift));
        drawGameOver();
        EXPECT_EQ(smokePuffs[0].x, step.x);
        EXPECT_EQ(smokePuffs[0].y, step.y);
        ASSERT_EQ(smokeCopies().size(), step.drawn ? 1u : 0u) << step.x;
    }
}

TEST_F(GameOver, APuffOffTheLeftEdgeEndsTheSmokePass) {
    // A wreck at the left edge: the first puff drifts to x -1, its copy
    // would leave the screen and fails, and the puff after it waits.
    tanks[1] = {0, 300, 0, 0, 1, 0, 0, 0};
    smokePuffs[0] = {1, 100};
    smokePuffs[1] = {300, 200};
    const uint32_t state = quietState(-2);
    seedRandom(state);
    drawGameOver();
    EXPECT_EQ(smokePuffs[0].x, -1);
    EXPECT_EQ(smokePuffs[0].y, 99);
    EXPECT_EQ(smokePuffs[1].x, 300);
    EXPECT_EQ(smokePuffs[1].y, 200);
    EXPECT_EQ(randomState, stateAfter(state, 2));
    ASSERT_EQ(back.calls.size(), 2u);
    EXPECT_FALSE(back.calls[1].succeeded);
}

TEST_F(GameOver, AFailedFireCopyLeavesTheSmokeAlone) {
    tanks[1] = {300, 300, 0, 0, 1, 0, 0, 0};
    smokePuffs[3] = {100, 100};
    back.results = {DDERR_GENERIC};
    seedRandom(STARTING_STATE);
    drawGameOver();
    EXPECT_EQ(back.calls.size(), 1u);
    EXPECT_EQ(randomState, STARTING_STATE);  // not one draw
    EXPECT_EQ(smokePuffs[0].y, 0);
    EXPECT_EQ(smokePuffs[3].x, 100);
    EXPECT_EQ(smokePuffs[3].y, 100);
}

TEST_F(GameOver, BannerRisesAndPromptComesDownToRest) {
    struct Case {
        int32_t ticks, banner, prompt;
    };
    const Case cases[] = {
        {101, 450, 29}, {102, 446, 33}, {152, 246, 233}, {160, 214, 265},
        {161, 210, 269}, {162, 213, 266}, {163, 213, 266}, {300, 213, 266}, {499, 213, 266},
    };
    for (uint8_t w : {0, 1}) {
        winner = w;
        for (const Case& c : cases) {
            back.calls.clear();
            gameOverTicks = c.ticks;
            drawWinnerBanner();
            ASSERT_EQ(back.calls.size(), 2u);
            const Call& banner = back.calls[0];
            const Call& prompt = back.calls[1];
            EXPECT_EQ(text(banner.sourceRect), text(SPR_BANNER(w)));
            EXPECT_EQ(text(banner.dest), text(RECT{120, c.banner, 528, c.banner + 25}))
                << c.ticks;
            EXPECT_EQ(text(prompt.sourceRect), text(SPR_PROMPT));
            EXPECT_EQ(text(prompt.dest), text(RECT{212, c.prompt, 410, c.prompt + 16}))
                << c.ticks;
            EXPECT_EQ(banner.source, &sprites);
            EXPECT_EQ(banner.flags, DDBLTFAST_SRCCOLORKEY);
            EXPECT_EQ(prompt.flags, DDBLTFAST_SRCCOLORKEY);
        }
    }
}

TEST_F(GameOver, AFailedBannerCopyLeavesOutThePrompt) {
    gameOverTicks = 200;
    back.results = {DDERR_GENERIC};
    drawWinnerBanner();
    EXPECT_EQ(back.calls.size(), 1u);
}

}  // namespace
