/*
 * Works out the game's folder from the environment, without touching the disk, and makes folders
 * on request, reporting failure as an error code or as a ready message.
 */
#include "desktop/folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "desktop/printable.h"

namespace fs = std::filesystem;

namespace desktop {

std::string gameFolder(const char* variable, const char* fallback, std::string& why) {
    // The desktop's base directories are absolute paths: a relative one is ignored.
    const char* base = std::getenv(variable);
    // An empty value fails this test too and falls through to HOME; /cfg gives /cfg/grindlor.
    if (base != nullptr && base[0] == '/') return std::string(base) + "/grindlor";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        why = std::string("neither ") + variable + " nor HOME is set to a folder";
        return {};
    }
    return std::string(home) + "/" + fallback + "/grindlor";
}

bool makeFolder(const std::string& folder, std::error_code& error) {
    error.clear();
    // Its result is false for a folder that was there already, so success is judged by error
    // alone.
    fs::create_directories(folder, error);
    if (!error && !fs::is_directory(folder, error))
        error = std::make_error_code(std::errc::not_a_directory);
    return !error;
}

bool makeFolder(const std::string& folder, std::string& why) {
    std::error_code error;
    if (makeFolder(folder, error)) return true;
    why = "cannot make the folder " + printablePath(folder) + ": " + error.message();
    return false;
}

}  // namespace desktop
