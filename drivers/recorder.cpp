#include "drivers/recorder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/snapshot.h"
#include "controls/settings.h"
#include "desktop/folders.h"
#include "platform/window.h"
#include "drivers/slot_driver.h"

namespace drivers {
using namespace script;
namespace {

namespace fs = std::filesystem;

constexpr const char* PARTIAL_EXTENSION = ".partial";

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool isDemoName(const std::string& name) {
    return endsWith(name, DEMO_EXTENSION) ||
           endsWith(name, std::string(DEMO_EXTENSION) + PARTIAL_EXTENSION);
}

}  // namespace

std::string defaultDemoFolder(std::string& why) {
    const std::string folder = desktop::gameFolder("XDG_STATE_HOME", ".local/state", why);
    return folder.empty() ? folder : folder + "/demos";
}

std::string demoPathFor(const std::string& folder, std::time_t start) {
    std::tm local{};
    localtime_r(&start, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    for (int n = 1;; ++n) {
        std::string path = folder + "/" + stamp;
        if (n > 1) path += "-" + std::to_string(n);
        path += DEMO_EXTENSION;
        std::error_code error;
        if (!fs::exists(path, error) && !fs::exists(path + PARTIAL_EXTENSION, error)) return path;
    }
}

bool pruneDemos(const std::string& folder, size_t keep, std::string& why) {
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (isDemoName(name) && it->is_regular_file(typeError)) names.push_back(name);
    }
    if (error) {
        why = "cannot read the folder " + folder + ": " + error.message();
        return false;
    }
    if (names.size() <= keep) return true;
    // Names begin with the start time, so they sort oldest first; a partial
    // file sorts just after the demo of its own name, were there one.
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i + keep < names.size(); ++i) {
        if (!fs::remove(folder + "/" + names[i], error) && error) {
            why = "cannot remove the old demo " + folder + "/" + names[i] + ": " + error.message();
            return false;
        }
    }
    return true;
}

std::string newestDemo(const std::string& folder, std::string& why) {
    std::error_code error;
    std::string newest;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (endsWith(name, DEMO_EXTENSION) && it->is_regular_file(typeError) && name > newest)
            newest = name;
    }
    if (error && error != std::errc::no_such_file_or_directory) {
        why = "cannot read the folder " + folder + ": " + error.message();
        return {};
    }
    if (newest.empty()) {
        why = "no demo in " + folder + " yet";
        return {};
    }
    return folder + "/" + newest;
}

bool Recorder::start(const std::string& path, uint32_t seed) {
    recording_ = writer_.create(path, seed);
    if (!recording_) message_ = writer_.message();
    return recording_;
}

void Recorder::look(bool wait) {
    if (!recording_) return;
    if (boundary_.look(wait) && started_) {
        // The look before found nothing: a tick ran after it, or a wait came.
        if (script::demoCheckDue(slot_)) {
            if (!writer_.check(slot_, stateHash())) return fail();
            lastSlotChecked_ = true;
        } else {
            lastSlotChecked_ = false;
        }
        ++slot_;
        postedInSlot_ = false;
    }
}

void Recorder::backendPosted(plat::UINT message, plat::WPARAM wParam) {
    if (!recording_) return;
    boundary_.posted();
    script::Event event{slot_, script::EventKind::Close, 0, 0};
    switch (message) {
        case plat::WM_KEYDOWN: event = {slot_, script::EventKind::KeyDown, uint32_t(wParam), 0}; break;
        case plat::WM_KEYUP: event = {slot_, script::EventKind::KeyUp, uint32_t(wParam), 0}; break;
        case plat::WM_ACTIVATEAPP:
            event.kind = wParam != 0 ? script::EventKind::Activate : script::EventKind::Deactivate;
            if (wParam != 0) started_ = true;
            break;
        case plat::WM_CLOSE: break;
        case plat::WM_SYSKEYDOWN:
            // Alt+F4 closes the window; other system keys do nothing in the game.
            if (wParam != plat::VK_F4) return;
            break;
        default:
            return;  // the cursor and the like: nothing the game keeps
    }
    record(event);
}

void Recorder::backendLostSurfaces() {
    if (!recording_) return;
    record({slot_, script::EventKind::LoseSurfaces, 0, 0});
}

void Recorder::record(const script::Event& event) {
    const bool closes = drivers::SlotDriver::closes(event);
    // The run ends in this slot: its last check is of the slot before,
    // which only holds while nothing of this slot has reached the game.
    if (closes && !postedInSlot_ && slot_ > 0 && !lastSlotChecked_) {
        if (!writer_.check(slot_ - 1, stateHash())) return fail();
        lastSlotChecked_ = true;
    }
    postedInSlot_ = true;
    if (!writer_.event(event)) fail();
}

bool Recorder::finish() {
    if (!recording_) return false;
    recording_ = false;
    // A game that never had its window's focus (no display, say) played
    // nothing worth keeping.
    if (!started_) {
        writer_.abandon();
        return true;
    }
    if (writer_.finish(slot_ + 1)) return true;
    message_ = writer_.message();
    return false;
}

void Recorder::fail() {
    message_ = writer_.message();
    writer_.abandon();
    recording_ = false;
    std::fprintf(stderr, "Grindlor: %s; the game goes on unrecorded\n", message_.c_str());
    std::fflush(stderr);
}

}  // namespace drivers
