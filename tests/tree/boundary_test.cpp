// The shape of the whole tree, kept by reading every #include of every
// top-level folder that holds sources (.cpp, .h; hidden folders and build
// folders aside). Each such folder has its place in one order, bottom up:
//
//   platform < display, sound < game, render < app < computer < desktop
//   < controls < script < drivers < frontend < online < options < tools,
//   the program entries < bench, tests, fuzz
//
// - A folder includes only from its own place and below; folders of one
//   place may use each other, but never in a cycle. A folder of sources
//   with no place in the order fails, and so does an include of a folder
//   the tree does not have.
// - The game folders (app, display, sound, game, render, and computer, the
//   computer opponent, as platform-neutral as the game) include no system
//   header; the shared records (game/records.h) and the sprite atlas
//   (render/atlas.h) may be read from every game folder.
// - What stands below drivers/ reaches the platform only through its
//   services' own headers (platform/*.h); drivers/, online/ and options/
//   may also use our software implementation of them (platform/soft/: the
//   drivers' hook, the sound gate, the faults), never a backend.
// - Inside platform/, the program entries (each backend's main.cpp,
//   platform/headless/entry/, the Windows winmain.cpp) stand on top with the
//   tools; nothing else in platform/ includes anything above it but the SDL
//   backend, which uses controls/. The services' headers include only each
//   other, the software implementation stands below its backends, the web
//   backend uses none of the other backends, and the Windows pass-through
//   nothing of the software implementation.
// - Only tools/, tests/ and bench/ include tools/, and no tool another.
// - Outside bench/, tests/ and fuzz/, which may use anything else, only the
//   SDL backend includes SDL and only the web backend emscripten's headers.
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

bool isSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".cpp" || ext == ".h";
}

std::vector<Include> includesUnder(const fs::path& root, const std::string& folder) {
    std::vector<Include> out;
    if (!fs::is_directory(root / folder)) return out;
    const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder))
        if (entry.is_regular_file() && isSource(entry.path())) files.push_back(entry.path());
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

// The top-level folders that hold sources, by name. Hidden folders and the
// folders CMake builds in (which hold sources of their own making) are not
// the tree's.
std::vector<std::string> sourceFolders(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name.front() == '.' ||
            fs::exists(entry.path() / "CMakeCache.txt"))
            continue;
        for (const auto& inner : fs::recursive_directory_iterator(entry.path())) {
            if (inner.is_regular_file() && isSource(inner.path())) {
                out.push_back(name);
                break;
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The program entries of platform/ have their place with the tools.
const std::string ENTRIES = "the program entries";

// The places of the order, bottom up; the folders of one place may use
// each other.
const std::vector<std::vector<std::string>> ORDER = {
    {"platform"}, {"display", "sound"}, {"game", "render"}, {"app"},
    {"computer"}, {"desktop"},          {"controls"},       {"script"},
    {"drivers"},  {"frontend"},         {"online"},         {"options"},
    {"tools", ENTRIES},
    {"bench", "tests", "fuzz"},
};

// Standing on top, these may use anything.
const std::set<std::string> FREE = {"bench", "tests", "fuzz"};

const std::set<std::string> GAME_FOLDERS = {"app",    "display", "sound",
                                            "game",   "render",  "computer"};

// Readable from every game folder whatever its place.
const std::set<std::string> SHARED_HEADERS = {"game/records.h", "render/atlas.h"};

int placeOf(const std::string& name) {
    for (size_t p = 0; p < ORDER.size(); ++p)
        if (std::count(ORDER[p].begin(), ORDER[p].end(), name)) return static_cast<int>(p);
    return -1;
}

std::string orderText() {
    std::string text;
    for (const auto& place : ORDER) {
        if (!text.empty()) text += " < ";
        for (size_t f = 0; f < place.size(); ++f) text += (f ? ", " : "") + place[f];
    }
    return text;
}

std::string topFolder(const std::string& path) { return path.substr(0, path.find('/')); }

// "replay" of "tools/replay/replay.cpp".
std::string secondFolder(const std::string& path) {
    const size_t first = path.find('/');
    if (first == std::string::npos) return "";
    return path.substr(first + 1, path.find('/', first + 1) - first - 1);
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

bool isProgramEntry(const std::string& file) {
    if (!startsWith(file, "platform/")) return false;
    const std::string name = fs::path(file).filename().string();
    return name == "main.cpp" || name == "winmain.cpp" ||
           startsWith(file, "platform/headless/entry/");
}

// The place a file belongs to: its top-level folder, or the entries.
std::string placeNameOf(const std::string& file) {
    return isProgramEntry(file) ? ENTRIES : topFolder(file);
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

const std::regex API_HEADER(R"(platform/[a-z_0-9]+\.h)");

bool isApiHeader(const std::string& path) { return std::regex_match(path, API_HEADER); }

// Why an include of a platform/ file by one that is not an entry breaks
// the platform's own order, or null when it does not.
const char* platformRule(const Include& i) {
    const std::string target = topFolder(i.header);
    if (target == "controls")
        return startsWith(i.file, "platform/sdl/") ? nullptr
                                                   : "in platform/ only the SDL backend uses controls/";
    if (target != "platform")
        return "only the program entries of platform/ include what stands above the platform";
    if (isApiHeader(i.file) && !isApiHeader(i.header))
        return "the platform services' headers include only each other";
    for (const PlatformFence& fence : PLATFORM_FENCES) {
        if (!startsWith(i.file, fence.folder)) continue;
        for (const char* forbidden : fence.forbidden)
            if (startsWith(i.header, forbidden)) return fence.why;
    }
    if (startsWith(i.file, "platform/soft/") && !startsWith(i.header, "platform/soft/") &&
        !isApiHeader(i.header))
        return "the software implementation stands below its backends";
    return nullptr;
}

// Why a folder may not reach the platform file `header`, or the empty text.
std::string platformReach(const std::string& folder, const std::string& header) {
    if (isApiHeader(header) || placeOf(folder) >= placeOf("tools")) return "";
    if (GAME_FOLDERS.count(folder))
        return "the game uses only the platform services' own headers (platform/*.h)";
    if (placeOf(folder) < placeOf("drivers"))
        return folder + "/ uses only the platform services' own headers (platform/*.h)";
    if (startsWith(header, "platform/soft/")) return "";
    return folder + "/ uses the platform's services and our software implementation of them "
                    "(platform/soft/), never a backend";
}

// Why an include breaks the tree's order, or the empty text when it does
// not. `uses` gathers the folders each place takes from its own place.
std::string violation(const Include& i, const std::set<std::string>& folders,
                      std::map<std::string, std::set<std::string>>& uses) {
    const std::string from = placeNameOf(i.file);
    if (i.angled) {
        if (FREE.count(from)) return "";
        if (startsWith(i.header, "SDL") && !startsWith(i.file, "platform/sdl/"))
            return "only platform/sdl/ includes SDL";
        if (startsWith(i.header, "emscripten") && !startsWith(i.file, "platform/web/"))
            return "only platform/web/ includes emscripten's headers";
        // Standard C++ headers have no extension; system and library ones do.
        if (GAME_FOLDERS.count(from) && i.header.find('.') != std::string::npos)
            return "the game reaches the machine only through platform/";
        return "";
    }
    const std::string target = topFolder(i.header);
    if (target == "tools") {
        if (from != "tools" && from != "tests" && from != "bench")
            return "only tools/, tests/ and bench/ include tools/: the front ends stand on top";
        if (from == "tools" && secondFolder(i.file) != secondFolder(i.header))
            return "each tool stands alone and uses no other tool";
    }
    if (FREE.count(from)) return "";
    if (!folders.count(target)) return target + "/ is not a folder of the tree";
    if (from == "platform") {
        const char* why = platformRule(i);
        return why ? why : "";
    }
    if (target == "platform") return platformReach(from, i.header);
    if (target == from || (GAME_FOLDERS.count(from) && SHARED_HEADERS.count(i.header))) return "";
    if (placeOf(target) > placeOf(from))
        return from + "/ may not include " + target + "/, which stands above it (" + orderText() +
               ")";
    uses[from].insert(target);
    return "";
}

// Every include under `root` that breaks the tree's order, one line each.
std::vector<std::string> layerViolations(const fs::path& root) {
    std::vector<std::string> out;
    const std::vector<std::string> found = sourceFolders(root);
    const std::set<std::string> folders(found.begin(), found.end());
    for (const std::string& folder : found)
        if (placeOf(folder) < 0)
            out.push_back(folder + "/: a folder of sources with no place in the tree's order "
                                   "(tests/tree/boundary_test.cpp)");

    std::map<std::string, std::set<std::string>> uses;
    for (const std::string& folder : found) {
        if (placeOf(folder) < 0) continue;
        for (const Include& i : includesUnder(root, folder)) {
            const std::string why = violation(i, folders, uses);
            if (!why.empty())
                out.push_back(where(i) + "includes " + (i.angled ? "<" : "") + i.header +
                              (i.angled ? ">" : "") + ": " + why);
        }
    }
    const std::vector<std::string> cycle = findCycle(uses);
    if (!cycle.empty()) {
        std::string text = "folders of one place include each other in a cycle:";
        for (const std::string& folder : cycle) text += " " + folder + "/";
        out.push_back(text);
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
    write("platform/sdl/main.cpp", "#include <SDL.h>\n#include \"app/startup.h\"\n"
                                   "#include \"online/session_driver.h\"\n"
                                   "#include \"tools/replay/replay.h\"\n");
    write("platform/sdl/window.cpp", "#include \"app/keyboard.h\"\n");
    write("platform/window.h", "#include \"platform/soft/backend.h\"\n");
    write("platform/win32/kernel.cpp", "#include \"platform/soft/faults.h\"\n");
    write("tools/replay/replay.cpp", "#include <SDL.h>\n#include \"online/session.h\"\n"
                                     "#include \"tools/replay/output.h\"\n"
                                     "#include \"tools/embed/embed.h\"\n");
    write("platform/web/web_backend.cpp", "#include <emscripten.h>\n"
                                          "#include \"platform/sdl/keys.h\"\n");
    write("platform/web/main.cpp", "#include \"drivers/slot_driver.h\"\n");
    write("platform/soft/sound.cpp", "#include <emscripten/html5.h>\n");
    write("platform/headless/headless.cpp", "#include \"controls/translate.h\"\n");
    write("platform/sdl/sdl_backend.cpp", "#include \"controls/translate.h\"\n");  // its own
    write("controls/translate.cpp", "#include \"controls/names.h\"\n#include \"platform/window.h\"\n"
                                    "#include \"platform/soft/windows.h\"\n#include \"app/keyboard.h\"\n"
                                    "#include <SDL.h>\n#include \"script/script.h\"\n");
    write("controls/settings.cpp", "#include \"desktop/folders.h\"\n#include <unistd.h>\n");
    write("app/keyboard.cpp", "#include \"controls/bindings.h\"\n#include \"gmae/maze.h\"\n");
    write("desktop/folders.cpp", "#include <sys/stat.h>\n#include \"controls/settings.h\"\n");
    write("script/demo.cpp", "#include \"controls/names.h\"\n#include \"drivers/playback.h\"\n"
                             "#include \"platform/soft/driver.h\"\n");
    write("drivers/playback.cpp", "#include \"script/demo.h\"\n#include \"platform/soft/driver.h\"\n"
                                  "#include \"platform/headless/headless.h\"\n"
                                  "#include \"online/session.h\"\n#include \"computer/computer.h\"\n"
                                  "#include \"desktop/folders.h\"\n");
    write("online/session.cpp", "#include \"drivers/slot_driver.h\"\n"
                                "#include \"platform/soft/sound_gate.h\"\n"
                                "#include \"platform/sdl/audio.h\"\n"
                                "#include \"tools/replay/output.h\"\n");
    write("options/game.cpp", "#include \"online/session.h\"\n#include \"platform/soft/faults.h\"\n"
                              "#include \"platform/sdl/keys.h\"\n");
    write("online/enet_link.cpp", "#include \"options/shared.h\"\n");
    write("fuzz/packet.cpp", "#include \"online/protocol.h\"\n#include \"tools/replay/output.h\"\n");
    write("tests/tools/replay_test.cpp", "#include \"tools/replay/output.h\"\n#include <SDL.h>\n"
                                         "#include \"support/scratch_folder.h\"\n");
    write("bench/bench.cpp", "#include \"platform/sdl/frame.h\"\n#include <SDL.h>\n");

    const std::vector<std::string> found = layerViolations(root);
    const std::string order = " (" + orderText() + ")";
    const std::vector<std::string> expected = {
        "app/keyboard.cpp:1: includes controls/bindings.h: app/ may not include controls/, which "
        "stands above it" + order,
        "app/keyboard.cpp:2: includes gmae/maze.h: gmae/ is not a folder of the tree",
        "app/tick.cpp:3: includes computer/computer.h: app/ may not include computer/, which "
        "stands above it" + order,
        "computer/player.cpp:2: includes <unistd.h>: the game reaches the machine only through "
        "platform/",
        "controls/translate.cpp:3: includes platform/soft/windows.h: controls/ uses only the "
        "platform services' own headers (platform/*.h)",
        "controls/translate.cpp:5: includes <SDL.h>: only platform/sdl/ includes SDL",
        "controls/translate.cpp:6: includes script/script.h: controls/ may not include script/, "
        "which stands above it" + order,
        "desktop/folders.cpp:2: includes controls/settings.h: desktop/ may not include "
        "controls/, which stands above it" + order,
        "display/display.cpp:2: includes game/maze.h: display/ may not include game/, which "
        "stands above it" + order,
        "drivers/playback.cpp:3: includes platform/headless/headless.h: drivers/ uses the "
        "platform's services and our software implementation of them (platform/soft/), never a "
        "backend",
        "drivers/playback.cpp:4: includes online/session.h: drivers/ may not include online/, "
        "which stands above it" + order,
        "fuzz/packet.cpp:2: includes tools/replay/output.h: only tools/, tests/ and bench/ "
        "include tools/: the front ends stand on top",
        "online/enet_link.cpp:1: includes options/shared.h: online/ may not include options/, "
        "which stands above it" + order,
        "online/session.cpp:3: includes platform/sdl/audio.h: online/ uses the platform's "
        "services and our software implementation of them (platform/soft/), never a backend",
        "online/session.cpp:4: includes tools/replay/output.h: only tools/, tests/ and bench/ "
        "include tools/: the front ends stand on top",
        "options/game.cpp:3: includes platform/sdl/keys.h: options/ uses the platform's "
        "services and our software implementation of them (platform/soft/), never a backend",
        "platform/headless/headless.cpp:1: includes controls/translate.h: in platform/ only the "
        "SDL backend uses controls/",
        "platform/sdl/main.cpp:4: includes tools/replay/replay.h: only tools/, tests/ and bench/ "
        "include tools/: the front ends stand on top",
        "platform/sdl/window.cpp:1: includes app/keyboard.h: only the program entries of "
        "platform/ include what stands above the platform",
        "platform/soft/display.cpp:2: includes platform/sdl/frame.h: the software "
        "implementation stands below its backends",
        "platform/soft/sound.cpp:1: includes <emscripten/html5.h>: only platform/web/ includes "
        "emscripten's headers",
        "platform/web/web_backend.cpp:2: includes platform/sdl/keys.h: the web backend stands "
        "beside the other backends and uses none of them",
        "platform/win32/kernel.cpp:1: includes platform/soft/faults.h: the Windows build passes "
        "calls to the system and uses nothing of our software implementation",
        "platform/window.h:1: includes platform/soft/backend.h: the platform services' headers "
        "include only each other",
        "render/title.cpp:2: includes platform/soft/mixer.h: the game uses only the platform "
        "services' own headers (platform/*.h)",
        "script/demo.cpp:2: includes drivers/playback.h: script/ may not include drivers/, which "
        "stands above it" + order,
        "script/demo.cpp:3: includes platform/soft/driver.h: script/ uses only the platform "
        "services' own headers (platform/*.h)",
        "sound/effects.cpp:2: includes <unistd.h>: the game reaches the machine only through "
        "platform/",
        "sound/effects.cpp:3: includes app/startup.h: sound/ may not include app/, which stands "
        "above it" + order,
        "tools/replay/replay.cpp:1: includes <SDL.h>: only platform/sdl/ includes SDL",
        "tools/replay/replay.cpp:4: includes tools/embed/embed.h: each tool stands alone and "
        "uses no other tool",
    };
    EXPECT_EQ(joined(found), joined(expected));
}

TEST_F(TreeOrderFaults, FoldersOfOnePlaceMayUseEachOtherButNotInACycle) {
    write("game/maze.cpp", "#include \"render/match.h\"\n");
    write("render/match.cpp", "#include \"game/tanks.h\"\n#include \"game/records.h\"\n");
    EXPECT_EQ(joined(layerViolations(root)),
              "folders of one place include each other in a cycle: game/ render/ game/\n");

    fs::remove(root / "game/maze.cpp");
    write("game/shells.cpp", "#include \"render/atlas.h\"\n");  // the shared atlas is no cycle
    EXPECT_EQ(joined(layerViolations(root)), "");
}

// A new folder of sources cannot slip past the order; folders of no
// sources, hidden ones and build folders are not the tree's sources.
TEST_F(TreeOrderFaults, AFolderOfSourcesWithNoPlaceIsNamed) {
    write("app/tick.cpp", "#include \"app/tick.h\"\n");
    write("lobby/rooms.cpp", "#include \"online/session.h\"\n");
    write("lobby/deep/inner.h", "\n");
    write("docs/ARCHITECTURE.md", "#include \"tools/replay/replay.h\"\n");
    write(".ci/run.cpp", "#include \"tools/replay/replay.h\"\n");
    write("build-web/CMakeCache.txt", "");
    write("build-web/generated/rules_hash.cpp", "#include \"online/protocol.h\"\n");
    EXPECT_EQ(joined(layerViolations(root)),
              "lobby/: a folder of sources with no place in the tree's order "
              "(tests/tree/boundary_test.cpp)\n");
}

}  // namespace
