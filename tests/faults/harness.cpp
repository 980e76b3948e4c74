/*
 * Drives the game in-process by posting window messages to mainWindow and running frames, and
 * turns its globals and the shown picture into text that tests compare as strings. Each posted
 * message is pumped at once, so a key has been handled before the posting call returns. startGame
 * comes first, since the other calls work on the backend and the application it sets up. inChild
 * forks around a body of such calls and carries its string back through a pipe.
 */
#include "harness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "app/keyboard.h"
#include "app/startup.h"
#include "app/tick.h"
#include "game/records.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "support/game_fixture.h"

namespace faults_harness {

using namespace plat;

plat::headless::HeadlessBackend& backend() { return plat::headless::current(); }

int startGame(uint32_t seed, const std::function<void()>& beforeStart) {
    plat::headless::HeadlessBackend& b = plat::headless::install();
    b.echoToStderr = false;
    b.seconds = seed;
    // Runs before initApplication so that what it sets already holds during start-up; an empty
    // function is skipped because calling one would throw.
    if (beforeStart) beforeStart();
    int started = initApplication(GetModuleHandleA(nullptr), SW_SHOWNORMAL);
    if (started) pump();
    return started;
}

void pump() { testing_support::pumpMessages(); }

void press(uint32_t key) {
    PostMessageA(mainWindow, WM_KEYDOWN, key, 1);
    pump();
}

void release(uint32_t key) {
    // Bits 30 and 31 mark a key that was down and is being let go, as Windows sends it; the low 1
    // is the repeat count.
    PostMessageA(mainWindow, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    pump();
}

void activate(bool active) {
    PostMessageA(mainWindow, WM_ACTIVATEAPP, active ? 1 : 0, 0);
    pump();
}

void tick(int count) {
    for (int i = 0; i < count; ++i) {
        pump();
        if (appActive) runFrame();
    }
}

void startMatchAndPlay(int ticks) {
    press(VK_SPACE);
    tick();
    release(VK_SPACE);
    // Player 1 drives and turns right, player 2 turns left; both fire.
    for (uint32_t key : {VK_KEY_R, VK_KEY_G, VK_KEY_A, VK_LEFT, VK_RETURN, VK_UP}) press(key);
    // None of the six keys is released, so they stay held through these ticks and after.
    tick(ticks);
}


std::string gameRecords() {
    std::ostringstream s;
    s << "state " << int(gameState) << " frame " << frameCounter << " over " << gameOverTicks
      << " winner " << int(winner) << " mask " << inputMask << " key " << keyIsDown
      << " active " << appActive << " sound " << soundEnabled << " swap " << stereoSwap << "\n";
    for (const Tank& t : tanks)
        s << "tank " << t.x << ' ' << t.y << ' ' << int(t.heading) << ' ' << int(t.health) << ' '
          << int(t.capacity) << ' ' << int(t.inFlight) << ' ' << int(t.treadFrame) << ' '
          << int(t.fireCooldown) << "\n";
    // A shell of age 0 is left out, so stale coordinates in an unused slot cannot make two records
    // differ.
    for (const Shell& sh : shells)
        if (sh.age)
            s << "shell " << sh.x << ' ' << sh.y << ' ' << sh.dx << ' ' << sh.dy << ' '
              << int(sh.owner) << ' ' << int(sh.age) << "\n";
    s << "bonus " << int(bonus.column) << ' ' << int(bonus.row) << ' ' << bonus.timer << "\n";
    for (const SmokePuff& p : smokePuffs)
        if (p.y) s << "smoke " << p.x << ' ' << p.y << "\n";
    s << "maze ";
    for (int c = 0; c < MAZE_COLUMNS; ++c)
        for (int r = 0; r < MAZE_ROWS; ++r) s << mazeGrid[c][r];
    s << "\n";
    return s.str();
}

std::string shownFrameHash() {
    // 64-bit FNV-1a: xor the byte in, then multiply, wrapping modulo 2^64.
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : backend().shownFrame()) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    char hex[24];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

std::string snapshot() { return gameRecords() + "shown " + shownFrameHash() + "\n"; }

std::string inChild(const std::function<std::string()>& body) {
    // The child inherits unwritten stdio buffers and could print them a second time.
    std::fflush(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return "CHILD no pipe";
    pid_t pid = fork();
    if (pid < 0) return "CHILD no fork";
    if (pid == 0) {
        close(fds[0]);
        std::string out = body();
        size_t at = 0;
        while (at < out.size()) {
            ssize_t n = write(fds[1], out.data() + at, out.size() - at);
            if (n <= 0) _exit(3);
            at += static_cast<size_t>(n);
        }
        close(fds[1]);
        _exit(0);
    }
    // While the parent kept its write end open, read would not reach end of file.
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading: a child with more output than the pipe holds would otherwise
    // block in write and never exit.
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return "CHILD killed by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "CHILD exited with " + std::to_string(WEXITSTATUS(status));
    return out;
}

}  // namespace faults_harness
