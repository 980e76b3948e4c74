// The whole game in this process on the headless backend: its own start-up,
// window procedure and ticks, driven key by key. Each run happens in a forked
// child, so every run starts from the program's pristine globals, and a run
// can be split at any tick: the child is an exact copy of the game at that
// moment, which lets a faulted tick be compared with the same tick unfaulted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/headless/headless.h"
#include "support/game_records.h"

namespace faults_harness {

// Start-up on a fresh headless backend with the given seed; returns
// initApplication's result and handles the messages it posted.
// `beforeStart` runs on the fresh backend first (faults, resources).
int startGame(uint32_t seed, const std::function<void()>& beforeStart = {});
// Handles every waiting message, as the main loop does between ticks.
void pump();
void press(uint32_t key);
void release(uint32_t key);
void activate(bool active);
// Messages, then one tick, as often as asked.
void tick(int count = 1);
// Title exit by a held key, then `ticks` ticks of play with both players
// driving, turning and firing.
void startMatchAndPlay(int ticks);
using testing_support::lastPointNext;

// Everything the game keeps between ticks, as text (the shown frame as a
// hash when `withFrame`).
std::string gameRecords();
std::string shownFrameHash();
std::string snapshot();

// Runs `body` in a forked child and returns what it returned; if the child
// crashed or failed, a line starting with "CHILD" saying how.
std::string inChild(const std::function<std::string()>& body);

plat::headless::HeadlessBackend& backend();

}  // namespace faults_harness
