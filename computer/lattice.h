// The maze as a tank can drive it, for the computer's plans.
//
// A tank's place is the top-left corner of its image, anywhere from (0, 32)
// to (601, 441), and it moves by the steps of game/tanks.h as the wall
// probes let it. The lattice is the places 4 pixels apart from the start
// corner, (1, 33), (5, 33), ... (601, 441), with the column x 0 and the row
// y 32 besides: along the top and left edges a tank fits past a wall only
// there. An edge is two steps of one tick each that the rules allow and that
// end on the lattice: two steps in one of the eight headings along the axes
// and diagonals, or, at the top and left edges, one step in an in-between
// heading and one in a heading beside it, which is how a tank gets from
// x 1 to x 0 or y 33 to y 32 and back. Over many mazes the lattice joins
// the two start corners wherever the rules do.
//
// A field holds, for every node, the ticks of driving to the nearest of a
// set of goal nodes; turning is not counted.
#pragma once

#include <cstdint>
#include <vector>

namespace computer {

constexpr int LATTICE_COLUMNS = 152;  // x 0, then 1, 5, ... 601
constexpr int LATTICE_ROWS = 104;     // y 32, then 33, 37, ... 441
constexpr int LATTICE_NODES = LATTICE_COLUMNS * LATTICE_ROWS;
// A node from which no goal can be reached.
constexpr uint16_t UNREACHABLE = 0xFFFF;

constexpr int32_t latticeX(int column) { return column == 0 ? 0 : 4 * column - 3; }
constexpr int32_t latticeY(int row) { return row == 0 ? 32 : 4 * row + 29; }
constexpr int latticeNode(int column, int row) { return row * LATTICE_COLUMNS + column; }

struct Field {
    uint16_t ticks[LATTICE_NODES];
};

// A field filled a part at a time, nodes nearest the goals first, so that
// no tick takes all of it; the last whole one stays in use meanwhile.
struct FieldFill {
    Field fields[2];
    int whole;      // the index of the last whole field, -1 for none
    bool filling;   // the other one is being filled
    int head, tail;
    uint16_t queue[LATTICE_NODES];
};

// Starts the lattice of the maze now in mazeGrid, which buildLattice then
// builds `rows` lattice rows at a time, so that no tick takes all of it:
// true once it is whole, and from then on.
void startLattice();
bool buildLattice(int rows);
bool latticeReady();

// Starts filling a field with every node's driving time to the nearest of
// `goals` (the lattice whole); `keep` keeps the last whole field in use
// until this one is whole, otherwise there is none till then.
void startFill(FieldFill& fill, const std::vector<int>& goals, bool keep);
// Fills up to `nodes` more nodes; true once the fill is whole.
bool continueFill(FieldFill& fill, int nodes);
// The last whole field, or null.
const Field* wholeField(const FieldFill& fill);

// Adds the nodes within `reach` pixels of (x, y) on both axes to `nodes`.
void nodesNear(int32_t x, int32_t y, int32_t reach, std::vector<int>& nodes);

// The driving time from a tank at (x, y), anywhere, to the field's goal:
// through the nearest nodes around it, a tick for every 2 pixels to them.
uint32_t fieldAt(const Field& field, int32_t x, int32_t y);

}  // namespace computer
