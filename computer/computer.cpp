#include "computer/computer.h"

#include "app/keyboard.h"
#include "computer/lattice.h"
#include "computer/player.h"
#include "game/maze.h"
#include "game/records.h"

namespace computer {
namespace {

// The lattice of a new maze is built over its first ticks, this many rows
// each (a tenth of a millisecond or so).
constexpr int LATTICE_ROWS_A_TICK = 4;

// The KEY_ bits are the game's tank actions, one bit each in their order
// (app/keyboard.h): a computer's keys change in that order.
static_assert(KEY_FORWARD == 1 << TANK_FORWARD && KEY_BACKWARD == 1 << TANK_BACKWARD &&
              KEY_LEFT == 1 << TANK_TURN_LEFT && KEY_RIGHT == 1 << TANK_TURN_RIGHT &&
              KEY_FIRE == 1 << TANK_FIRE && TANK_ACTION_COUNT == 5);

struct Computer {
    bool playing;
    Player player;
};

Computer computers[TANK_COUNT];
int computerCount = 0;
// The frame counter when they last looked, and whether they have.
int32_t lookedAt = 0;
bool looked = false;
// The maze the lattice was built for (mazesBuilt), and whether one was.
uint32_t latticeMaze = 0;
bool latticeBuilt = false;
// When the title was first seen, for the start without anyone.
int32_t titleSince = 0;
bool titleTimed = false;

// The keys a computer wants held now.
uint8_t wantedKeys(int tank) {
    switch (gameState) {
        case STATE_PLAYING: return playTick(computers[tank].player);
        case STATE_TITLE: {
            // Only a computer playing both tanks starts the match, player 1's.
            if (computerCount < TANK_COUNT || tank != 0) return 0;
            if (!titleTimed) {
                titleTimed = true;
                titleSince = frameCounter;
            }
            return frameCounter - titleSince >= TITLE_WAIT_TICKS ? KEY_FIRE : 0;
        }
        default: return 0;
    }
}

}  // namespace

bool addSeat(const std::string& text, std::vector<Seat>& seats, std::string& error) {
    const size_t colon = text.find(':');
    const std::string player = text.substr(0, colon);
    if (player != "1" && player != "2") {
        error = "the player is 1 (yellow) or 2 (red), optionally followed by :LEVEL";
        return false;
    }
    Seat seat{player[0] - '0', DEFAULT_LEVEL};
    if (colon != std::string::npos) {
        const std::string level = text.substr(colon + 1);
        if (level != "1" && level != "2" && level != "3") {
            error = "the level is 1 (easy), 2 (normal) or 3 (hard)";
            return false;
        }
        seat.level = level[0] - '0';
    }
    for (const Seat& earlier : seats) {
        if (earlier.player == seat.player) {
            error = "player " + player + " is given twice";
            return false;
        }
    }
    seats.push_back(seat);
    return true;
}

void startComputers(const std::vector<Seat>& seats, uint32_t seed) {
    computerCount = 0;
    for (Computer& computer : computers) computer.playing = false;
    for (const Seat& seat : seats) {
        if (seat.player < 1 || seat.player > TANK_COUNT) continue;
        if (seat.level < LEVEL_EASY || seat.level > LEVEL_HARD) continue;
        Computer& computer = computers[seat.player - 1];
        if (computer.playing) continue;
        computer.playing = true;
        startPlayer(computer.player, seat.player - 1, seat.level, seed);
        ++computerCount;
    }
    looked = false;
    latticeBuilt = false;
    titleTimed = false;
}

bool playsPlayer(int player) {
    return player >= 1 && player <= TANK_COUNT && computers[player - 1].playing;
}

bool ownsKey(uint32_t virtualKey) {
    const int tank = tankKeyPlace(virtualKey).player;
    return tank >= 0 && computers[tank].playing;
}

void beginSlot(const KeyPost& post) {
    if (computerCount == 0) return;
    if (looked && frameCounter == lookedAt) return;
    looked = true;
    lookedAt = frameCounter;
    if (gameState == STATE_PLAYING && (!latticeBuilt || latticeMaze != mazesBuilt)) {
        startLattice();
        latticeBuilt = true;
        latticeMaze = mazesBuilt;
        for (Computer& computer : computers)
            if (computer.playing) newMatch(computer.player);
    }
    if (gameState == STATE_PLAYING) buildLattice(LATTICE_ROWS_A_TICK);
    for (int tank = 0; tank < TANK_COUNT; ++tank)
        if (computers[tank].playing) changeKeys(tank + 1, wantedKeys(tank), post);
}

void changeKeys(int player, uint8_t wanted, const KeyPost& post) {
    if (player < 1 || player > TANK_COUNT) return;
    for (int action = 0; action < TANK_ACTION_COUNT; ++action) {
        const TankKey& key = TANK_KEYS[player - 1][action];
        const bool down = (wanted >> action) & 1;
        const bool held = (inputMask & key.inputBit) != 0;
        if (down != held) post(key.virtualKey, down);
    }
}

}  // namespace computer
