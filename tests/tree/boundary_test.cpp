// The shape of the whole tree, kept by reading every #include:
// - the folders stand in layers and include only downwards: platform/ at the
//   bottom, display/ and sound/ above it, game/ and render/ above those,
//   app/ above them, and computer/ (the computer opponent, which reads the
//   game and presses its keys) on top (tools, tests, fuzz and bench stand
//   above everything and are not checked); folders of one layer may use
//   each other, but never in a cycle; the shared records (game/records.h)
//   and the sprite atlas (render/atlas.h) may be read from every game folder;
// - the game folders reach the platform only through its services' own
//   headers (platform/*.h), never our software implementation of them
//   (platform/soft/) or a backend, and include no system header;
// - inside platform/, only the program entries include the game, the
//   services' headers include nothing of ours beneath them, and the Windows
//   pass-through uses nothing of the software implementation;
// - only the SDL backend (and the benchmarks) include SDL, and only the web
//   backend includes emscripten's headers; the web backend uses none of
//   the other backends.
// Every stray include is reported as FILE:LINE with the rule it breaks.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

struct Include {
    std::string file;  // relative to the root, with '/'
    int line;
    std::string header;
    bool angled;
};

std::vector<Include> includesUnder(const fs::path& root, const std::string& folder) {
    std::vector<Include> out;
    if (!fs::is_directory(root / folder)) return out;
    const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".cpp" || ext == ".h") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
        std::ifstream in(path);
        int number = 0;
        for (std::string text; std::getline(in, text);) {
            ++number;
            std::smatch m;
            if (std::regex_search(text, m, directive))
                out.push_back({fs::relative(path, root).generic_string(), number, m[2],
                               m[1] == "<"});
        }
    }
    return out;
}

// The folders held to the game's rules: the game itself and the computer
// opponent, which is as platform-neutral as the game.
const std::vector<std::string> GAME_FOLDERS = {"app", "display", "sound", "game", "render",
                                               "computer"};

// The layer of each folder of ours; higher layers may include lower ones.
const std::map<std::string, int> LAYER = {
    {"platform", 0}, {"display", 1}, {"sound", 1}, {"game", 2},
    {"render", 2},   {"app", 3},     {"computer", 4},
};

// Readable from every game folder whatever its layer.
const std::set<std::string> SHARED_HEADERS = {"game/records.h", "render/atlas.h"};

std::string topFolder(const std::string& path) { return path.substr(0, path.find('/')); }

bool isProgramEntry(const std::string& file) {
    const std::string name = fs::path(file).filename().string();
    return name == "main.cpp" || name == "winmain.cpp";
}

std::string where(const Include& i) { return i.file + ":" + std::to_string(i.line) + ": "; }

// Finds a cycle in the folder graph, if there is one: the folders on it, the
// first repeated at the end.
std::vector<std::string> findCycle(const std::map<std::string, std::set<std::string>>& uses) {
    std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
    std::vector<std::string> path;
    std::vector<std::string> cycle;
    auto visit = [&](auto&& self, const std::string& folder) -> bool {
        state[folder] = 1;
        path.push_back(folder);
        auto found = uses.find(folder);
        if (found != uses.end()) {
            for (const std::string& next : found->second) {
                if (state[next] == 1) {
                    cycle.assign(std::find(path.begin(), path.end(), next), path.end());
                    cycle.push_back(next);
                    return true;
                }
                if (state[next] == 0 && self(self, next)) return true;
            }
        }
        path.pop_back();
        state[folder] = 2;
        return false;
    };
    for (const auto& [folder, targets] : uses) {
        if (state[folder] == 0 && visit(visit, folder)) return cycle;
    }
    return {};
}

// Folders of platform/ that may not use some of their neighbours, and why.
struct PlatformFence {
    const char* folder;
    std::vector<const char*> forbidden;
    const char* why;
};

const PlatformFence PLATFORM_FENCES[] = {
    {"platform/win32/", {"platform/soft/", "platform/sdl/", "platform/headless/", "platform/web/"},
     "the Windows build passes calls to the system and uses nothing of our software "
     "implementation"},
    {"platform/web/", {"platform/sdl/", "platform/headless/", "platform/win32/"},
     "the web backend stands beside the other backends and uses none of them"},
};

// Why an include inside platform/ crosses a fence, or null when it does not.
const char* foreignPlatformInclude(const Include& i) {
    for (const PlatformFence& fence : PLATFORM_FENCES) {
        if (i.file.rfind(fence.folder, 0) != 0) continue;
        for (const char* forbidden : fence.forbidden)
            if (i.header.rfind(forbidden, 0) == 0) return fence.why;
    }
    return nullptr;
}

// Every include under `root` that breaks the tree's order, one line each.
std::vector<std::string> layerViolations(const fs::path& root) {
    std::vector<std::string> out;
    const std::regex apiHeader(R"(platform/[a-z_0-9]+\.h)");
    std::map<std::string, std::set<std::string>> uses;  // between game folders

    for (const std::string& folder : GAME_FOLDERS) {
        for (const Include& i : includesUnder(root, folder)) {
            if (i.angled) {
                // Standard C++ headers have no extension; system and library ones do.
                if (i.header.find('.') != std::string::npos)
                    out.push_back(where(i) + "includes <" + i.header +
                                  ">: the game reaches the machine only through platform/");
                continue;
            }
            const std::string target = topFolder(i.header);
            if (target == "platform") {
                if (!std::regex_match(i.header, apiHeader))
                    out.push_back(where(i) + "includes " + i.header +
                                  ": the game uses only the platform services' own headers "
                                  "(platform/*.h)");
                continue;
            }
            auto layer = LAYER.find(target);
            if (layer == LAYER.end()) {
                out.push_back(where(i) + "includes " + i.header + ": " + target +
                              "/ is not a folder the game may use");
                continue;
            }
            if (target == folder || SHARED_HEADERS.count(i.header)) continue;
            if (layer->second > LAYER.at(folder)) {
                out.push_back(where(i) + "includes " + i.header + ": " + folder +
                              "/ may not include " + target +
                              "/, which stands above it (platform < display, sound < game, "
                              "render < app < computer)");
                continue;
            }
            uses[folder].insert(target);
        }
    }
    const std::vector<std::string> cycle = findCycle(uses);
    if (!cycle.empty()) {
        std::string text = "the game folders include each other in a cycle:";
        for (const std::string& folder : cycle) text += " " + folder + "/";
        out.push_back(text);
    }

    for (const Include& i : includesUnder(root, "platform")) {
        if (i.angled) continue;
        const std::string target = topFolder(i.header);
        const bool api = std::regex_match(i.file, apiHeader);
        if (target != "platform") {
            if (!isProgramEntry(i.file))
                out.push_back(where(i) + "includes " + i.header +
                              ": only a program entry in platform/ may include the game");
        } else if (api && !std::regex_match(i.header, apiHeader)) {
            out.push_back(where(i) + "includes " + i.header +
                          ": the platform services' headers include only each other");
        } else if (const char* why = foreignPlatformInclude(i)) {
            out.push_back(where(i) + "includes " + i.header + ": " + why);
        } else if (i.file.rfind("platform/soft/", 0) == 0 &&
                   i.header.rfind("platform/soft/", 0) != 0 &&
                   !std::regex_match(i.header, apiHeader)) {
            out.push_back(where(i) + "includes " + i.header +
                          ": the software implementation stands below its backends");
        }
    }

    // (The benchmarks measure our conversion against SDL's own, so they may.)
    for (const char* folder :
         {"app", "display", "sound", "game", "render", "computer", "platform", "tools"}) {
        for (const Include& i : includesUnder(root, folder)) {
            if (i.header.rfind("SDL", 0) == 0 && i.file.rfind("platform/sdl/", 0) != 0)
                out.push_back(where(i) + "includes " + i.header +
                              ": only platform/sdl/ includes SDL");
            if (i.header.rfind("emscripten", 0) == 0 && i.file.rfind("platform/web/", 0) != 0)
                out.push_back(where(i) + "includes " + i.header +
                              ": only platform/web/ includes emscripten's headers");
        }
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(TreeOrder, EveryIncludeOfTheTreeRunsDownwards) {
    EXPECT_EQ(joined(layerViolations(GRINDLOR_SOURCE_DIR)), "");
}

// A small tree with one fault of each kind, so that the check is seen to
// catch them (and to name the file and line).
class TreeOrderFaults : public testing::Test {
protected:
    void write(const std::string& file, const std::string& text) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << text;
    }

    const testing_support::ScratchFolder folder{"grindlor-tree"};
    const fs::path root{folder.path()};
};

TEST_F(TreeOrderFaults, EachKindOfStrayIncludeIsNamedByFileAndLine) {
    write("app/tick.cpp", "#include \"game/maze.h\"\n#include \"render/match.h\"\n"
                          "#include \"computer/computer.h\"\n");
    write("computer/player.cpp", "#include \"game/shells.h\"\n#include <unistd.h>\n");
    write("game/maze.cpp", "#include \"game/records.h\"\n#include \"display/display.h\"\n"
                           "#include \"render/atlas.h\"\n");
    write("display/display.cpp", "\n#include \"game/maze.h\"\n");
    write("sound/effects.cpp", "#include <vector>\n#include <unistd.h>\n#include \"app/startup.h\"\n");
    write("render/title.cpp", "#include \"platform/display.h\"\n#include \"platform/soft/mixer.h\"\n");
    write("platform/soft/display.cpp", "#include \"platform/display.h\"\n#include \"platform/sdl/frame.h\"\n");
    write("platform/sdl/main.cpp", "#include <SDL.h>\n#include \"app/startup.h\"\n");
    write("platform/sdl/window.cpp", "#include \"app/keyboard.h\"\n");
    write("platform/window.h", "#include \"platform/soft/backend.h\"\n");
    write("platform/win32/kernel.cpp", "#include \"platform/soft/faults.h\"\n");
    write("tools/replay/replay.cpp", "#include <SDL.h>\n");
    write("platform/web/web_backend.cpp", "#include <emscripten.h>\n"
                                          "#include \"platform/sdl/keys.h\"\n");
    write("platform/soft/sound.cpp", "#include <emscripten/html5.h>\n");

    const std::vector<std::string> found = layerViolations(root);
    const std::vector<std::string> expected = {
        "app/tick.cpp:3: includes computer/computer.h: app/ may not include computer/, which "
        "stands above it (platform < display, sound < game, render < app < computer)",
        "display/display.cpp:2: includes game/maze.h: display/ may not include game/, which "
        "stands above it (platform < display, sound < game, render < app < computer)",
        "sound/effects.cpp:2: includes <unistd.h>: the game reaches the machine only through "
        "platform/",
        "sound/effects.cpp:3: includes app/startup.h: sound/ may not include app/, which stands "
        "above it (platform < display, sound < game, render < app < computer)",
        "render/title.cpp:2: includes platform/soft/mixer.h: the game uses only the platform "
        "services' own headers (platform/*.h)",
        "computer/player.cpp:2: includes <unistd.h>: the game reaches the machine only through "
        "platform/",
        "platform/sdl/window.cpp:1: includes app/keyboard.h: only a program entry in platform/ "
        "may include the game",
        "platform/soft/display.cpp:2: includes platform/sdl/frame.h: the software "
        "implementation stands below its backends",
        "platform/web/web_backend.cpp:2: includes platform/sdl/keys.h: the web backend stands "
        "beside the other backends and uses none of them",
        "platform/win32/kernel.cpp:1: includes platform/soft/faults.h: the Windows build passes "
        "calls to the system and uses nothing of our software implementation",
        "platform/window.h:1: includes platform/soft/backend.h: the platform services' headers "
        "include only each other",
        "platform/soft/sound.cpp:1: includes emscripten/html5.h: only platform/web/ includes "
        "emscripten's headers",
        "tools/replay/replay.cpp:1: includes SDL.h: only platform/sdl/ includes SDL",
    };
    EXPECT_EQ(joined(found), joined(expected));
}

TEST_F(TreeOrderFaults, FoldersOfOneLayerMayUseEachOtherButNotInACycle) {
    write("game/maze.cpp", "#include \"render/match.h\"\n");
    write("render/match.cpp", "#include \"game/tanks.h\"\n#include \"game/records.h\"\n");
    EXPECT_EQ(joined(layerViolations(root)),
              "the game folders include each other in a cycle: game/ render/ game/\n");

    fs::remove(root / "game/maze.cpp");
    write("game/shells.cpp", "#include \"render/atlas.h\"\n");  // the shared atlas is no cycle
    EXPECT_EQ(joined(layerViolations(root)), "");
}

}  // namespace
