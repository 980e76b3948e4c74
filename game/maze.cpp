#include "game/maze.h"

#include "display/display.h"
#include "game/random.h"
#include "game/records.h"
#include "render/atlas.h"

using namespace plat;

uint32_t mazesBuilt = 0;
int32_t currentWallKind = 0;
int32_t currentFloorKind = 0;

namespace {

constexpr int WALL_SEGMENTS = 20;
// Kind 0 builds nothing.
constexpr int SEGMENT_HORIZONTAL = 1;
constexpr int SEGMENT_VERTICAL = 2;
constexpr int FIRST_FLOOR_TILE = 12;

struct TankStart {
    int32_t x, y;
    uint8_t heading;
};
constexpr TankStart TANK_STARTS[TANK_COUNT] = {{1, 33, 4}, {601, 441, 12}};

// One tile per cell, row by row. copy gives the result of one tile copy; the
// first that fails ends the painting.
template <typename Copy>
bool paintTiles(int wallKind, int floorKind, Copy copy) {
    for (int r = 0; r < MAZE_ROWS; ++r) {
        for (int c = 0; c < MAZE_COLUMNS; ++c) {
            int tile = mazeGrid[c][r] == 1 ? wallKind : FIRST_FLOOR_TILE + floorKind;
            RECT source = SPR_TILE(tile);
            DWORD x = static_cast<DWORD>(32 * c);
            DWORD y = static_cast<DWORD>(32 + 32 * r);
            if (copy(x, y, source) != DD_OK) return false;
        }
    }
    return true;
}

}  // namespace

void resetMatch() {
    for (int i = 0; i < TANK_COUNT; ++i) {
        tanks[i].x = TANK_STARTS[i].x;
        tanks[i].y = TANK_STARTS[i].y;
        tanks[i].heading = TANK_STARTS[i].heading;
        tanks[i].health = 12;
        tanks[i].capacity = 1;
        tanks[i].inFlight = 0;
        // treadFrame and fireCooldown carry over into the new match on purpose.
    }
    for (Shell& shell : shells) shell.age = 0;
    for (SmokePuff& puff : smokePuffs) puff.y = 0;
    bonus.timer = 0;
    gameOverTicks = 0;
}

void newGame() {
    resetMatch();

    for (auto& column : mazeGrid)
        for (int32_t& cell : column) cell = 0;

    for (int i = 0; i < WALL_SEGMENTS; ++i) {
        int kind = nextRandom() % 3;
        int length = nextRandom() % 18 + 1;
        int column = nextRandom() % MAZE_COLUMNS;
        int row = nextRandom() % MAZE_ROWS;
        if (kind == SEGMENT_HORIZONTAL) {
            // Cut before column 19: a horizontal wall never reaches the last column, on purpose.
            if (column + length > 19) length = 19 - column;
            for (int k = 0; k < length; ++k) mazeGrid[column + k][row] = 1;
        } else if (kind == SEGMENT_VERTICAL) {
            // Cut before row 13: a vertical wall never reaches the last row, on purpose.
            if (row + length > 13) length = 13 - row;
            for (int k = 0; k < length; ++k) mazeGrid[column][row + k] = 1;
        }
    }

    mazeGrid[0][0] = 0;
    mazeGrid[19][13] = 0;

    // A staircase of free cells joins the two start corners.
    int column = 0;
    int row = 0;
    while (column < 19 || row < 13) {
        int d = nextRandom() % 2;
        if (d == 0 && column < 19) {
            ++column;
            mazeGrid[column][row] = 0;
        } else if (d == 1 && row < 13) {
            ++row;
            mazeGrid[column][row] = 0;
        }
    }

    int floorKind = nextRandom() % 4;
    int wallKind = nextRandom() % 12;
    currentFloorKind = floorKind;
    currentWallKind = wallKind;
    ++mazesBuilt;

    paintTiles(wallKind, floorKind, [](DWORD x, DWORD y, const RECT& source) {
        return retryBlit([&] {
            return backgroundSurface->BltFast(x, y, spriteSurface, &source,
                                              DDBLTFAST_NOCOLORKEY);
        });
    });
}

bool repaintMaze() {
    if (mazesBuilt == 0 || !backgroundSurface || !spriteSurface) return true;
    // Called from within the recovery itself, so a copy that meets a lost
    // surface again simply ends the painting instead of recovering anew.
    return paintTiles(currentWallKind, currentFloorKind,
                      [](DWORD x, DWORD y, const RECT& source) {
                          HRESULT result;
                          do {
                              result = backgroundSurface->BltFast(x, y, spriteSurface, &source,
                                                                  DDBLTFAST_NOCOLORKEY);
                          } while (result == DDERR_WASSTILLDRAWING);
                          return result;
                      });
}
