// The game reaches the machine only through our platform headers: the game
// folders include the C++ standard library, each other and platform/*.h,
// nothing else; and only the SDL backend includes SDL.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = GRINDLOR_SOURCE_DIR;

struct Include {
    std::string file;
    std::string header;
    bool angled;
};

std::vector<Include> includesUnder(const char* folder) {
    std::vector<Include> out;
    const std::regex line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    for (const auto& entry : fs::recursive_directory_iterator(SOURCE / folder)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        for (std::string text; std::getline(in, text);) {
            std::smatch m;
            if (std::regex_search(text, m, line))
                out.push_back({fs::relative(entry.path(), SOURCE).string(), m[2], m[1] == "<"});
        }
    }
    return out;
}

TEST(Boundary, GameFoldersReachThePlatformOnlyThroughItsHeaders) {
    const std::regex platformHeader(R"(platform/[a-z_]+\.h)");
    const std::regex gameHeader(R"((app|display|sound|game|render)/[a-z_]+\.h)");
    std::string strays;
    for (const char* folder : {"app", "display", "sound", "game", "render"}) {
        for (const Include& i : includesUnder(folder)) {
            // Standard C++ headers have no extension; system and library ones do.
            const bool ok = i.angled ? i.header.find('.') == std::string::npos
                                     : std::regex_match(i.header, gameHeader) ||
                                           (std::regex_match(i.header, platformHeader) &&
                                            i.header != "platform/soft/display_core.h");
            if (!ok) strays += i.file + ": " + i.header + "\n";
        }
    }
    EXPECT_EQ(strays, "");
}

TEST(Boundary, OnlyTheSdlBackendIncludesSdl) {
    std::string strays;
    for (const char* folder : {"app", "display", "sound", "game", "render", "platform", "tools"}) {
        for (const Include& i : includesUnder(folder)) {
            if (i.header.rfind("SDL", 0) != 0) continue;
            if (i.file.rfind("platform/sdl/", 0) != 0) strays += i.file + ": " + i.header + "\n";
        }
    }
    EXPECT_EQ(strays, "");
}

}  // namespace
