// The replay tool run as a child process, with what it is started with under
// the test's control: its standard streams, its limits, its signals. The
// arguments go to it as they are (no shell), so they may hold any byte but
// NUL.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace replay_child {

enum class StandardOutput { File, DevFull, Closed, BrokenPipe };

struct Start {
    Start(std::vector<std::string> args = {}, std::string input = "", std::string endlessInput = "")
        : args(std::move(args)), input(std::move(input)), endlessInput(std::move(endlessInput)) {}
    std::vector<std::string> args;
    std::string input;         // a path given to the tool as its standard input ("" for /dev/null)
    std::string endlessInput;  // when set, standard input is a pipe fed this text over and over
    StandardOutput output = StandardOutput::File;
    rlim_t fileSizeLimit = RLIM_INFINITY;  // as `ulimit -f`
    rlim_t memoryLimit = RLIM_INFINITY;    // as `ulimit -v`, so a runaway read ends soon
    bool ignoreSigpipe = false;
    bool ignoreSigxfsz = false;
};

struct Result {
    int exitCode = -1;  // -1 when it ended by a signal
    int signal = 0;
    std::string out, err;
};

inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the tool; its standard output and error are caught in files of the
// scratch folder.
inline Result run(const Start& start, const std::filesystem::path& scratch) {
    const std::string outPath = (scratch / "child.out").string();
    const std::string errPath = (scratch / "child.err").string();
    std::vector<std::string> words{GRINDLOR_REPLAY};
    words.insert(words.end(), start.args.begin(), start.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int feed[2] = {-1, -1};
    pid_t feeder = -1;
    if (!start.endlessInput.empty()) {
        if (pipe(feed) != 0) return {};
        feeder = fork();
        if (feeder == 0) {
            close(feed[0]);
            // Until the reader goes away; its end of the pipe closing ends this.
            for (;;)
                if (write(feed[1], start.endlessInput.data(), start.endlessInput.size()) <= 0)
                    _exit(0);
        }
        close(feed[1]);
    }
    int broken[2] = {-1, -1};
    if (start.output == StandardOutput::BrokenPipe && pipe(broken) != 0) return {};

    const pid_t child = fork();
    if (child == 0) {
        const rlimit size{start.fileSizeLimit, start.fileSizeLimit};
        const rlimit memory{start.memoryLimit, start.memoryLimit};
        setrlimit(RLIMIT_FSIZE, &size);
#ifndef __SANITIZE_ADDRESS__
        // AddressSanitizer maps terabytes of shadow memory at start, which no
        // cap on the address space allows; the tool's own limits on what it
        // reads still hold it then.
        setrlimit(RLIMIT_AS, &memory);
#else
        (void)memory;
#endif
        signal(SIGPIPE, start.ignoreSigpipe ? SIG_IGN : SIG_DFL);
        signal(SIGXFSZ, start.ignoreSigxfsz ? SIG_IGN : SIG_DFL);
        // Each stream onto its number, then the one left closed, so that no
        // file opened here takes the number of a closed one.
        const auto onto = [](int opened, int fd) {
            dup2(opened, fd);
            if (opened != fd) close(opened);
        };
        onto(feed[0] >= 0 ? feed[0]
                          : open(start.input.empty() ? "/dev/null" : start.input.c_str(), O_RDONLY),
             0);
        onto(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        switch (start.output) {
            case StandardOutput::File: onto(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1); break;
            case StandardOutput::DevFull: onto(open("/dev/full", O_WRONLY), 1); break;
            case StandardOutput::Closed: close(1); break;
            case StandardOutput::BrokenPipe:
                close(broken[0]);  // nobody reads
                onto(broken[1], 1);
                break;
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (feed[0] >= 0) close(feed[0]);
    if (broken[0] >= 0) {
        close(broken[0]);
        close(broken[1]);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (feeder > 0) waitpid(feeder, nullptr, 0);
    Result result;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = readAll(outPath);
    result.err = readAll(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

inline std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh scratch folder for each test below the temporary folder, named by
// the process and the test, removed afterwards.
class Scratch : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        root = std::filesystem::temp_directory_path() /
               ("grindlor-" + std::to_string(getpid()) + "-" + test->test_suite_name() + "-" +
                test->name());
        std::filesystem::remove_all(root);
        ASSERT_TRUE(std::filesystem::create_directory(root)) << root;
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    Result run(const Start& start) const { return replay_child::run(start, root); }

    std::filesystem::path root;
};

}  // namespace replay_child
