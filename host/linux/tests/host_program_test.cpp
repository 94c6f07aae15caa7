// The whole chain as a user starts it: the host program, the engine, the application library from "data"
// beside the program, and the window-chrome channel answered by the host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Generous; the wait ends as soon as the lines arrive.
constexpr int kStartLimitMs = 30000;

struct HostRun {
    std::string output;
    bool finished = false;
    int status = 0;
};

bool has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Starts the host in `folder` and reads its output until `done` holds or it exits; then stops it.
HostRun runHost(const fs::path& folder, const std::function<bool(const std::string&)>& done) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        if (chdir(folder.c_str()) != 0)
            _exit(120);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // A library search path pointing at the planted copies must not matter either.
        std::string search = folder.string() + ":" + (folder / "data").string();
        setenv("LD_LIBRARY_PATH", search.c_str(), 1);
        execl(TANDRELL_PROGRAM, TANDRELL_PROGRAM, "first", "second", static_cast<char*>(nullptr));
        _exit(121);
    }
    close(pipeFds[1]);
    HostRun run;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    while (!done(run.output) && std::chrono::steady_clock::now() < deadline) {
        pollfd readable{pipeFds[0], POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0)
            continue;
        char buffer[4096];
        ssize_t count = read(pipeFds[0], buffer, sizeof(buffer));
        if (count <= 0) {
            run.finished = true;
            break;
        }
        run.output.append(buffer, size_t(count));
    }
    if (!run.finished)
        kill(pid, SIGTERM);
    waitpid(pid, &run.status, 0);
    close(pipeFds[0]);
    return run;
}

class HostProgram : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tandrell-host-" + std::to_string(getpid()));
        fs::create_directories(folder_ / "data");
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(HostProgram, LoadsTheApplicationBesideTheProgramNotFromTheCurrentDirectory) {
    fs::copy_file(PLANTED_APP, folder_ / "app.so");
    fs::copy_file(PLANTED_APP, folder_ / "data" / "app.so");

    HostRun run = runHost(folder_, [](const std::string& out) {
        return has(out, "tandrell: window shown") && has(out, "tandrell: window chrome dark=");
    });
    EXPECT_TRUE(has(run.output, "tandrell: window shown")) << run.output;
    EXPECT_TRUE(has(run.output, "tandrell: window chrome dark=false")) << run.output;
    EXPECT_FALSE(has(run.output, "planted")) << run.output;
    EXPECT_FALSE(run.finished) << run.output;
}

}  // namespace
