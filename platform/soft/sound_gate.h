// What an online session needs of the sound service. Rolling the game back
// and running slots again must neither double a sound nor cut one off, and
// what a buffer reports to the game (playing or not) must be the same on
// both machines whatever either of them heard. So while a gate is set the
// game's buffers are silent bookkeeping: they move on only by the time the
// session hands them (advanceGameVoices), and can be saved and put back with
// the rest of the game. What the speakers play is a separate set of voices,
// started and stopped by the calls the gate lets be heard.
//
// Without a gate every buffer sounds as it plays, as ever.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/soft/backend.h"

namespace plat {

class SoundGate {
public:
    virtual ~SoundGate() = default;
    // A Play or Stop of the game's; true when the speakers follow it.
    virtual bool heard(const SoundCall& call) = 0;
    // The pan the speakers use for a sound the game panned `pan`.
    virtual int32_t localPan(int32_t pan) const { return pan; }
};

// Sets the gate (null: none). Setting or clearing it silences what the
// speakers were playing of the other side.
void setSoundGate(SoundGate* gate);
SoundGate* soundGate();

// Moves every playing game buffer on by `milliseconds` of its own time,
// exactly, whatever the device rate: a one-shot that reaches its end stops
// and rewinds, a loop goes round. Only while a gate is set.
void advanceGameVoices(uint32_t milliseconds);

// What the game can see of one buffer.
struct GameVoiceState {
    bool playing = false;
    bool looping = false;
    bool lost = false;
    uint64_t position = 0;
    int32_t pan = 0;
};
// Every live buffer's state, in creation order.
void saveGameVoices(std::vector<GameVoiceState>& states);
// Puts them back; false, with nothing changed, when the buffers are not the
// ones saved (another count).
bool restoreGameVoices(const std::vector<GameVoiceState>& states);

}  // namespace plat
