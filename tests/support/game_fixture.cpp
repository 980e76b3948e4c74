/*
 * Sets up and tears down the global display objects that game code draws with, gives tests direct
 * access to single pixels, drains the message queue, and runs the replay program as a child
 * process. startDisplay fills the shared device, surface and palette pointers, and stopDisplay
 * clears them again, so the two belong in pairs around a test. The replay run uses none of that
 * state and passes its data through files in a scratch folder.
 */
#include "game_fixture.h"

#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "display/bitmap.h"
#include "display/display.h"
#include "platform/window.h"
#include "scratch_folder.h"
#include "surface_descs.h"

namespace testing_support {

using namespace plat;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

headless::HeadlessBackend& startDisplay() {
    headless::HeadlessBackend& backend = headless::install();
    backend.echoToStderr = false;
    DirectDrawCreate(nullptr, &displayDevice, nullptr);
    displayDevice->SetDisplayMode(640, 480, 8);
    DDSURFACEDESC desc = testing_support::flippingPrimaryDesc();
    displayDevice->CreateSurface(&desc, &primarySurface, nullptr);
    // The back buffer comes from the primary's flipping chain and is not created separately.
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    primarySurface->GetAttachedSurface(&caps, &backBuffer);
    PALETTEENTRY grey[256];
    for (int i = 0; i < 256; ++i)
        grey[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
    displayDevice->CreatePalette(DDPCAPS_8BIT, grey, &spritePalette, nullptr);
    primarySurface->SetPalette(spritePalette);
    backgroundSurface = createOffscreenSurface(displayDevice, 640, 480);
    spriteSurface = createOffscreenSurface(displayDevice, 640, 254);
    titleSurface = createOffscreenSurface(displayDevice, 640, 480);
    // Low and high bound are both 0, so index 0 alone is transparent in source-keyed blits.
    DDCOLORKEY key{0, 0};
    spriteSurface->SetColorKey(DDCKEY_SRCBLT, &key);
    return backend;
}

// Only the device gets a Release; the other pointers are just cleared. A second call does nothing
// more.
void stopDisplay() {
    if (displayDevice) displayDevice->Release();
    displayDevice = nullptr;
    primarySurface = backBuffer = backgroundSurface = spriteSurface = titleSurface = nullptr;
    spritePalette = titlePalette = nullptr;
}

// Returns 0 when the lock fails, which looks the same as a pixel of index 0.
uint8_t pixelAt(DisplaySurface* surface, int x, int y) {
    DDSURFACEDESC desc{};
    desc.dwSize = plat::DDSURFACEDESC_SIZE;
    if (surface->Lock(nullptr, &desc, 0, nullptr) != DD_OK) return 0;
    uint8_t value = static_cast<uint8_t*>(desc.lpSurface)[y * desc.lPitch + x];
    surface->Unlock(desc.lpSurface);
    return value;
}

// Right and bottom are exclusive: left 10, right 12 fills columns 10 and 11. Nothing is clipped,
// so the rectangle must lie within the surface.
void fillRect(DisplaySurface* surface, const RECT& rect, uint8_t index) {
    DDSURFACEDESC desc{};
    desc.dwSize = plat::DDSURFACEDESC_SIZE;
    if (surface->Lock(nullptr, &desc, 0, nullptr) != DD_OK) return;
    auto* pixels = static_cast<uint8_t*>(desc.lpSurface);
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) pixels[y * desc.lPitch + x] = index;
    surface->Unlock(desc.lpSurface);
}

ReplayResult runReplay(const std::string& arguments, const std::string& script) {
    const ScratchFolder folder("grindlor-replay-run");
    const std::string scriptPath = folder.file("script.txt");
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before the command starts.
    if (!script.empty()) std::ofstream(scriptPath, std::ios::binary) << script;
    const std::string outPath = folder.file("out");
    const std::string errPath = folder.file("err");
    std::string command = std::string(GRINDLOR_REPLAY) + " " + arguments +
                          (script.empty() ? "" : " --input '" + scriptPath + "'") + " >'" +
                          outPath + "' 2>'" + errPath + "'";
    int status = std::system(command.c_str());
    // Gives -1 when the command did not exit normally. Both files are read before the scratch
    // folder goes out of scope.
    return ReplayResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(outPath),
                        readFile(errPath)};
}

void pumpMessages() {
    MSG msg;
    // Peeking without removal leaves the message for GetMessageA, which therefore does not block
    // on an empty queue.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) return;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace testing_support
