#include "computer/lattice.h"

#include <algorithm>

#include "game/distance.h"
#include "game/tanks.h"

namespace computer {
namespace {

struct Macro {
    uint8_t first;
    uint8_t second;
};

// The eight headings along the axes and diagonals, two steps each: what
// joins the nodes inside the field.
constexpr Macro STRAIGHT_MACROS[] = {{0, 0},  {2, 2},   {4, 4},   {6, 6},
                                     {8, 8}, {10, 10}, {12, 12}, {14, 14}};
// At the top and left edges: an in-between heading and one beside it, in
// either order; the ones that end on the lattice take a tank from x 1 to
// x 0, or y 33 to y 32, and back.
constexpr Macro EDGE_MACROS[] = {
    {1, 0},   {0, 1},   {1, 2},   {2, 1},   {3, 2},   {2, 3},   {3, 4},   {4, 3},
    {5, 4},   {4, 5},   {5, 6},   {6, 5},   {7, 6},   {6, 7},   {7, 8},   {8, 7},
    {9, 8},   {8, 9},   {9, 10},  {10, 9},  {11, 10}, {10, 11}, {11, 12}, {12, 11},
    {13, 12}, {12, 13}, {13, 14}, {14, 13}, {15, 14}, {14, 15}, {15, 0},  {0, 15},
};
constexpr int EDGE_NODES = 2 * LATTICE_COLUMNS + 2 * LATTICE_ROWS;
constexpr int MAX_EDGES = LATTICE_NODES * 8 + EDGE_NODES * 32;

// Every edge, as the nodes it comes from, listed node by node of where it
// leads (edgeFrom[edgesInto[n]] to edgeFrom[edgesInto[n + 1] - 1] lead into
// n), so that a field is filled from its goals outwards; and the rows of
// nodes built so far.
uint32_t edgesInto[LATTICE_NODES + 1];
uint16_t edgeFrom[MAX_EDGES];
int latticeRows = 0;

// The node at (x, y), or -1 when the place is not on the lattice.
int nodeAt(int32_t x, int32_t y) {
    int column;
    if (x == TANK_MIN_X) column = 0;
    else if (x >= 1 && x <= TANK_MAX_X && (x - 1) % 4 == 0) column = (x + 3) / 4;
    else return -1;
    int row;
    if (y == TANK_MIN_Y) row = 0;
    else if (y > TANK_MIN_Y && y <= TANK_MAX_Y && (y - 33) % 4 == 0) row = (y - 29) / 4;
    else return -1;
    return latticeNode(column, row);
}

// The node a macro from (x, y) ends on, or -1 when the rules stop it or it
// ends off the lattice.
int macroEnd(int32_t x, int32_t y, const Macro& macro) {
    if (!stepClear(x, y, macro.first)) return -1;
    x += TANK_STEPS[macro.first].dx;
    y += TANK_STEPS[macro.first].dy;
    if (!stepClear(x, y, macro.second)) return -1;
    return nodeAt(x + TANK_STEPS[macro.second].dx, y + TANK_STEPS[macro.second].dy);
}

// Quarters rounded down and up, for either sign.
int floorQuarter(int32_t value) { return value >= 0 ? value / 4 : -((-value + 3) / 4); }
int ceilQuarter(int32_t value) { return value >= 0 ? (value + 3) / 4 : -(-value / 4); }

}  // namespace

void startLattice() {
    latticeRows = 0;
    edgesInto[0] = 0;
}

bool buildLattice(int rows) {
    const int last = std::min(latticeRows + rows, LATTICE_ROWS);
    // Node by node in order, every edge that leads into it: the nodes it
    // could come from are those a macro's two steps away.
    uint32_t edges = edgesInto[latticeNode(0, latticeRows)];
    for (int row = latticeRows; row < last; ++row) {
        for (int column = 0; column < LATTICE_COLUMNS; ++column) {
            const int node = latticeNode(column, row);
            const int32_t x = latticeX(column);
            const int32_t y = latticeY(row);
            auto from = [&](const Macro& macro, bool edgeOnly) {
                const int32_t fromX = x - TANK_STEPS[macro.first].dx - TANK_STEPS[macro.second].dx;
                const int32_t fromY = y - TANK_STEPS[macro.first].dy - TANK_STEPS[macro.second].dy;
                const int source = nodeAt(fromX, fromY);
                if (source < 0 || source == node) return;
                if (edgeOnly && source % LATTICE_COLUMNS > 1 && source / LATTICE_COLUMNS > 1) return;
                if (macroEnd(fromX, fromY, macro) == node) edgeFrom[edges++] = static_cast<uint16_t>(source);
            };
            for (const Macro& macro : STRAIGHT_MACROS) from(macro, false);
            // Edge macros start in the first two columns or rows, and end
            // at most a column or row further.
            if (column <= 2 || row <= 2)
                for (const Macro& macro : EDGE_MACROS) from(macro, true);
            edgesInto[node + 1] = edges;
        }
    }
    latticeRows = last;
    return latticeRows == LATTICE_ROWS;
}

bool latticeReady() { return latticeRows == LATTICE_ROWS; }

void startFill(FieldFill& fill, const std::vector<int>& goals, bool keep) {
    if (!keep) fill.whole = -1;
    Field& field = fill.fields[fill.whole == 0 ? 1 : 0];
    for (uint16_t& ticks : field.ticks) ticks = UNREACHABLE;
    fill.head = 0;
    fill.tail = 0;
    for (int goal : goals) {
        if (goal < 0 || goal >= LATTICE_NODES || field.ticks[goal] == 0) continue;
        field.ticks[goal] = 0;
        fill.queue[fill.tail++] = static_cast<uint16_t>(goal);
    }
    fill.filling = true;
}

bool continueFill(FieldFill& fill, int nodes) {
    if (!fill.filling) return true;
    const int into = fill.whole == 0 ? 1 : 0;
    Field& field = fill.fields[into];
    // Every edge is two ticks, so a plain breadth-first fill is in order.
    for (; fill.head < fill.tail && nodes > 0; --nodes) {
        const int node = fill.queue[fill.head++];
        const uint16_t next = static_cast<uint16_t>(field.ticks[node] + 2);
        for (uint32_t e = edgesInto[node]; e < edgesInto[node + 1]; ++e) {
            const int from = edgeFrom[e];
            if (field.ticks[from] != UNREACHABLE) continue;
            field.ticks[from] = next;
            fill.queue[fill.tail++] = static_cast<uint16_t>(from);
        }
    }
    if (fill.head < fill.tail) return false;
    fill.filling = false;
    fill.whole = into;
    return true;
}

const Field* wholeField(const FieldFill& fill) {
    return fill.whole < 0 ? nullptr : &fill.fields[fill.whole];
}

void nodesNear(int32_t x, int32_t y, int32_t reach, std::vector<int>& nodes) {
    int columns[LATTICE_COLUMNS];
    int columnCount = 0;
    if (axisDistance(latticeX(0), x) <= reach) columns[columnCount++] = 0;
    // Past the edge column, x is 4c - 3; past the edge row, y is 4r + 29.
    for (int c = std::max(1, ceilQuarter(x - reach + 3));
         c <= std::min(LATTICE_COLUMNS - 1, floorQuarter(x + reach + 3)); ++c)
        columns[columnCount++] = c;
    auto addRow = [&](int row) {
        for (int i = 0; i < columnCount; ++i) nodes.push_back(latticeNode(columns[i], row));
    };
    if (axisDistance(latticeY(0), y) <= reach) addRow(0);
    for (int r = std::max(1, ceilQuarter(y - reach - 29));
         r <= std::min(LATTICE_ROWS - 1, floorQuarter(y + reach - 29)); ++r)
        addRow(r);
}

uint32_t fieldAt(const Field& field, int32_t x, int32_t y) {
    // The two lattice columns and rows about the place, and the edge ones
    // when it is near them.
    const int low = x <= 0 ? 0 : (x + 3) / 4;
    const int columns[3] = {low, low + 1, x <= 4 ? 0 : -1};
    const int top = y <= 32 ? 0 : (y - 29) / 4;
    const int rows[3] = {top, top + 1, y <= 36 ? 0 : -1};
    uint32_t best = UNREACHABLE;
    for (int row : rows) {
        if (row < 0 || row >= LATTICE_ROWS) continue;
        for (int column : columns) {
            if (column < 0 || column >= LATTICE_COLUMNS) continue;
            const uint16_t ticks = field.ticks[latticeNode(column, row)];
            if (ticks == UNREACHABLE) continue;
            const int32_t gap =
                std::max(axisDistance(latticeX(column), x), axisDistance(latticeY(row), y));
            const uint32_t through = ticks + static_cast<uint32_t>(gap + 1) / 2;
            if (through < best) best = through;
        }
    }
    return best;
}

}  // namespace computer
