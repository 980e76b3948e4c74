#include "drivers/playback.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "app/startup.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "sound/effects.h"
#include "script/demo.h"
#include "drivers/slot_driver.h"

namespace drivers {
using namespace script;
namespace {

constexpr int SLOWEST = -2;  // 1/4x
constexpr int FASTEST = 3;   // 8x
// How long a held playback waits for the keyboard at a time.
constexpr uint32_t HOLD_MILLISECONDS = 20;

const char* const SPEED_TEXT[] = {"1/4x", "1/2x", "1x", "2x", "4x", "8x"};

// Every buffer of every sound object, with its place.
template <typename F>
void forEachSoundBuffer(F&& f) {
    for (size_t i = 0; i < std::size(SOUND_SLOTS); ++i) {
        const SoundObject* object = *SOUND_SLOTS[i].object;
        if (object == nullptr) continue;
        for (int32_t j = 0; j < object->bufferCount; ++j)
            if (object->buffers[j] != nullptr) f(i, j, *object->buffers[j]);
    }
}

bool playing(plat::SoundBuffer& buffer, bool looping) {
    plat::DWORD status = 0;
    if (buffer.GetStatus(&status) != plat::DS_OK) return false;
    return (status & plat::DSBSTATUS_PLAYING) != 0 &&
           ((status & plat::DSBSTATUS_LOOPING) != 0) == looping;
}

}  // namespace

std::string slotTime(uint64_t slot) {
    // slot * TICK_MILLISECONDS / 1000 without the product, which would
    // wrap round for the largest slots.
    const uint64_t seconds = slot / 1000 * TICK_MILLISECONDS + slot % 1000 * TICK_MILLISECONDS / 1000;
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    return text;
}

// The demo's slots into the game; at their end the game is held, not closed.
class Playback::Slots : public drivers::SlotDriver {
public:
    Slots(Playback& playback, const script::EventList& events, uint64_t ticks)
        : SlotDriver(events, ticks), playback_(playback) {}
    using SlotDriver::keysDown;
    using SlotDriver::restartAt;
    using SlotDriver::translator;

private:
    void slotBegins(uint64_t slot, bool /*closing*/) override { playback_.keep(slot); }
    bool atEnd() override { return false; }
    Playback& playback_;
};

// The surfaces of a kept state. Most of them stay the same from one kept
// state to the next (the title picture, the sprite sheet, a match's
// background), and are then held once, by the first state that had them.
constexpr SurfacePixels Snapshot::*PLANES[] = {&Snapshot::front, &Snapshot::back,
                                               &Snapshot::background, &Snapshot::sprites,
                                               &Snapshot::title};
constexpr size_t PLANE_COUNT = std::size(PLANES);

// A surface's pixels packed, and back; fast rather than small.
bool pack(const std::vector<uint8_t>& pixels, std::vector<uint8_t>& packed) {
    uLongf size = compressBound(static_cast<uLong>(pixels.size()));
    packed.resize(size);
    if (compress2(packed.data(), &size, pixels.data(), static_cast<uLong>(pixels.size()), 1) != Z_OK)
        return false;
    packed.resize(size);
    packed.shrink_to_fit();
    return true;
}

bool unpack(const std::vector<uint8_t>& packed, std::vector<uint8_t>& pixels) {
    if (pixels.empty()) return true;
    uLongf size = static_cast<uLongf>(pixels.size());
    return uncompress(pixels.data(), &size, packed.data(), static_cast<uLong>(packed.size())) ==
               Z_OK &&
           size == pixels.size();
}

// The whole game at a slot's start, with what the slot driver and the
// sound card had then. The snapshot's own pixels are empty: each surface is
// in `packed` of the kept state that holds it.
struct Playback::Kept {
    SavedState state;
    std::vector<uint8_t> packed[PLANE_COUNT];
    size_t holder[PLANE_COUNT] = {};  // the kept state whose pixels each surface has
    controls::Translator translator;  // what a script's keys and pads held
    std::vector<std::pair<size_t, int32_t>> loops;  // sound object, buffer
};

Playback::Playback() = default;
Playback::~Playback() = default;

bool Playback::load(const std::string& path, std::string& why, std::string& warning) {
    const std::string shown = script::printable(path, SIZE_MAX);  // as a message shows it
    std::string error;
    const int fd = script::openScript(path, false, 0, error);
    if (fd < 0) {
        why = "cannot read " + shown + ": " + error;
        return false;
    }
    script::DemoHeader header;
    int readErrno = 0;
    const bool read = script::readScript(fd, events_, error, readErrno, &header);
    ::close(fd);
    if (!read) {
        why = readErrno != 0 ? "cannot read " + shown + ": " + std::strerror(readErrno)
                             : shown + ": " + error;
        return false;
    }
    if (!header.present) {
        why = shown + ": not a demo: it does not open with '# grindlor demo 1'";
        return false;
    }
    seed_ = header.seed;
    ticks_ = header.ticks;
    // The window stays open: the playback ends where the run was closed.
    for (const script::Event e : events_) {
        if (drivers::SlotDriver::closes(e)) {
            ticks_ = e.slot;
            break;
        }
    }
    if (header.version != script::buildVersion())
        warning = shown + " was recorded by version " + script::printable(header.version) +
                  ", this is " + script::buildVersion() + ": it may go out of step";
    const std::string pastEnd = script::pastEndWarning(header);
    if (!pastEnd.empty()) warning = (warning.empty() ? shown + ": " : warning + "; ") + pastEnd;
    slots_ = std::make_unique<Slots>(*this, events_, ticks_);
    return true;
}

uint64_t Playback::slot() const { return slots_ ? slots_->slot() : 0; }

const std::string& Playback::outOfStep() const {
    static const std::string none;
    return slots_ ? slots_->outOfStep() : none;
}

uint64_t Playback::keptBytes() const {
    uint64_t bytes = 0;
    for (const auto& k : kept_) {
        bytes += sizeof(Kept) + snapshotSize(k->state.snapshot);
        for (const auto& packed : k->packed) bytes += packed.capacity();
    }
    return bytes;
}

bool Playback::atEnd() const { return slots_ && slots_->finished(); }

bool Playback::fast() const { return slots_ && slots_->slot() < fastUntil_; }

void Playback::togglePause() { paused_ = !paused_; }

void Playback::faster() { speedLevel_ = std::min(speedLevel_ + 1, FASTEST); }

void Playback::slower() { speedLevel_ = std::max(speedLevel_ - 1, SLOWEST); }

void Playback::seekTo(uint64_t slot) {
    seekTarget_ = std::min(slot, ticks_ > 0 ? ticks_ - 1 : 0);
    seekPending_ = true;
}

void Playback::seekBy(int64_t slots) {
    const uint64_t from = seekPending_ ? seekTarget_ : slot();
    if (slots < 0) seekTo(from > static_cast<uint64_t>(-slots) ? from + slots : 0);
    else seekTo(from + static_cast<uint64_t>(slots));
}

void Playback::quit() {
    if (quitting_) return;
    quitting_ = true;
    plat::PostMessageA(mainWindow, plat::WM_CLOSE, 0, 0);
}

void Playback::keep(uint64_t slot) {
    if (slot % KEEP_EVERY != 0 || (!kept_.empty() && kept_.back()->state.slot >= slot)) return;
    auto kept = std::make_unique<Kept>();
    if (!whole_.save(slot, slots_->keysDown())) return;
    const size_t index = kept_.size();
    for (size_t p = 0; p < PLANE_COUNT; ++p) {
        const SurfacePixels& now = whole_.snapshot.*PLANES[p];
        const SurfacePixels& before = last_.snapshot.*PLANES[p];
        const bool same = index > 0 && now.width == before.width && now.height == before.height &&
                          now.pixels == before.pixels;
        kept->holder[p] = same ? kept_.back()->holder[p] : index;
        if (!same && !pack(now.pixels, kept->packed[p])) return;
    }
    std::swap(last_, whole_);
    kept->state = last_;
    for (SurfacePixels Snapshot::*plane : PLANES)
        std::vector<uint8_t>().swap((kept->state.snapshot.*plane).pixels);
    kept->translator = slots_->translator();
    forEachSoundBuffer([&](size_t object, int32_t buffer, plat::SoundBuffer& b) {
        if (playing(b, true)) kept->loops.emplace_back(object, buffer);
    });
    kept_.push_back(std::move(kept));
}

bool Playback::seekBack(bool wait) {
    seekPending_ = false;
    const uint64_t now = slots_->slot();
    // The last state kept at or before the point, unless the game is
    // nearer to it already.
    auto found = std::upper_bound(kept_.begin(), kept_.end(), seekTarget_,
                                  [](uint64_t s, const std::unique_ptr<Kept>& k) { return s < k->state.slot; });
    if (found == kept_.begin()) return false;
    const Kept& kept = **(found - 1);
    if (seekTarget_ >= now && kept.state.slot <= now && !atEnd()) {
        fastUntil_ = seekTarget_;
        return false;
    }
    whole_ = kept.state;
    for (size_t p = 0; p < PLANE_COUNT; ++p) {
        SurfacePixels& plane = whole_.snapshot.*PLANES[p];
        plane.pixels.resize(size_t{plane.width} * plane.height);
        if (!unpack(kept_[kept.holder[p]]->packed[p], plane.pixels)) return false;
    }
    bool keysDown[256];
    if (!whole_.restore(keysDown)) return false;
    // The sounds of the moment left are not those of the moment come back to.
    stopAllSounds();
    for (const auto& [object, buffer] : kept.loops) {
        plat::SoundBuffer* b = (*SOUND_SLOTS[object].object)->buffers[buffer];
        b->SetCurrentPosition(0);
        b->Play(0, 0, plat::DSBPLAY_LOOPING);
    }
    slots_->restartAt(kept.state.slot, keysDown, kept.translator, wait);
    fastUntil_ = seekTarget_;
    outOfStepSaid_ = false;
    return true;
}

void Playback::seekDone() {
    // What started while running ahead would all sound at once now.
    forEachSoundBuffer([](size_t, int32_t, plat::SoundBuffer& b) {
        if (playing(b, false)) b.Stop();
    });
}

void Playback::hold(Backend& backend) {
    backend.holdSound(true);
    backend.show();
    backend.pump(HOLD_MILLISECONDS);
    // Time held is no time of the demo's.
    lastHost_ = backend.backendMilliseconds();
}

bool Playback::look(bool wait, Backend& backend) {
    if (quitting_ || !slots_) return false;
    if (!activated_) {
        // The replay tool's game is active from the start, before its first
        // look; here the backend's focus is not the demo's. This look only
        // brings the activation: the slots start with the next.
        activated_ = true;
        plat::PostMessageA(mainWindow, plat::WM_ACTIVATEAPP, 1, 0);
        return true;
    }
    bool polled = false;
    for (;;) {
        // A seek back puts the game at a slot's start: it goes on from there.
        if (seekPending_ && seekBack(wait)) break;
        if (quitting_) return true;
        if (paused_ && !fast() && !seekPending_) {
            hold(backend);
            continue;
        }
        if (!polled) {
            slots_->look(wait, backend);
            polled = true;
        }
        if (!atEnd()) break;
        // The end, or a check this build does not meet: the last frame stays.
        if (!outOfStep().empty() && !outOfStepSaid_) {
            outOfStepSaid_ = true;
            wentOutOfStep_ = true;
            std::fprintf(stderr, "Grindlor: %s\n", outOfStep().c_str());
            std::fflush(stderr);
        }
        if (!seekPending_) hold(backend);
    }
    if (fast()) {
        wasFast_ = true;
    } else if (wasFast_) {
        wasFast_ = false;
        seekDone();
    }
    backend.holdSound(paused_ || fast());
    return true;
}

bool Playback::backendMessage(plat::UINT message, plat::WPARAM wParam) {
    switch (message) {
        case plat::WM_KEYDOWN:
            switch (wParam) {
                case plat::VK_SPACE: togglePause(); break;
                case plat::VK_RIGHT: seekBy(static_cast<int64_t>(SEEK_SLOTS)); break;
                case plat::VK_LEFT: seekBy(-static_cast<int64_t>(SEEK_SLOTS)); break;
                case plat::VK_UP: faster(); break;
                case plat::VK_DOWN: slower(); break;
                case plat::VK_HOME: seekTo(0); break;
                case plat::VK_ESCAPE: quit(); break;
                default: break;
            }
            return false;
        case plat::WM_CLOSE:
            quitting_ = true;
            return true;
        case plat::WM_SYSKEYDOWN:
            // Alt+F4 closes the window as ever.
            if (wParam != plat::VK_F4) return false;
            quitting_ = true;
            return true;
        case plat::WM_SETCURSOR:
            return true;
        default:
            // Keys going up, the focus: the demo has its own.
            return false;
    }
}

uint32_t Playback::clock(uint32_t backendMilliseconds) {
    if (!clockStarted_) {
        clockStarted_ = true;
        lastHost_ = backendMilliseconds;
        quarters_ = uint64_t{backendMilliseconds} * 4;
    }
    const uint32_t delta = backendMilliseconds - lastHost_;
    lastHost_ = backendMilliseconds;
    // A held playback does not ask, and comes back with lastHost_ brought up to date.
    if (!fast()) quarters_ += uint64_t{delta} << (speedLevel_ - SLOWEST);
    return static_cast<uint32_t>(quarters_ / 4);
}

bool Playback::idle() {
    if (!fast()) return false;
    quarters_ += 4;
    return true;
}

std::string Playback::overlay() const {
    if (!outOfStep().empty()) return "out of step at " + slotTime(slots_->outOfStepSlot());
    std::string line = slotTime(std::min(slot(), ticks_)) + " / " + slotTime(ticks_) + "  " +
                       SPEED_TEXT[speedLevel_ - SLOWEST];
    if (paused_) line += "  paused";
    else if (atEnd()) line += "  end";
    return line;
}

}  // namespace drivers
