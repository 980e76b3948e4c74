// The title screen's effects: the sine table, the wave's phases and slices,
// the spin's phases, widths and mirroring, the palette rotation and the
// order of one title frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/display.h"
#include "render/title.h"
#include "support/game_records.h"
#include "support/recording_display.h"

using namespace plat;
using recording::Call;
using recording::text;

namespace {

// The offsets amplitude 5 gives, as runs of phases: each entry is the last
// phase of a run and the offset of the whole run.
struct Run {
    // Inclusive; a run starts one phase after the previous entry's last, so the entries must stay
    // in ascending order.
    uint32_t last;
    int32_t offset;
};
// The value is 5 * sin(2 * pi * p / 252) cut toward zero: phase 8 gives 0.99 and so 0, phase 9
// gives 1.11 and so 1. Both sides of the half period cut to 0, which makes the run 118 to 134 so
// long, and only phases 63 and 189 reach the full 5.
constexpr Run AMPLITUDE_5_RUNS[] = {
    {8, 0},     {16, 1},   {25, 2},   {37, 3},   {62, 4},   {63, 5},   {88, 4},
    {100, 3},   {109, 2},  {117, 1},  {134, 0},  {142, -1}, {151, -2}, {163, -3},
    {188, -4},  {189, -5}, {214, -4}, {226, -3}, {235, -2}, {243, -1}, {251, 0},
};

int32_t expectedOffset5(uint32_t p) {
    p %= 252;
    for (const Run& run : AMPLITUDE_5_RUNS)
        if (p <= run.last) return run.offset;
    // Not reached while the last run ends at 251. The value lies far outside -5 to 5, so a gap at
    // the table's end would show up as a failed comparison.
    return 99;
}

class TitleEffects : public ::testing::Test, public recording::RecordingDisplay {
protected:
    // Wave and spin phases are globals that the drawing calls advance. Tests that expect a first
    // phase of 3 or 10 count on starting from 0 here, whatever test ran before.
    void SetUp() override { testing_support::resetGameRecords(); }
};

// Exact equality works because dividing a whole number by 1e6 gives the double nearest to that
// six-digit decimal, which is also what a six-digit literal in the table becomes.
TEST(SineTable, IsTheRoundedSineOverTheWholePeriod) {
    for (uint32_t p = 0; p < 252; ++p) {
        double rounded = std::round(std::sin(2 * M_PI * p / 252) * 1e6) / 1e6;
        EXPECT_EQ(sineLookup(p), rounded) << "p " << p;
    }
    // Fixed values that don't depend on the formula above. Phase 42 is a sixth of the period, 60
    // degrees, and phase 63 is the quarter where the sine peaks.
    EXPECT_EQ(sineTable[1], 0.024931);
    EXPECT_EQ(sineTable[42], 0.866025);
    EXPECT_EQ(sineTable[62], 0.999689);
    EXPECT_EQ(sineTable[63], 1.0);
}

TEST(WaveOffset, AmplitudeFiveTruncatesTowardZero) {
    // The negative half is where truncation differs from rounding down: phase 188 gives about
    // -4.998, which must become -4 and not -5.
    for (uint32_t p = 0; p < 252; ++p) EXPECT_EQ(waveOffset(p, 5), expectedOffset5(p)) << p;
}

TEST(WaveOffset, PhaseSumsPastThePeriodWrap) {
    // 252 is S(0) and 253 is S(1); the title's last column (j = 155, divisor
    // 20) adds 775, which is the phase plus 19 one period on.
    EXPECT_EQ(waveOffset(252, 1000), 0);
    // S(1) is 0.024931, so amplitude 1000 gives 24.931, cut to 24. The large amplitude makes a
    // shift of one phase visible, where amplitude 5 would give 0 for both.
    EXPECT_EQ(waveOffset(253, 1000), 24);
    EXPECT_EQ(waveOffset(252 * 7 + 63, 5), 5);
    // The loop takes the values wavePhase can hold between calls, the multiples of 3 up to 249.
    // 775 is 3 * 252 + 19, so whole periods drop out and 19 remains.
    for (uint32_t phase = 0; phase <= 249; phase += 3)
        EXPECT_EQ(waveOffset(phase + 775, 1000), waveOffset((phase + 19) % 252, 1000)) << phase;
}

TEST_F(TitleEffects, WavePhaseStepsByThreeAndWrapsAfter249) {
    std::vector<uint32_t> seen;
    for (int call = 0; call < 85; ++call) {
        // A source one column wide is enough, since the phase moves once per call and not once per
        // column.
        waveBlit(&title, {0, 0, 1, 10}, 0, 0, 5, 20);
        seen.push_back(wavePhase);
    }
    for (int call = 0; call < 83; ++call) EXPECT_EQ(seen[call], 3u * (call + 1));
    // 252 / 3 is 84 calls to a period: the 83rd call leaves 249, and the 84th would reach 252 and
    // gives 0 instead.
    EXPECT_EQ(seen[83], 0u);
    EXPECT_EQ(seen[84], 3u);
}

TEST_F(TitleEffects, WaveColumnsAreDisplacedOneByOne) {
    wavePhase = 246;  // advanced to 249 before drawing
    waveBlit(&title, {24, 404, 180, 460}, 54, 392, 5, 20);
    ASSERT_EQ(back.calls.size(), 156u);
    for (int32_t j = 0; j < 156; ++j) {
        const Call& call = back.calls[j];
        // Each column is 100 * j / 20 = 5 * j phases on. Column 3 is at 249 + 15 = 264, which
        // wraps to 12 and moves down by 1; the last, at 249 + 775 = 1024, wraps to 16 and also
        // moves by 1.
        int32_t o = expectedOffset5(249 + 5 * j);
        EXPECT_EQ(call.kind, Call::FAST);
        EXPECT_EQ(call.source, &title);
        EXPECT_EQ(text(call.sourceRect), text(RECT{24 + j, 404, 25 + j, 460})) << j;
        // Only the vertical position changes. The slice keeps its height of 56 and its column, so
        // neighbouring slices never overlap or leave a gap sideways.
        EXPECT_EQ(text(call.dest), text(RECT{54 + j, 392 + o, 55 + j, 448 + o})) << j;
        EXPECT_EQ(call.flags, DDBLTFAST_NOCOLORKEY);
    }
}

TEST_F(TitleEffects, WaveColumnPhasesStepByWholeDivisions) {
    // Divisor 3 makes the integer division visible: column 1 is 33 steps on.
    waveBlit(&title, {10, 20, 14, 23}, 100, 200, 5, 3);
    ASSERT_EQ(back.calls.size(), 4u);
    // These are 100 * j / 3 with the multiplication done first. Multiplying a ready-made 33 by j
    // would end at 99 instead of 100.
    const int32_t steps[] = {0, 33, 66, 100};
    for (int32_t j = 0; j < 4; ++j) {
        const Call& call = back.calls[j];
        // The call advances the phase from 0 to 3 before drawing, so the columns stand at phases
        // 3, 36, 69 and 103, with offsets 0, 3, 4 and 2.
        int32_t o = expectedOffset5(3 + steps[j]);
        EXPECT_EQ(text(call.sourceRect), text(RECT{10 + j, 20, 11 + j, 23})) << j;
        EXPECT_EQ(call.dest.left, 100 + j);
        EXPECT_EQ(call.dest.top, 200 + o);
        EXPECT_EQ(call.flags, DDBLTFAST_NOCOLORKEY);
    }
}

TEST_F(TitleEffects, WaveSkipsAFailedSliceAndGoesOn) {
    back.results = {DD_OK, DD_OK, DDERR_GENERIC};
    waveBlit(&title, {0, 0, 5, 5}, 0, 10, 5, 20);
    ASSERT_EQ(back.calls.size(), 5u);
    EXPECT_FALSE(back.calls[2].succeeded);
    EXPECT_TRUE(back.calls[3].succeeded);
    // The destination comes from the column's number, so the failed third slice leaves a gap and
    // does not shift the ones after it.
    EXPECT_EQ(back.calls[4].dest.left, 4);
}

TEST_F(TitleEffects, WaveWithoutAPositiveDivisorStaysInsideTheTable) {
    // Divisor 0 draws nothing; a negative one runs the phase backwards, and
    // the sums below 0 come from the end of the period.
    waveBlit(&title, {0, 0, 3, 3}, 0, 100, 100, 0);
    EXPECT_TRUE(back.calls.empty());
    // The phase advances even when nothing is drawn, which is why the next call works at phase 6.
    EXPECT_EQ(wavePhase, 3u);
    waveBlit(&title, {0, 0, 3, 3}, 0, 100, 100, -20);
    ASSERT_EQ(back.calls.size(), 3u);
    // Divisor -20 steps by -5 a column: 6, 1, then -4, which is 248. With amplitude 100 the sines
    // give 14.9, 2.5 and -9.96, cut toward zero to 14, 2 and -9.
    const int32_t tops[] = {100 + 14, 100 + 2, 100 - 9};  // phases 6, 1 and 248
    for (int j = 0; j < 3; ++j) EXPECT_EQ(back.calls[j].dest.top, tops[j]) << j;
}

// The phases of one full turn at speed 10, in order. Around 250 and 750, where the emblem is
// widest, the step drops to 2, so the faces stay in view longer. The five runs hold 23, 23, 45, 25
// and 22 phases, and the closing 0 makes 139.
std::vector<uint32_t> titleTurn() {
    std::vector<uint32_t> phases;
    for (uint32_t p = 10; p <= 230; p += 10) phases.push_back(p);
    for (uint32_t p = 232; p <= 276; p += 2) phases.push_back(p);
    for (uint32_t p = 286; p <= 726; p += 10) phases.push_back(p);
    for (uint32_t p = 728; p <= 776; p += 2) phases.push_back(p);
    for (uint32_t p = 786; p <= 996; p += 10) phases.push_back(p);
    phases.push_back(0);
    return phases;
}

TEST(SpinPhase, OneTurnAtSpeedTenTakes139Steps) {
    const std::vector<uint32_t> turn = titleTurn();
    ASSERT_EQ(turn.size(), 139u);
    // All three speeds have 10 as their low byte (266 is 256 + 10), so they must give the same
    // turn. Two turns are run to show that the phase restarts cleanly from 0.
    for (uint32_t speed : {10u, 266u, 0xFFFFFF0Au}) {
        uint32_t phase = 0;
        for (size_t call = 0; call < turn.size() * 2; ++call) {
            phase = nextSpinPhase(phase, speed);
            ASSERT_EQ(phase, turn[call % turn.size()]) << "speed " << speed << " call " << call;
        }
    }
}

TEST(SpinPhase, SlowWindowsAreOpenAtBothEnds) {
    struct Case {
        uint32_t from, speed, to;
    };
    // Inside 226 to 274 and 726 to 774 the step is a quarter of the speed, cut to a whole number:
    // 255 adds 63, and 3 adds 0, so the phase stands still. A sum of 1000 or more becomes 0 and
    // not the remainder, as 900 + 255 shows.
    const Case cases[] = {
        {225, 10, 235}, {226, 10, 228}, {274, 10, 276}, {275, 10, 285}, {725, 10, 735},
        {726, 10, 728}, {774, 10, 776}, {775, 10, 785}, {996, 10, 0},   {989, 10, 999},
        {990, 10, 0},   {250, 255, 313}, {250, 3, 250}, {0, 255, 255},  {900, 255, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextSpinPhase(c.from, c.speed), c.to) << c.from << " + " << c.speed;
}

TEST(SpinInset, VisibleWidthsOverTheTurn) {
    struct Case {
        uint32_t phase;
        int32_t extent, visible;
    };
    // The inset is taken from both sides, so the width is the extent less twice the inset. Phase
    // 10 has inset 57, leaving 6. The growing and shrinking quarters do not mirror exactly: phase
    // 125 has inset 29 and shows 62, while 375 has inset 30 and shows 60.
    const Case cases[] = {
        {10, 120, 6},   {246, 120, 120}, {250, 120, 120}, {254, 120, 120}, {496, 120, 2},
        {506, 120, 4},  {746, 120, 120}, {754, 120, 120}, {996, 120, 2},   {0, 120, 0},
        {500, 120, 0},  {750, 120, 120}, {125, 120, 62},  {625, 120, 62},  {125, 100, 52},
        {375, 120, 60}, {249, 120, 120}, {499, 120, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.extent - 2 * spinInset(c.phase, c.extent), c.visible) << c.phase;
}

TEST_F(TitleEffects, SpinStretchesIntoTheSqueezedRectangle) {
    struct Case {
        uint32_t before, speed;
        RECT dest;
        DWORD ddfx;  // the back, after phase 500, is shown mirrored
    };
    // The source is 120 x 100 at (440, 300), drawn at (440, 300).
    const Case cases[] = {
        {0, 10, {497, 300, 503, 400}, 0},
        {115, 10, {469, 300, 531, 400}, 0},
        {490, 10, {500, 300, 500, 400}, 0},
        {496, 10, {498, 300, 502, 400}, DDBLTFX_MIRRORLEFTRIGHT},
        {496, 266, {498, 300, 502, 400}, DDBLTFX_MIRRORLEFTRIGHT},  // only the low 8 bits count
        {744, 10, {440, 300, 560, 400}, DDBLTFX_MIRRORLEFTRIGHT},
        {996, 10, {500, 300, 500, 400}, 0},
    };
    for (const Case& c : cases) {
        back.calls.clear();
        spinPhase = c.before;
        spinBlit(&title, {440, 300, 560, 400}, 440, 300, c.speed);
        // One stretch is expected even when the rectangle has no width, at phases 500 and 0.
        ASSERT_EQ(back.calls.size(), 1u);
        const Call& call = back.calls[0];
        EXPECT_EQ(call.kind, Call::BLT);
        EXPECT_EQ(call.source, &title);
        EXPECT_EQ(text(call.sourceRect), text(RECT{440, 300, 560, 400}));
        EXPECT_EQ(text(call.dest), text(c.dest)) << c.before;
        EXPECT_EQ(call.flags, DDBLT_DDFX) << c.before;
        EXPECT_EQ(call.fxSize, DDBLTFX_SIZE);
        EXPECT_EQ(call.ddfx, c.ddfx) << c.before;
    }
}

TEST_F(TitleEffects, PaletteRotatesTowardHigherEntriesAndReturnsAfter32) {
    // Red holds the entry's own number and green a second copy 100 higher, so the check shows that
    // whole colours move together.
    for (int k = 0; k < 32; ++k) cycleEntries[k] = {uint8_t(k), uint8_t(100 + k), 7, 0};
    for (int step = 1; step <= 32; ++step) {
        cycleTitlePalette();
        const recording::PaletteWrite& write = palette.writes.back();
        ASSERT_EQ(write.flags, 0u);
        ASSERT_EQ(write.start, 80u);
        ASSERT_EQ(write.entries.size(), 32u);
        for (int k = 0; k < 32; ++k) {
            // The 64 keeps the value from going negative: entry 0 after 32 steps is 32 % 32 = 0.
            // After one step entry 0 holds what entry 31 had, so the colours go round in a ring.
            int was = (k - step + 64) % 32;  // where entry 80 + k's colour came from
            ASSERT_EQ(write.entries[k].peRed, was) << "step " << step << " entry " << k;
            ASSERT_EQ(write.entries[k].peGreen, 100 + was);
        }
    }
    for (int k = 0; k < 32; ++k) EXPECT_EQ(cycleEntries[k].peRed, k);
}

TEST_F(TitleEffects, TitleFrameDrawsPictureFillsAndEffectsInOrder) {
    drawTitleFrame();
    ASSERT_EQ(back.calls.size(), 1u + 1u + 156u + 1u + 1u);
    const Call& pictureCopy = back.calls[0];
    EXPECT_EQ(pictureCopy.kind, Call::FAST);
    EXPECT_EQ(pictureCopy.source, &title);
    EXPECT_EQ(text(pictureCopy.dest), text(RECT{0, 0, 640, 480}));

    const RECT fills[] = {{24, 404, 180, 460}, {440, 300, 560, 400}};
    // Call 0 is the picture, 1 the first fill, 2 to 157 the wave's 156 columns, 158 the second
    // fill and 159 the spin. Each fill must come before its effect, or it would wipe out what the
    // effect drew there and leave the still picture showing beside it.
    const size_t fillAt[] = {1, 158};
    for (int i = 0; i < 2; ++i) {
        const Call& fill = back.calls[fillAt[i]];
        EXPECT_EQ(fill.kind, Call::BLT);
        EXPECT_EQ(fill.source, nullptr);
        EXPECT_EQ(text(fill.dest), text(fills[i]));
        EXPECT_EQ(fill.flags, DDBLT_COLORFILL | DDBLT_WAIT);
        EXPECT_EQ(fill.fxSize, DDBLTFX_SIZE);
        EXPECT_EQ(fill.fillColor, 0u);
    }
    // The first frame draws the wave at phase 3 and the spin at phase 10.
    EXPECT_EQ(wavePhase, 3u);
    for (int32_t j = 0; j < 156; ++j) {
        const Call& column = back.calls[2 + j];
        EXPECT_EQ(text(column.sourceRect), text(RECT{24 + j, 404, 25 + j, 460}));
        EXPECT_EQ(column.dest.left, 54 + j);
        EXPECT_EQ(column.dest.top, 392 + expectedOffset5(3 + 5 * j));
    }
    EXPECT_EQ(spinPhase, 10u);
    const Call& spin = back.calls[159];
    EXPECT_EQ(text(spin.dest), text(RECT{497, 300, 503, 400}));
    EXPECT_EQ(text(spin.sourceRect), text(RECT{440, 300, 560, 400}));
}

TEST_F(TitleEffects, TitleFrameGoesOnAfterFailedFills) {
    // The list covers calls 0 to 158, so the spin at 159 lies past its end and is expected to
    // succeed. Both failures are fills, which must not stop the effect that follows them.
    back.results.assign(159, DD_OK);
    back.results[1] = back.results[158] = DDERR_GENERIC;
    drawTitleFrame();
    ASSERT_EQ(back.calls.size(), 160u);
    EXPECT_FALSE(back.calls[1].succeeded);
    EXPECT_FALSE(back.calls[158].succeeded);
    EXPECT_TRUE(back.calls[159].succeeded);
}

}  // namespace
