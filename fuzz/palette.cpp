// The palette loader's file branch: a file of the given name holding
// arbitrary bytes, read as file header, info header and 256 entries. The
// same file then goes through the bitmap loader's file fallback.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/bitmap.h"
#include "display/display.h"
#include "platform/gdi.h"
#include "platform/headless/headless.h"

namespace {

// A fresh folder of this process's own under the temporary folder, removed
// when the process ends, holding the one file each input is written to.
std::string scratchFolder;
std::string scratchPath;

void removeScratch() {
    std::remove(scratchPath.c_str());
    rmdir(scratchFolder.c_str());
}

const std::string& scratchFile() {
    static const bool ready = [] {
        plat::headless::HeadlessBackend& backend = plat::headless::install();
        backend.echoToStderr = false;
        plat::DirectDrawCreate(nullptr, &displayDevice, nullptr);
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/grindlor-fuzz-palette-XXXXXX";
        if (!mkdtemp(pattern.data())) return false;
        scratchFolder = pattern;
        scratchPath = scratchFolder + "/input.bmp";
        std::atexit(removeScratch);
        return true;
    }();
    return ready ? scratchPath : scratchFolder;  // empty when no folder could be made
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratchFile();
    if (path.empty()) return 0;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);

    if (plat::DisplayPalette* palette = loadPalette(displayDevice, path.c_str())) {
        plat::PALETTEENTRY entries[256];
        palette->GetEntries(0, 0, 256, entries);
        palette->Release();
    }
    if (plat::HBITMAP bitmap = plat::LoadImageA(nullptr, path.c_str(), plat::IMAGE_BITMAP, 0, 0,
                                                plat::LR_CREATEDIBSECTION | plat::LR_LOADFROMFILE)) {
        plat::BITMAP info{};
        plat::GetObjectA(bitmap, sizeof info, &info);
        plat::DeleteObject(bitmap);
    }
    std::remove(path.c_str());
    return 0;
}
