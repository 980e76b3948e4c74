// The whole game's sound through the replay tool: the title music loops from
// start-up and stops when the title ends, shots are panned by the tank's x
// and heard on that side, and without sound the game runs the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "display/bytes.h"
#include "support/game_fixture.h"
#include "support/scratch_folder.h"

namespace {

// Player 1 fires at slot 20, player 2 at slot 40, after the title is left at slot 5.
const std::string SCRIPT = "5 down SPACE\n6 up SPACE\n20 down A\n22 up A\n40 down RETURN\n42 up RETURN\n";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string soundsOf(const std::string& line) {
    std::smatch m;
    return std::regex_search(line, m, std::regex("\"sounds\":\\[[^\\]]*\\]")) ? m.str() : "";
}

int tankX(const std::string& line, int tank) {
    std::smatch m;
    std::string rest = line.substr(line.find("\"tanks\""));
    for (int i = 0; i <= tank; ++i) {
        std::regex_search(rest, m, std::regex("\"x\":(-?\\d+)"));
        if (i < tank) rest = m.suffix();
    }
    return std::stoi(m[1]);
}

// Where each player's tank stands when it fires, and the pan that gives
// with the stereo swapped as the game starts.
struct Shot {
    int x;
    int32_t pan;
};
constexpr Shot SHOTS[] = {{1, 9968}, {601, -8781}};

// Mean absolute level of one channel of the captured stereo between two times.
double level(const std::vector<int16_t>& audio, int channel, double from, double to) {
    double sum = 0;
    size_t n = 0;
    for (size_t f = size_t(from * 44100); f < size_t(to * 44100) && 2 * f + 1 < audio.size(); ++f, ++n)
        sum += std::abs(audio[2 * f + channel]);
    return n ? sum / n : 0;
}

std::vector<int16_t> readCapture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> out;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = readU32(b.data() + at + 4);
        if (std::string(b.begin() + at, b.begin() + at + 4) == "data") {
            for (size_t k = at + 8; k + 1 < at + 8 + size && k + 1 < b.size(); k += 2)
                out.push_back(static_cast<int16_t>(readU16(b.data() + k)));
            break;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

}  // namespace

TEST(ReplaySound, TitleMusicThenShotsPannedAtTheirTanks) {
    const testing_support::ScratchFolder folder("grindlor-replay-sound");
    const std::string capture = folder.file("capture.wav");
    auto result = testing_support::runReplay("--seed 7 --ticks 70 --state --audio " + capture, SCRIPT);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto state = lines(result.out);
    ASSERT_EQ(state.size(), 70u);

    EXPECT_NE(soundsOf(state[0]).find("{\"buffer\":\"INTRO\",\"id\":6,\"call\":\"play\",\"pan\":0,\"loop\":true}"),
              std::string::npos)
        << state[0];
    int titleEnd = -1;
    std::vector<std::pair<int, std::string>> shots;  // slot, sounds
    for (int slot = 0; slot < 70; ++slot) {
        const std::string sounds = soundsOf(state[slot]);
        if (titleEnd < 0 && state[slot].find("\"gameState\":0") != std::string::npos) titleEnd = slot;
        if (sounds.find("\"SHOOT\",\"id\":0,\"call\":\"play\"") != std::string::npos) shots.emplace_back(slot, sounds);
        if (slot > 0 && sounds.find("INTRO") != std::string::npos) {
            EXPECT_EQ(slot, titleEnd) << "the music is touched only when the title ends";
            EXPECT_NE(sounds.find("\"INTRO\",\"id\":6,\"call\":\"stop\""), std::string::npos);
        }
    }
    ASSERT_GT(titleEnd, 0);
    ASSERT_EQ(shots.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(tankX(state[shots[k].first], k), SHOTS[k].x);
        EXPECT_NE(shots[k].second.find("\"call\":\"play\",\"pan\":" + std::to_string(SHOTS[k].pan)),
                  std::string::npos)
            << shots[k].second;
    }

    // What a listener hears: the music centred, then each shot on its pan's side.
    const auto audio = readCapture(capture);
    ASSERT_GT(audio.size(), 2u * 44100 * 9 / 10);
    EXPECT_GT(level(audio, 0, 0.0, 0.07), 100);
    EXPECT_EQ(level(audio, 0, 0.0, 0.07), level(audio, 1, 0.0, 0.07));
    const double shot1 = (shots[0].first + 1) * 0.015, shot2 = (shots[1].first + 1) * 0.015;
    EXPECT_GT(level(audio, 1, shot1, shot1 + 0.15), 100 * level(audio, 0, shot1, shot1 + 0.15) + 100);
    EXPECT_GT(level(audio, 0, shot2, shot2 + 0.15), 100 * level(audio, 1, shot2, shot2 + 0.15) + 100);
}

TEST(ReplaySound, WithoutSoundTheGameRunsTheSame) {
    auto withSound = testing_support::runReplay("--seed 7 --ticks 70 --state", SCRIPT);
    auto without = testing_support::runReplay("--seed 7 --ticks 70 --state --no-sound", SCRIPT);
    ASSERT_EQ(withSound.exitCode, 0);
    ASSERT_EQ(without.exitCode, 0);
    const auto a = lines(withSound.out), b = lines(without.out);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(soundsOf(b[i]), "\"sounds\":[]");
        std::string x = a[i], y = b[i];
        x.replace(x.find(soundsOf(x)), soundsOf(x).size(), "");
        y.replace(y.find(soundsOf(y)), soundsOf(y).size(), "");
        ASSERT_EQ(x, y) << "slot " << i;
    }
}
