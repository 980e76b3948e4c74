// Gamepads through SDL's game-controller API: each pad plugged in (at
// start-up and while the game runs) is opened, and its events become what
// happened to a pad by SDL's names for buttons and axes (controls/names.h),
// numbered by SDL's instance id, which a pad keeps until it is pulled out.
//
// A joystick SDL has no mapping for is opened as a plain joystick and used
// all the same: its first two axes as the left stick, its first hat as the
// d-pad, its first four buttons as a, b, x and y.
//
// Mappings beyond SDL's own come from gamecontrollerdb.txt in the settings
// folder, read as the settings file is (never waiting, a plain file only),
// added before SDL's game controllers start so that pads already plugged in
// get them, and from SDL_GAMECONTROLLERCONFIG and
// SDL_GAMECONTROLLERCONFIG_FILE, which SDL reads itself as it starts (and
// which win over the file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>

namespace plat::sdl {

struct PadEvent {
    enum Kind { added, removed, button, axis };
    Kind kind;
    uint32_t pad;
    int number = 0;  // the button or axis
    bool down = false;
    int32_t value = 0;
    std::string guid = {};  // for added
    std::string name = {};
};

class Pads {
public:
    Pads() = default;
    Pads(const Pads&) = delete;
    Pads& operator=(const Pads&) = delete;
    ~Pads() { close(); }

    // Starts SDL's game controllers, with the mappings of `mappingsFile`
    // first (when it is there). A file that cannot be read or that SDL
    // cannot take, or controllers that cannot start, cost a line on
    // standard error; the game plays on.
    void open(const std::string& mappingsFile);
    void close();
    bool started() const { return started_; }

    // What an SDL event did to a pad, into `out`; false when it was no
    // pad's event.
    bool handle(const SDL_Event& event, std::vector<PadEvent>& out);

private:
    struct Opened {
        SDL_JoystickID id;
        SDL_GameController* controller;  // null: a joystick without a mapping
        SDL_Joystick* joystick;
        uint8_t hat;  // the hat's last position, for a joystick without a mapping
    };

    void add(int deviceIndex, std::vector<PadEvent>& out);
    Opened* find(SDL_JoystickID id);

    bool started_ = false;
    std::vector<Opened> opened_;
};

}  // namespace plat::sdl
