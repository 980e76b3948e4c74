"""Drives a tank to a chosen spot through the maze, for hand-made scenarios.

Routes are planned over the tank's own moves along the four axes (two pixels
a step, by the model's bounds test and wall probes), turning costs what it
takes at one heading every fourth tick, and reversing is free (drive
backwards). The driver then holds the keys that follow the route.
"""

import heapq

import grindlor_model as gm

TURN_COST = 16  # ticks for a quarter turn, at one heading every fourth tick
# Axis headings by orientation: vertical travel uses 0 and 8, horizontal 4 and 12.
AXIS = {0: (0, 8), 1: (4, 12)}


def can_step(model, tank, x, y, heading, other=None):
    """Whether the tank at (x, y) may take the step of heading (forwards),
    by the rules' bounds test and probes, optionally with the other tank
    standing at `other`."""
    t = model.tanks[tank]
    saved = (t.x, t.y)
    t.x, t.y = x, y
    try:
        dx, dy, ygt, ylt, xgt, xlt = gm.TANK_STEPS[heading]
        if not ((ygt is None or y > ygt) and (ylt is None or y < ylt) and
                (xgt is None or x > xgt) and (xlt is None or x < xlt)):
            return False
        if model.probe_walls(tank, heading):
            return False
        if other is not None and abs(x + dx - other[0]) < 25 and abs(y + dy - other[1]) < 25:
            return False
        return True
    finally:
        t.x, t.y = saved


def plan(model, tank, start, goal, other=None):
    """A list of (x, y) positions from start to goal, or None."""
    sx, sy = start
    best = {}
    queue = [(0, sx, sy, o, None) for o in (0, 1)]
    came = {}
    while queue:
        cost, x, y, o, prev = heapq.heappop(queue)
        if (x, y, o) in best:
            continue
        best[(x, y, o)] = cost
        came[(x, y, o)] = prev
        if (x, y) == goal:
            path, node = [], (x, y, o)
            while node is not None:
                path.append(node[:2])
                node = came[node]
            path.reverse()
            # Drop repeats where only the orientation changed.
            return [p for i, p in enumerate(path) if i == 0 or p != path[i - 1]]
        other_o = 1 - o
        if (x, y, other_o) not in best:
            heapq.heappush(queue, (cost + TURN_COST, x, y, other_o, (x, y, o)))
        for heading in AXIS[o]:
            dx, dy = gm.TANK_STEPS[heading][:2]
            nx, ny = x + dx, y + dy
            if (nx, ny, o) not in best and can_step(model, tank, x, y, heading, other):
                heapq.heappush(queue, (cost + 1, nx, ny, o, (x, y, o)))
    return None


class Driver:
    """Holds one tank's keys along a route."""

    def __init__(self, index, route):
        self.keys = (("R", "C", "D", "G"), ("UP", "DOWN", "LEFT", "RIGHT"))[index]
        self.index = index
        self.where = {p: i for i, p in enumerate(route)}
        self.route = route
        self.held = set()

    def arrived(self, state):
        t = state["tanks"][self.index]
        return (t["x"], t["y"]) == self.route[-1]

    def want(self, state):
        t = state["tanks"][self.index]
        forward, backward, left, right = self.keys
        i = self.where.get((t["x"], t["y"]))
        if i is None or i + 1 >= len(self.route):
            return set()
        nx, ny = self.route[i + 1]
        step = (nx - t["x"], ny - t["y"])
        ahead = next(h for h in range(16) if gm.TANK_STEPS[h][:2] == step)
        behind = (ahead + 8) % 16
        h = t["heading"]
        if h == ahead:
            return {forward}
        if h == behind:
            return {backward}
        # Turn the short way to whichever of the two faces is nearer.
        turns = [(g - h) % 16 for g in (ahead, behind)]
        turns = min((d if d <= 8 else d - 16 for d in turns), key=abs)
        return {right} if turns > 0 else {left}

    def keys_for(self, state):
        """Script events that move the held keys to what the route wants."""
        want = self.want(state)
        events = ["up " + k for k in sorted(self.held - want)]
        events += ["down " + k for k in sorted(want - self.held)]
        self.held = want
        return events
