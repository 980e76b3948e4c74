#include "computer/player.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "game/bonus.h"
#include "game/distance.h"
#include "game/records.h"
#include "game/shells.h"
#include "game/tanks.h"

namespace computer {

const Level LEVELS[3] = {
    // every jitter notice behind plan aim bounces shot error line noise
    {6, 4, 20, true, 16, 1, 0, 60, 12, 0, 16},   // easy
    {3, 2, 8, false, 24, 3, 1, 110, 4, 40, 4},   // normal
    {1, 0, 2, false, 32, 8, 4, 160, 0, 80, 1},   // hard
};

uint32_t draw(Generator& generator) {
    uint64_t z = (generator.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

namespace {

struct Place {
    int32_t x, y;
};

// A shell's age counts to 255, its last tick; one fired now is over a tank
// at the earliest one tick on, and for the last time 254 ticks on.
constexpr int32_t SHELL_LIFE = 255;
constexpr int32_t LAST_SHOT_TICK = 254;
// The longest wait before a shot: eight turn steps.
constexpr int32_t MAX_AIM_DELAY = 32;
constexpr int FOE_PATH_TICKS = MAX_AIM_DELAY + LAST_SHOT_TICK + 1;

// What a plan's rating weighs, in eighths of a tick of driving.
constexpr int32_t SHELL_WEIGHT = 8 * 400;   // a shell that would hit
constexpr int32_t AIM_BONUS = 8 * 60;       // turning, standing, to a shot
constexpr int32_t TURN_COST = 2;            // each turn step
constexpr int32_t KEEP_BONUS = 8;           // the keys it already holds
// Closer than this (ticks of driving) gains nothing in an attack; a
// retreat gains nothing farther than its distance.
constexpr uint32_t ATTACK_NEAR = 12;
constexpr uint32_t RETREAT_FAR = 90;
// How far the other tank goes before its field is filled again, and how old
// the field may get.
constexpr int32_t FOE_FIELD_SHIFT = 16;
constexpr int32_t FOE_FIELD_AGE = 48;
constexpr int32_t FOE_GOAL_REACH = 6;
// Nodes of a field filled each tick (a field has some ten thousand).
constexpr int FIELD_NODES_A_TICK = 1500;
// A place to fire from is at most this many ticks of a shell's flight
// from the other tank, and at least this many (the tanks keep apart).
constexpr int32_t FIRING_PLACE_TICKS = 8;
constexpr int32_t FIRING_PLACE_NEAREST = 6;
// The margin kept on the bonus item's life and on the other tank's way there.
constexpr uint32_t BONUS_MARGIN = 16;
// Ticks of an attack that comes no nearer before it stops minding the other
// tank's line of fire, and before it goes off to a place picked at random;
// how long it may take to get there, and how near is there.
constexpr int32_t PATIENCE_TICKS = 200;
constexpr int32_t WANDER_AFTER_TICKS = 400;
constexpr int32_t WANDER_TICKS = 300;
constexpr uint32_t WANDER_THERE = 4;

struct Course {
    Shell at[MAX_PLAN_TICKS + 1];  // after 1 to `last` ticks
    int32_t last;
    int32_t weight;
};

// The shells a thought weighs: those in flight, the one the other tank
// could fire, and its own about to be fired.
struct Courses {
    Course course[SHELL_COUNT + 2];
    int count = 0;
};

struct PlayedOut {
    Place at[MAX_PLAN_TICKS + 1];  // after 0 to planTicks ticks
};

enum class Goal { Attack, Bonus, Retreat, Wander };

// Every plan tried: standing or driving straight on; one to four turn steps
// while driving either way or not, then driving either way or not; five to
// eight steps while driving or not, then standing (to aim).
struct PlanSet {
    Plan plans[3 + 2 * 4 * 9 + 2 * 4 * 3];
    int count = 0;
    PlanSet() {
        for (int8_t after = -1; after <= 1; ++after) plans[count++] = {0, 0, 0, after};
        for (int8_t turn : {int8_t{-1}, int8_t{1}}) {
            for (uint8_t steps = 1; steps <= 8; ++steps) {
                for (int8_t during = -1; during <= 1; ++during) {
                    if (steps > 4) {
                        plans[count++] = {turn, steps, during, 0};
                        continue;
                    }
                    for (int8_t after = -1; after <= 1; ++after)
                        plans[count++] = {turn, steps, during, after};
                }
            }
        }
    }
};
const PlanSet PLAN_SET;

bool turnTick(int32_t frame) { return frame % 4 == 1; }

uint8_t turned(uint8_t heading, int turn) { return static_cast<uint8_t>((heading + 16 + turn) & 15); }

// Ticks from now to the first tick that may shoot after `steps` turns.
int32_t aimDelay(int32_t now, int steps) {
    if (steps == 0) return 0;
    int32_t first = 0;
    while (!turnTick(now + first)) ++first;
    return first + 4 * (steps - 1) + 1;
}

int32_t chebyshev(Place a, Place b) {
    const int32_t x = axisDistance(a.x, b.x);
    const int32_t y = axisDistance(a.y, b.y);
    return x > y ? x : y;
}

// The keys a plan holds with `turnsDone` of its turns made.
uint8_t planKeys(const Plan& plan, uint8_t turnsDone) {
    const bool turning = turnsDone < plan.turnSteps;
    uint8_t keys = 0;
    if (turning) keys |= plan.turn < 0 ? KEY_LEFT : KEY_RIGHT;
    const int8_t drive = turning ? plan.driveTurning : plan.driveAfter;
    if (drive > 0) keys |= KEY_FORWARD;
    if (drive < 0) keys |= KEY_BACKWARD;
    return keys;
}

// Where a tank at (x, y) gets driving `heading`, the other tank standing at
// `other`.
bool stepTank(int32_t& x, int32_t& y, uint8_t heading, Place other) {
    const TankStep& step = TANK_STEPS[heading];
    if (!stepClear(x, y, heading) ||
        nearerThan(x + step.dx, y + step.dy, other.x, other.y, TANK_SPACING))
        return false;
    x += step.dx;
    y += step.dy;
    return true;
}

// The plan played out with the game's steering: the turns on the ticks the
// game turns, each step as the probes and the other tank allow it.
void playOut(const Plan& plan, const Tank& tank, int32_t now, const Place* foe, int ticks,
             PlayedOut& out) {
    int32_t x = tank.x;
    int32_t y = tank.y;
    uint8_t heading = tank.heading & 15;
    uint8_t turnsDone = 0;
    out.at[0] = {x, y};
    for (int t = 0; t < ticks; ++t) {
        const uint8_t keys = planKeys(plan, turnsDone);
        if (turnTick(now + t) && (keys & (KEY_LEFT | KEY_RIGHT))) {
            heading = turned(heading, plan.turn);
            ++turnsDone;
        }
        if (keys & KEY_BACKWARD) stepTank(x, y, heading ^ 8, foe[t]);
        else if (keys & KEY_FORWARD) stepTank(x, y, heading, foe[t]);
        out.at[t + 1] = {x, y};
    }
}

// Whether a tank now at `tank` could be under `shell` in `ticks` ticks:
// it drives at most 2 pixels a tick along each axis.
bool withinReach(const Shell& shell, Place tank, int32_t ticks) {
    const int32_t reach = 2 * ticks;
    // The place that far from `tank` nearest the shell's own (the hit test
    // measures from 14 pixels inside the tank's corner).
    const int32_t x = tank.x + std::clamp(shell.x - 14 - tank.x, -reach, reach);
    const int32_t y = tank.y + std::clamp(shell.y - 14 - tank.y, -reach, reach);
    return shellOverTank(shell, x, y);
}

// A shell's course over the next `ticks` ticks, kept only if a tank now at
// `tank` could meet it on the way.
void addCourse(Courses& courses, Shell shell, int ticks, int32_t weight, Place tank) {
    if (courses.count == SHELL_COUNT + 2) return;
    Course& course = courses.course[courses.count];
    course.weight = weight;
    course.last = SHELL_LIFE - shell.age;
    if (course.last > ticks) course.last = ticks;
    bool near = false;
    for (int t = 1; t <= course.last; ++t) {
        moveShell(shell);
        course.at[t] = shell;
        near = near || withinReach(shell, tank, t);
    }
    if (near) ++courses.count;
}

// The weight of the shells a tank going this way would meet, sooner ones
// counting more.
int32_t dangerOf(const PlayedOut& way, const Courses& courses, int ticks) {
    int32_t danger = 0;
    for (int c = 0; c < courses.count; ++c) {
        const Course& course = courses.course[c];
        for (int t = 1; t <= course.last; ++t) {
            if (!shellOverTank(course.at[t], way.at[t].x, way.at[t].y)) continue;
            danger += course.weight * (3 * ticks - t) / (3 * ticks);
            break;
        }
    }
    return danger;
}

// Where the other tank will be tick by tick if it stands, or if it drives
// on as it did last tick.
void foePaths(const Player& player, const Tank& foe, Place self, Place (&standing)[FOE_PATH_TICKS],
              Place (&driving)[FOE_PATH_TICKS]) {
    int32_t x = foe.x;
    int32_t y = foe.y;
    for (int t = 0; t < FOE_PATH_TICKS; ++t) {
        standing[t] = {foe.x, foe.y};
        driving[t] = {x, y};
        if (player.foeDrive >= 0) stepTank(x, y, static_cast<uint8_t>(player.foeDrive), self);
    }
}

// The tick on which a shell fired from `shooter` `delay` ticks from now is
// over the other tank (its places in `foe`, shifted by `error`), or -1 when
// it misses within the level's bounces and ticks, or is over the shooter,
// standing where it is, first.
int32_t shotHits(const Tank& shooter, int tank, const Place* foe, int32_t delay, Place error,
                 const Level& level) {
    Shell shell = shellFiredBy(shooter, static_cast<uint8_t>(tank));
    int32_t bounces = 0;
    for (int32_t t = 1; t <= level.maxShotTicks && t <= LAST_SHOT_TICK; ++t) {
        bounces += moveShell(shell);
        if (bounces > level.maxBounces) return -1;
        const bool overSelf = shellOverTank(shell, shooter.x, shooter.y);
        const Place at = foe[delay + t];
        const bool overFoe = shellOverTank(shell, at.x + error.x, at.y + error.y);
        // Tank 0 is tested first, so it takes a shell over both.
        if (overSelf && (!overFoe || tank == 0)) return -1;
        if (overFoe) return t;
    }
    return -1;
}

int32_t liveShellsOf(int tank) {
    int32_t count = 0;
    for (const Shell& shell : shells)
        if (shell.age != 0 && shell.owner == tank) ++count;
    return count;
}

// Whether the tank may fire `delay` ticks from now, as far as its pause
// and its shells in flight go (a shell that runs out of life by then frees
// its place).
bool mayFireIn(const Tank& tank, int owner, int32_t delay) {
    if (tank.fireCooldown != 0 && delay < FIRE_COOLDOWN_TICKS - tank.fireCooldown) return false;
    int32_t flying = 0;
    for (const Shell& shell : shells)
        if (shell.age != 0 && shell.owner == owner && shell.age + delay <= SHELL_LIFE) ++flying;
    return flying < tank.capacity;
}

bool behind(const Tank& tank, const Shell& shell) {
    const TankStep& facing = TANK_STEPS[tank.heading & 15];
    const int32_t dx = shell.x + 6 - (tank.x + 19);
    const int32_t dy = shell.y + 6 - (tank.y + 19);
    return dx * facing.dx + dy * facing.dy < 0;
}

// Where a shell fired in each heading starts, from the tank's corner, and
// how it flies: the game's muzzles, as shellFiredBy has them.
struct Muzzle {
    int32_t x, y, dx, dy;
};

const Muzzle& muzzle(int heading) {
    static const auto muzzles = [] {
        std::array<Muzzle, 16> all{};
        for (int h = 0; h < 16; ++h) {
            const Tank tank{100, 100, static_cast<uint8_t>(h), 0, 0, 0, 0, 0};
            const Shell shell = shellFiredBy(tank, 0);
            all[static_cast<size_t>(h)] = {shell.x - tank.x, shell.y - tank.y, shell.dx, shell.dy};
        }
        return all;
    }();
    return muzzles[static_cast<size_t>(heading)];
}

// The heading whose shells fly (dx, dy), or -1.
int headingFlying(int32_t dx, int32_t dy) {
    for (int h = 0; h < 16; ++h)
        if (muzzle(h).dx == dx && muzzle(h).dy == dy) return h;
    return -1;
}

// The places a shell could be fired from at the other tank: a shell's way
// traced back from the tank in each heading, through up to the level's
// bounces, and at each point of it the place a tank would fire from to
// send a shell back along it.
void firingPlaces(const Tank& foe, const Level& level, std::vector<int>& goals) {
    const int32_t reach = level.maxShotTicks < FIRING_PLACE_TICKS ? level.maxShotTicks : FIRING_PLACE_TICKS;
    for (int h = 0; h < 16; ++h) {
        Shell back{};
        back.x = foe.x + 14;
        back.y = foe.y + 14;
        back.dx = -muzzle(h).dx;
        back.dy = -muzzle(h).dy;
        int32_t bounces = 0;
        for (int32_t t = 1; t <= reach; ++t) {
            bounces += moveShell(back);
            if (bounces > level.maxBounces) break;
            if (t < FIRING_PLACE_NEAREST) continue;
            const int heading = headingFlying(-back.dx, -back.dy);
            if (heading < 0) break;
            const int32_t x = back.x - muzzle(heading).x;
            const int32_t y = back.y - muzzle(heading).y;
            if (x < TANK_MIN_X || x > TANK_MAX_X || y < TANK_MIN_Y || y > TANK_MAX_Y) continue;
            nodesNear(x, y, 2, goals);
        }
    }
}

// Starts fresh fields to the other tank and to the places to fire at it
// from when it has gone far from where the last ones were started, or
// they are old; every tick fills a part of each.
void fillFoeFields(Player& player, const Tank& foe, int32_t now) {
    if (!latticeReady()) return;
    const bool fresh = player.foeField.filling || player.firingField.filling ||
                       (player.foeField.whole >= 0 && now - player.foeFieldMade < FOE_FIELD_AGE &&
                        axisDistance(foe.x, player.foeFieldX) < FOE_FIELD_SHIFT &&
                        axisDistance(foe.y, player.foeFieldY) < FOE_FIELD_SHIFT);
    if (!fresh) {
        std::vector<int> goals;
        nodesNear(foe.x, foe.y, FOE_GOAL_REACH, goals);
        startFill(player.foeField, goals, true);
        goals.clear();
        firingPlaces(foe, *player.level, goals);
        startFill(player.firingField, goals, true);
        player.foeFieldX = foe.x;
        player.foeFieldY = foe.y;
        player.foeFieldMade = now;
    }
    continueFill(player.foeField, FIELD_NODES_A_TICK);
    continueFill(player.firingField, FIELD_NODES_A_TICK);
}

void watch(Player& player, int32_t now) {
    const Tank& foe = tanks[1 - player.tank];
    player.foeDrive = -1;
    if (player.foeSeen) {
        const int32_t dx = foe.x - player.foeSeenX;
        const int32_t dy = foe.y - player.foeSeenY;
        for (uint8_t heading : {uint8_t(foe.heading & 15), uint8_t((foe.heading & 15) ^ 8)})
            if ((dx || dy) && TANK_STEPS[heading].dx == dx && TANK_STEPS[heading].dy == dy)
                player.foeDrive = heading;
    }
    player.foeSeenX = foe.x;
    player.foeSeenY = foe.y;
    player.foeSeen = true;
    // A shell fired on the last tick has flown once.
    for (const Shell& shell : shells)
        if (shell.age == 2 && shell.owner == 1 - player.tank) player.foeLastShot = now - 1;

    if (bonus.timer == 0) {
        player.bonusSeen = false;
    } else if (!player.bonusSeen) {
        player.bonusSeen = true;
        player.bonusAppeared = now;
        player.bonusFieldStarted = false;
    }
    if (player.bonusSeen && !player.bonusFieldStarted && latticeReady()) {
        player.bonusFieldStarted = true;
        std::vector<int> near;
        std::vector<int> goals;
        nodesNear(32 * bonus.column - 4, 32 * (bonus.row + 1) - 4, 16, near);
        for (int node : near)
            if (tankOverBonus(latticeX(node % LATTICE_COLUMNS), latticeY(node / LATTICE_COLUMNS)))
                goals.push_back(node);
        startFill(player.bonusField, goals, false);
    }
    if (player.bonusSeen) continueFill(player.bonusField, FIELD_NODES_A_TICK);
    if (player.wanderStarted) continueFill(player.wanderField, FIELD_NODES_A_TICK);
    fillFoeFields(player, foe, now);
}

// The wander field to a node picked at random; one out of reach is given up
// at the next thought.
void startWandering(Player& player, int32_t now) {
    if (!latticeReady()) return;
    const std::vector<int> goal{static_cast<int>(draw(player.generator) % LATTICE_NODES)};
    startFill(player.wanderField, goal, false);
    player.wanderStarted = true;
    player.wanderUntil = now + WANDER_TICKS;
    player.bestValue = INT32_MAX;
}

void think(Player& player, int32_t now) {
    const Level& level = *player.level;
    const int tank = player.tank;
    const Tank& self = tanks[tank];
    const Tank& foe = tanks[1 - tank];
    const Place here{self.x, self.y};
    const Place there{foe.x, foe.y};
    const int ticks = level.planTicks;

    static Place standing[FOE_PATH_TICKS];
    static Place driving[FOE_PATH_TICKS];
    foePaths(player, foe, here, standing, driving);
    const Place* expected = player.foeDrive >= 0 ? driving : standing;
    const Place* other = player.foeDrive >= 0 ? standing : driving;
    Place error{0, 0};
    if (level.aimError > 0) {
        const uint32_t span = static_cast<uint32_t>(2 * level.aimError + 1);
        error.x = static_cast<int32_t>(draw(player.generator) % span) - level.aimError;
        error.y = static_cast<int32_t>(draw(player.generator) % span) - level.aimError;
    }

    // The shells it sees, and the one the other tank could fire now.
    static Courses courses;
    courses.count = 0;
    for (const Shell& shell : shells) {
        if (shell.age == 0) continue;
        if (shell.owner != tank && shell.age < level.noticeAge) continue;
        if (level.forgetsBehind && behind(self, shell)) continue;
        addCourse(courses, shell, ticks, SHELL_WEIGHT, here);
    }
    const bool foeMayFire = liveShellsOf(1 - tank) < foe.capacity &&
                            now - player.foeLastShot >= FIRE_COOLDOWN_TICKS;
    const bool bold = now - player.progressAt >= PATIENCE_TICKS;
    if (level.lineOfFire > 0 && foeMayFire && !bold)
        addCourse(courses, shellFiredBy(foe, static_cast<uint8_t>(1 - tank)), ticks,
                  8 * level.lineOfFire, here);

    // A shot now, or the nearest heading with one.
    player.fireNow = false;
    int aimTurn = 0;
    int aimSteps = -1;
    int32_t aimRating = 0;
    for (int steps = 0; steps <= level.aimTurns; ++steps) {
        const int32_t delay = aimDelay(now, steps);
        if (!mayFireIn(self, tank, delay)) continue;
        for (int turn : {-1, 1}) {
            if (steps == 0 && turn > 0) break;
            Tank pose = self;
            pose.heading = turned(self.heading & 15, turn * steps);
            const int32_t hit = shotHits(pose, tank, expected, delay, error, level);
            if (hit < 0) continue;
            // A shot that hits wherever the other tank goes is better.
            const int32_t sure = shotHits(pose, tank, other, delay, error, level) >= 0 ? 0 : 40;
            const int32_t rating = delay + hit + sure;
            if (aimSteps < 0 || rating < aimRating) {
                aimSteps = steps;
                aimTurn = steps == 0 ? 0 : turn;
                aimRating = rating;
            }
        }
    }
    if (aimSteps == 0) {
        player.fireNow = true;
        aimSteps = -1;
        addCourse(courses, shellFiredBy(self, static_cast<uint8_t>(tank)), ticks, SHELL_WEIGHT, here);
    }

    // Where it wants to go.
    Goal goal = Goal::Attack;
    const Field* toBonus = player.bonusSeen ? wholeField(player.bonusField) : nullptr;
    const Field* toFoe = wholeField(player.foeField);
    const Field* toFiring = wholeField(player.firingField);
    if (toBonus && self.capacity < MAX_CAPACITY) {
        const uint32_t mine = fieldAt(*toBonus, self.x, self.y);
        const uint32_t theirs = fieldAt(*toBonus, foe.x, foe.y);
        const int32_t left = BONUS_LIFE - (now - player.bonusAppeared);
        if (mine != UNREACHABLE && static_cast<int32_t>(mine + BONUS_MARGIN) < left &&
            mine <= theirs + BONUS_MARGIN)
            goal = Goal::Bonus;
    }
    if (goal == Goal::Attack && liveShellsOf(1 - tank) > liveShellsOf(tank)) goal = Goal::Retreat;
    const Field* toWander = player.wanderStarted ? wholeField(player.wanderField) : nullptr;
    if (goal == Goal::Attack && now - player.wanderUntil < 0 && toWander) {
        const uint32_t left = fieldAt(*toWander, here.x, here.y);
        if (left == UNREACHABLE) {
            startWandering(player, now);  // out of reach: another place
        } else if (left <= WANDER_THERE) {
            player.wanderUntil = now;  // there: the attack starts again from here
        } else {
            goal = Goal::Wander;
        }
    }
    auto value = [&](Place at) -> int32_t {
        if (goal == Goal::Bonus) return static_cast<int32_t>(fieldAt(*toBonus, at.x, at.y));
        if (goal == Goal::Wander) return static_cast<int32_t>(fieldAt(*toWander, at.x, at.y));
        uint32_t away = toFoe ? fieldAt(*toFoe, at.x, at.y) : UNREACHABLE;
        if (away == UNREACHABLE) away = static_cast<uint32_t>(chebyshev(at, there) / 2);
        if (goal == Goal::Retreat)
            return static_cast<int32_t>(RETREAT_FAR - std::min(away, RETREAT_FAR));
        // An attack goes for a place to fire from, else at the other tank.
        const uint32_t firing = toFiring ? fieldAt(*toFiring, at.x, at.y) : UNREACHABLE;
        if (firing != UNREACHABLE) return static_cast<int32_t>(firing);
        return static_cast<int32_t>(std::max(away, ATTACK_NEAR));
    };

    const uint8_t held = planKeys(player.plan, player.planTurnsDone);
    int best = 0;
    int32_t bestRating = 0;
    PlayedOut way;
    for (int i = 0; i < PLAN_SET.count; ++i) {
        const Plan& plan = PLAN_SET.plans[i];
        playOut(plan, self, now, expected, ticks, way);
        int32_t rating = 8 * value(way.at[ticks]) + dangerOf(way, courses, ticks) +
                         TURN_COST * plan.turnSteps;
        if (level.scoreNoise > 0)
            rating += static_cast<int32_t>(draw(player.generator) % static_cast<uint32_t>(level.scoreNoise));
        if (planKeys(plan, 0) == held) rating -= KEEP_BONUS;
        if (aimSteps > 0 && plan.turn == aimTurn && plan.turnSteps == aimSteps &&
            plan.driveTurning == 0 && plan.driveAfter == 0)
            rating -= AIM_BONUS;
        if (i == 0 || rating < bestRating) {
            best = i;
            bestRating = rating;
        }
    }
    player.plan = PLAN_SET.plans[best];
    player.planTurnsDone = 0;

    // An attack that comes nearer, or fires, is going well; any other goal
    // is not an attack's to wait on.
    const int32_t valueHere = value(here);
    if (goal != Goal::Attack || player.fireNow || valueHere < player.bestValue) {
        if (goal != Goal::Wander) player.bestValue = valueHere;
        player.progressAt = now;
    } else if (now - player.progressAt >= WANDER_AFTER_TICKS && now - player.wanderUntil >= 0) {
        startWandering(player, now);
    }
}

}  // namespace

void startPlayer(Player& player, int tank, int level, uint32_t seed) {
    player.tank = tank;
    player.level = &LEVELS[level - 1];
    player.generator.state = (uint64_t{seed} << 1 | static_cast<uint64_t>(tank)) * 0xD1B54A32D192ED03ull;
    newMatch(player);
}

void newMatch(Player& player) {
    player.foeSeen = false;
    player.foeDrive = -1;
    player.foeLastShot = frameCounter - FIRE_COOLDOWN_TICKS;
    player.bonusSeen = false;
    player.plan = Plan{0, 0, 0, 0};
    player.planTurnsDone = 0;
    player.fireNow = false;
    player.nextThought = frameCounter;
    player.foeField.whole = -1;
    player.foeField.filling = false;
    player.bonusField.whole = -1;
    player.bonusField.filling = false;
    player.firingField.whole = -1;
    player.firingField.filling = false;
    player.bestValue = INT32_MAX;
    player.progressAt = frameCounter;
    player.wanderField.whole = -1;
    player.wanderField.filling = false;
    player.wanderStarted = false;
    player.wanderUntil = frameCounter;
}

uint8_t playTick(Player& player) {
    const int32_t now = frameCounter;
    watch(player, now);
    if (now - player.nextThought >= 0) {
        think(player, now);
        const Level& level = *player.level;
        int32_t wait = level.thinkEvery;
        if (level.thinkJitter > 0)
            wait += static_cast<int32_t>(draw(player.generator) % static_cast<uint32_t>(level.thinkJitter + 1));
        player.nextThought = now + wait;
    }
    uint8_t keys = planKeys(player.plan, player.planTurnsDone);
    if (player.fireNow) keys |= KEY_FIRE;
    player.fireNow = false;
    if (turnTick(now) && (keys & (KEY_LEFT | KEY_RIGHT))) ++player.planTurnsDone;
    return keys;
}

}  // namespace computer
