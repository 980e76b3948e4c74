#include "game/tanks.h"

#include "game/distance.h"
#include "game/probes.h"
#include "game/records.h"

namespace {

// Only the axes the step moves along are tested, each against the limit it
// moves towards.
bool stepWithinBounds(int32_t x, int32_t y, const TankStep& step) {
    if (step.dy < 0 && !(y + step.dy >= TANK_MIN_Y)) return false;
    if (step.dy > 0 && !(y + step.dy <= TANK_MAX_Y)) return false;
    if (step.dx < 0 && !(x + step.dx >= TANK_MIN_X)) return false;
    if (step.dx > 0 && !(x + step.dx <= TANK_MAX_X)) return false;
    return true;
}

uint8_t oppositeHeading(uint8_t heading) {
    return heading <= 7 ? static_cast<uint8_t>(heading + 8) : static_cast<uint8_t>(heading - 8);
}

void turnLeft(Tank& tank) { tank.heading = tank.heading == 0 ? 15 : tank.heading - 1; }
void turnRight(Tank& tank) { tank.heading = tank.heading == 15 ? 0 : tank.heading + 1; }

struct SteeringKeys {
    uint32_t forward;
    uint32_t backward;
    uint32_t turnLeft;
    uint32_t turnRight;
};

constexpr SteeringKeys STEERING_KEYS[TANK_COUNT] = {
    {INPUT_P1_FORWARD, INPUT_P1_BACKWARD, INPUT_P1_TURN_LEFT, INPUT_P1_TURN_RIGHT},
    {INPUT_P2_FORWARD, INPUT_P2_BACKWARD, INPUT_P2_TURN_LEFT, INPUT_P2_TURN_RIGHT},
};

void driveTank(uint8_t index) {
    Tank& tank = tanks[index];
    const SteeringKeys& keys = STEERING_KEYS[index];
    if ((inputMask & (keys.forward | keys.backward)) == 0) return;

    // The treads run whether or not the tank gets anywhere.
    tank.treadFrame ^= 1;
    // Backward wins over forward when both are held.
    const bool reversing = (inputMask & keys.backward) != 0;
    if (reversing) tank.heading = oppositeHeading(tank.heading);

    const TankStep& step = TANK_STEPS[tank.heading & 15];
    // All or nothing: no sliding along a wall.
    if (stepClear(tank.x, tank.y, tank.heading) && tanksTooClose(index, step.dx, step.dy) == 0) {
        tank.x += step.dx;
        tank.y += step.dy;
    }

    if (reversing) tank.heading = oppositeHeading(tank.heading);
}

}  // namespace

void steerTanks() {
    // A turn every fourth tick; a negative counter never gives 1.
    if (frameCounter % 4 == 1) {
        for (int index = 0; index < TANK_COUNT; ++index) {
            if (inputMask & STEERING_KEYS[index].turnLeft) turnLeft(tanks[index]);
            if (inputMask & STEERING_KEYS[index].turnRight) turnRight(tanks[index]);
        }
    }
    // Tank 0 moves first, so tank 1's spacing test sees where it went.
    driveTank(0);
    driveTank(1);
}

int32_t tanksTooClose(uint8_t tank, int32_t dx, int32_t dy) {
    if (tank > 1) return 0;
    const Tank& mover = tanks[tank];
    const Tank& other = tanks[1 - tank];
    if (nearerThan(mover.x + dx, mover.y + dy, other.x, other.y, TANK_SPACING)) return 1;
    return 0;
}

bool stepClear(int32_t x, int32_t y, uint8_t heading) {
    return stepWithinBounds(x, y, TANK_STEPS[heading & 15]) && probeWallsAt(x, y, heading) == 0;
}
