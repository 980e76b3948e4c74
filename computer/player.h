// One computer player: what its tank's keys should be, tick by tick.
//
// Every few ticks (its level says how many) it thinks: it traces the shells
// it has noticed through their bounces, looks for a heading within its
// reach from which a shell would hit the other tank where that tank is
// going, and tries a set of short plans (turn so many steps while driving
// one way, then drive another) with the game's own steps and wall probes,
// keeping the one that ends best: out of every shell's way, on its way to
// its goal (a place near the other tank from which a shell would reach it,
// the bonus item when it gets there first, or away from the other tank when
// that one has more shells in flight), or turned to a heading it can fire
// from. Between two thoughts it carries out the plan as it was made. An
// attack that gets no nearer for seconds grows bold, then goes elsewhere
// for a while: a tank that waits in a corner is not waited for forever.
#pragma once

#include <cstdint>

#include "computer/computer.h"
#include "computer/lattice.h"

namespace computer {

// What makes the levels differ, as a person's play would.
struct Level {
    int32_t thinkEvery;     // ticks from one thought to the next
    int32_t thinkJitter;    // up to this many ticks more, at random
    int32_t noticeAge;      // a shell is seen once it has flown this many ticks
    bool forgetsBehind;     // shells behind the tank are not seen
    int32_t planTicks;      // how far ahead a plan is played out (at most MAX_PLAN_TICKS)
    int32_t aimTurns;       // turn steps either way it looks for a shot
    int32_t maxBounces;     // bounces a shot it plans may take
    int32_t maxShotTicks;   // how long a shot it plans may fly before it hits
    int32_t aimError;       // pixels of error, at random, in where it thinks the other tank goes
    int32_t lineOfFire;     // how much it minds standing where the other tank could fire now
    int32_t scoreNoise;     // random spread in how it rates its plans, in eighths of a tick
};

constexpr int MAX_PLAN_TICKS = 32;

// LEVELS[level - 1].
extern const Level LEVELS[3];

// The generator of a computer's own choices (never the game's).
struct Generator {
    uint64_t state;
};
uint32_t draw(Generator& generator);

// A plan: turn `turnSteps` steps (`turn` -1 left, 1 right) while driving
// `driveTurning` (1 forward, -1 backward, 0 not), then drive `driveAfter`.
struct Plan {
    int8_t turn;
    uint8_t turnSteps;
    int8_t driveTurning;
    int8_t driveAfter;
};

struct Player {
    int tank;  // 0 or 1
    const Level* level;
    Generator generator;

    // What it saw of the other tank last tick, and when that one last fired.
    int32_t foeSeenX, foeSeenY;
    bool foeSeen;
    int32_t foeLastShot;
    // Its drive as it looked last tick: a heading, or -1 for standing.
    int32_t foeDrive;

    // The bonus item since it appeared.
    bool bonusSeen;
    int32_t bonusAppeared;

    // The plan it carries out, from the tick it was made.
    Plan plan;
    uint8_t planTurnsDone;
    bool fireNow;
    int32_t nextThought;

    // The driving time to the other tank and to the places it could be
    // fired at from (where it was when the fields were started), and to the
    // bonus item.
    FieldFill foeField;
    FieldFill firingField;
    int32_t foeFieldX, foeFieldY, foeFieldMade;
    FieldFill bonusField;
    bool bonusFieldStarted;

    // How its attack goes: the nearest it has come to its goal, and when it
    // last came nearer or fired. Long without, it stops minding the other
    // tank's line of fire; longer still, it drives off to a place picked at
    // random (the wander field's goal) and tries again from there.
    int32_t bestValue;
    int32_t progressAt;
    FieldFill wanderField;
    bool wanderStarted;
    int32_t wanderUntil;
};

// A player for tank 0 or 1 at level 1 to 3, its generator seeded with `seed`.
void startPlayer(Player& player, int tank, int level, uint32_t seed);
// A new match (its maze built into the lattice): forgets the last one.
void newMatch(Player& player);
// One tick of play: looks at the records and gives the keys to hold.
uint8_t playTick(Player& player);

}  // namespace computer
