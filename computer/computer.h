// The computer opponent: it drives either tank, or both, through the game's
// own keys, as a person at the keyboard would.
//
// At the start of every slot it reads the game's records (the tanks, the
// shells, the maze, the bonus item, the state) and hands each change of its
// tank's five keys to the caller, who posts it to the game's window like any
// key: the game cannot tell it from a person, so a demo of a match against
// the computer plays again without it. It never writes a record of the game
// and never draws from the game's random generator: its choices come from
// the records and a generator of its own, seeded from the game's seed, so
// the same seed and the same keys give the same run.
//
// Its keys are the player's own (README: R C D G A for player 1, the arrows
// and Return for player 2); while it plays a player, that player's keys from
// the keyboard, a pad or a script must be dropped by the caller (ownsKey).
//
// The title screen: facing a person, the computer leaves it alone (any key
// of the person's starts the match). When it plays both tanks, player 1's
// computer presses its fire key once the title has shown for
// TITLE_WAIT_TICKS, so that a run with no one at the keyboard plays a match.
// After a match it lets go of every key and waits, like a person, for F1.
//
// A caller: addSeat for each `--computer PLAYER[:LEVEL]`; startComputers
// with the game's seed before winMain; beginSlot at each of the program's
// looks for messages, its keys posted to mainWindow as the host posts keys
// (and recorded with them, for a demo); every key message from anywhere
// else dropped when ownsKey says so. The slot driver that the replay tool
// and the web page play scripts with does this for them (drivers/slot_driver.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace computer {

constexpr int LEVEL_EASY = 1;    // reacts late, aims loosely, forgets shells behind it
constexpr int LEVEL_NORMAL = 2;  // a fair match for someone who knows the game
constexpr int LEVEL_HARD = 3;    // reacts within a few ticks, plans bounce shots, dodges well
constexpr int DEFAULT_LEVEL = LEVEL_NORMAL;

// Ticks of title screen before computers that play both tanks start the match.
constexpr int32_t TITLE_WAIT_TICKS = 60;

struct Seat {
    int player;  // 1 (yellow) or 2 (red)
    int level;   // LEVEL_EASY to LEVEL_HARD
};

// One value of --computer, "PLAYER[:LEVEL]" (such as "2" or "1:3"), added
// to `seats`. False with a message saying what was wrong for anything else,
// and for a player already in `seats`.
bool addSeat(const std::string& text, std::vector<Seat>& seats, std::string& error);

// Starts a computer for each seat, replacing any from before; `seed` is the
// one the game seeds its own generator with (the calendar seconds it reads
// at start-up; the replay tool's --seed). An empty list stops them all.
void startComputers(const std::vector<Seat>& seats, uint32_t seed);

// Whether a computer plays player 1 or 2.
bool playsPlayer(int player);
// Whether a virtual key is one of the five of a player a computer plays:
// from anywhere but the computer, the caller drops it.
bool ownsKey(uint32_t virtualKey);

// A key change: the virtual key (as WM_KEYDOWN's wParam) and whether it
// goes down (true) or up (false).
using KeyPost = std::function<void(uint32_t virtualKey, bool down)>;

// The five keys of a tank, as bits.
constexpr uint8_t KEY_FORWARD = 0x01;
constexpr uint8_t KEY_BACKWARD = 0x02;
constexpr uint8_t KEY_LEFT = 0x04;
constexpr uint8_t KEY_RIGHT = 0x08;
constexpr uint8_t KEY_FIRE = 0x10;

// Hands `post` the changes that make player 1's or 2's held keys, as the
// game's inputMask has them, the KEY_ bits of `wanted`: what the computers
// post, and what any other driver of a tank by its keys may use.
void changeKeys(int player, uint8_t wanted, const KeyPost& post);

// Called as each slot begins, before the game handles that slot's
// messages: hands `post` every key change the computers make, in order.
// The computers look again only when the game has ticked since the last
// call, so calling it again within a slot, or in slots that pass without a
// tick (the window inactive), posts nothing.
void beginSlot(const KeyPost& post);

}  // namespace computer
