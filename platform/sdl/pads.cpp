/*
 * Turns SDL joystick and game-controller events into PadEvents for the pads that are open. open()
 * must succeed first: until then handle() returns false for whatever it is given. Pads are opened
 * as SDL announces them, and opened_ ties SDL's instance id to the handle that later events are
 * checked against. A pad with a controller handle is heard through controller events alone, one
 * without through raw joystick events renumbered as controller buttons and axes, so a press is not
 * reported twice.
 */
#include "platform/sdl/pads.h"

#include <algorithm>
#include <cstdio>

#include "controls/settings.h"

namespace plat::sdl {
namespace {

// A joystick without a mapping: its first buttons, in SDL's order of a
// controller's (a, b, x, y).
constexpr int PLAIN_BUTTONS = 4;

// The d-pad buttons of a hat's four ways.
struct HatWay {
    // One bit of SDL's hat mask; a diagonal sets two of them at once.
    uint8_t bit;
    int button;
};
constexpr HatWay HAT_WAYS[] = {
    {SDL_HAT_UP, SDL_CONTROLLER_BUTTON_DPAD_UP},
    {SDL_HAT_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {SDL_HAT_LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {SDL_HAT_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
};

PadEvent buttonEvent(SDL_JoystickID pad, int button, bool down) {
    PadEvent e{PadEvent::button, static_cast<uint32_t>(pad), button};
    e.down = down;
    return e;
}

PadEvent axisEvent(SDL_JoystickID pad, int axis, int32_t value) {
    PadEvent e{PadEvent::axis, static_cast<uint32_t>(pad), axis};
    e.value = value;
    return e;
}

void say(const std::string& line) {
    std::fprintf(stderr, "Grindlor: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace

void Pads::open(const std::string& mappingsFile) {
    if (started_) return;
    // Read here, never waiting (a FIFO in its place is refused), and handed
    // to SDL as bytes: SDL's own reading of a file would wait on a FIFO.
    std::string text, why;
    using controls::SettingsFile;
    // An empty path counts as missing, and missing passes without a message; only failed is
    // reported.
    const SettingsFile read =
        mappingsFile.empty()
            ? SettingsFile::missing
            : controls::readSettingsFile(mappingsFile, controls::PAD_MAPPINGS_SIZE_LIMIT, text, why);
    if (read == SettingsFile::failed) say(why + "; the pads have SDL's own mappings");
    // SDL takes an empty RWops for a fault (and a null one, should it have
    // none to give).
    if (read == SettingsFile::read && !text.empty() &&
        SDL_GameControllerAddMappingsFromRW(
            SDL_RWFromConstMem(text.data(), static_cast<int>(text.size())), 1) < 0)
        say(std::string("the pad mappings of ") + controls::PAD_MAPPINGS_FILE_NAME +
            " cannot be taken: " + SDL_GetError());
    // On failure started_ stays false, so close() has nothing to undo and a later open() tries
    // again from the start.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        say(std::string("no gamepads: ") + SDL_GetError());
        return;
    }
    started_ = true;
}

void Pads::close() {
    if (!started_) return;
    // The handles are closed while the subsystem still runs. A pad has one owning handle: with a
    // controller, the joystick pointer is borrowed from it and must not be closed separately.
    for (const Opened& o : opened_) {
        if (o.controller != nullptr) SDL_GameControllerClose(o.controller);
        else SDL_JoystickClose(o.joystick);
    }
    opened_.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started_ = false;
}

// The pointer goes into opened_, so it holds only until a pad is added or erased.
Pads::Opened* Pads::find(SDL_JoystickID id) {
    for (Opened& o : opened_)
        if (o.id == id) return &o;
    return nullptr;
}

// The device index only serves to open the pad, as it shifts when devices come and go; the
// instance id read from the open joystick is what gets stored and reported.
void Pads::add(int deviceIndex, std::vector<PadEvent>& out) {
    Opened opened{-1, nullptr, nullptr, SDL_HAT_CENTERED};
    if (SDL_IsGameController(deviceIndex)) {
        opened.controller = SDL_GameControllerOpen(deviceIndex);
        opened.joystick = opened.controller ? SDL_GameControllerGetJoystick(opened.controller) : nullptr;
    } else {
        opened.joystick = SDL_JoystickOpen(deviceIndex);
    }
    if (opened.joystick == nullptr) return;
    opened.id = SDL_JoystickInstanceID(opened.joystick);
    // SDL counts openings of the same device, so this close gives back only the extra one and the
    // stored handle stays good.
    if (find(opened.id) != nullptr) {  // told twice
        if (opened.controller != nullptr) SDL_GameControllerClose(opened.controller);
        else SDL_JoystickClose(opened.joystick);
        return;
    }
    // A GUID is 16 bytes: 32 hex digits and the terminating zero.
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(opened.joystick), guid, sizeof guid);
    const char* name = opened.controller ? SDL_GameControllerName(opened.controller)
                                         : SDL_JoystickName(opened.joystick);
    opened_.push_back(opened);
    PadEvent event{PadEvent::added, static_cast<uint32_t>(opened.id)};
    event.guid = guid;
    event.name = name != nullptr ? name : "";
    out.push_back(event);
}

bool Pads::handle(const SDL_Event& event, std::vector<PadEvent>& out) {
    if (!started_) return false;
    switch (event.type) {
        case SDL_JOYDEVICEADDED:
            add(event.jdevice.which, out);
            return true;
        case SDL_JOYDEVICEREMOVED: {
            // On removal `which` is an instance id, while on SDL_JOYDEVICEADDED it is a device
            // index.
            Opened* o = find(event.jdevice.which);
            if (o == nullptr) return true;
            if (o->controller != nullptr) SDL_GameControllerClose(o->controller);
            else SDL_JoystickClose(o->joystick);
            // The pointer's distance from the start gives the position to erase. Afterwards o no
            // longer points at this pad, so the id below comes from the event.
            opened_.erase(opened_.begin() + (o - opened_.data()));
            out.push_back({PadEvent::removed, static_cast<uint32_t>(event.jdevice.which)});
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const Opened* o = find(event.cbutton.which);
            if (o != nullptr && o->controller != nullptr)
                out.push_back(buttonEvent(o->id, event.cbutton.button,
                                          event.type == SDL_CONTROLLERBUTTONDOWN));
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const Opened* o = find(event.caxis.which);
            if (o != nullptr && o->controller != nullptr)
                out.push_back(axisEvent(o->id, event.caxis.axis, event.caxis.value));
            return true;
        }
        // A controller's own joystick events come as well: only those of a
        // joystick without a mapping count.
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: {
            const Opened* o = find(event.jbutton.which);
            // Raw buttons 0 to 3 have the same numbers as SDL's a, b, x and y, so they pass
            // unchanged: 2 becomes x. Button 4 and up yield no event but still count as handled.
            if (o != nullptr && o->controller == nullptr && event.jbutton.button < PLAIN_BUTTONS)
                out.push_back(buttonEvent(o->id, event.jbutton.button,
                                          event.type == SDL_JOYBUTTONDOWN));
            return true;
        }
        case SDL_JOYAXISMOTION: {
            const Opened* o = find(event.jaxis.which);
            // Axes 0 and 1 match SDL's left stick x and y; higher ones are dropped.
            if (o != nullptr && o->controller == nullptr && event.jaxis.axis <= SDL_CONTROLLER_AXIS_LEFTY)
                out.push_back(axisEvent(o->id, event.jaxis.axis, event.jaxis.value));
            return true;
        }
        case SDL_JOYHATMOTION: {
            Opened* o = find(event.jhat.which);
            if (o == nullptr || o->controller != nullptr || event.jhat.hat != 0) return true;
            // SDL reports the hat's whole position, so presses and releases come from comparing it
            // with the last one.
            const uint8_t before = o->hat;
            o->hat = event.jhat.value;
            for (const HatWay& way : HAT_WAYS) {
                const bool was = (before & way.bit) != 0;
                const bool is = (o->hat & way.bit) != 0;
                // From up (1) to right-up (3) only the right bit differs: one press of right. On
                // to right (2), up alone is released.
                if (was != is) out.push_back(buttonEvent(o->id, way.button, is));
            }
            return true;
        }
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEREMAPPED:
            return true;  // the joystick's own events say it
        default:
            return false;
    }
}

}  // namespace plat::sdl
