// The whole chain as a user starts it: the host program, the engine, the application library from "data"
// beside the program, the window-chrome channel and the plugins answered by the host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// After the test framework: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;

// Generous; every wait ends as soon as its condition holds.
constexpr std::chrono::seconds kLimit{30};

struct HostRun {
    std::string output;
    bool finished = false;
    int status = 0;
};

bool has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

bool waitFor(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        poll(nullptr, 0, 10);  // re-checks state that lives in another process
    }
    return true;
}

struct HostOptions {
    std::string program = TANDRELL_PROGRAM;
    std::vector<std::string> arguments;
    const char* platform = "offscreen";
    std::vector<std::pair<std::string, std::string>> environment;  // set in the program's environment
};

// The host started last by runHost, for a `whileRunning` that signals it.
pid_t runningHost = -1;

// Starts the host from `cwd` and reads its output until `done` holds or it exits; `whileRunning` then sees
// the running program and may end it (it is stopped when it does not end within the limit).
HostRun runHost(const fs::path& cwd, const HostOptions& options,
                const std::function<bool(const std::string&)>& done,
                const std::function<void()>& whileRunning = nullptr) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        if (chdir(cwd.c_str()) != 0)
            _exit(120);
        setenv("QT_QPA_PLATFORM", options.platform, 1);
        for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
        // A library search path pointing at planted copies must not matter either.
        std::string search = cwd.string() + ":" + (cwd / "data").string();
        setenv("LD_LIBRARY_PATH", search.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(options.program.c_str())};
        for (const std::string& argument : options.arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(options.program.c_str(), argv.data());
        _exit(121);
    }
    close(pipeFds[1]);
    runningHost = pid;
    HostRun run;
    auto readUntil = [&](const std::function<bool(const std::string&)>& enough) {
        auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (!run.finished && !enough(run.output) && std::chrono::steady_clock::now() < deadline) {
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
    };
    readUntil(done);
    if (!run.finished && whileRunning) {
        whileRunning();
        readUntil([](const std::string&) { return false; });  // to its end, if whileRunning ended it
    }
    if (!run.finished)
        kill(pid, SIGTERM);
    waitpid(pid, &run.status, 0);
    close(pipeFds[0]);
    return run;
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

class HostProgram : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tandrell-host-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "data");
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(HostProgram, LoadsTheApplicationBesideTheProgramNotFromTheCurrentDirectory) {
    fs::copy_file(PLANTED_APP, folder_ / "app.so");
    fs::copy_file(PLANTED_APP, folder_ / "data" / "app.so");

    HostRun run = runHost(folder_, {}, [](const std::string& out) {
        return has(out, "tandrell: window shown") && has(out, "tandrell: window chrome dark=");
    });
    EXPECT_TRUE(has(run.output, "tandrell: window shown")) << run.output;
    EXPECT_TRUE(has(run.output, "tandrell: window chrome dark=false")) << run.output;
    EXPECT_FALSE(has(run.output, "planted")) << run.output;
    EXPECT_FALSE(run.finished) << run.output;
}

// An end signal ends the loop as a quit does: the program takes itself apart and ends with code 0.
TEST_F(HostProgram, AnEndSignalEndsTheProgramWithCodeZero) {
    fs::copy_file(PLANTED_APP, folder_ / "data" / "app.so");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        HostRun run = runHost(
            folder_, {}, [](const std::string& out) { return has(out, "tandrell: window shown"); },
            [signal] { kill(runningHost, signal); });
        ASSERT_TRUE(run.finished) << run.output;
        ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    }
}

TEST_F(HostProgram, WithoutAnApplicationTheHostEndsWithCodeOne) {
    fs::path install = folder_ / "install";
    fs::create_directories(install / "data");
    fs::copy_file(TANDRELL_PROGRAM, install / "tandrell");
    HostOptions options;
    options.program = (install / "tandrell").string();
    HostRun run = runHost(folder_, options, [](const std::string&) { return false; });
    ASSERT_TRUE(run.finished) << run.output;
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.output;
}

// X11 helpers for the window the host shows on the display.
struct Display11 {
    Display* display = XOpenDisplay(nullptr);
    ~Display11() {
        if (display)
            XCloseDisplay(display);
    }

    std::optional<Window> findTopLevel(const char* title) const {
        Window rootReturn;
        Window parent;
        Window* children = nullptr;
        unsigned count = 0;
        std::optional<Window> found;
        if (!XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count))
            return found;
        for (unsigned i = 0; i < count && !found; ++i) {
            XTextProperty name;
            if (XGetWMName(display, children[i], &name) && name.value) {
                if (std::string(reinterpret_cast<char*>(name.value)) == title)
                    found = children[i];
                XFree(name.value);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    // As a window manager's close button: WM_DELETE_WINDOW.
    void close(Window window) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }

    std::string textProperty(Window window, const char* name) const {
        Atom atom = XInternAtom(display, name, False);
        Atom type;
        int format;
        unsigned long items;
        unsigned long after;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(display, window, atom, 0, 64, False, AnyPropertyType, &type, &format, &items,
                               &after, &data) == Success &&
            data) {
            value.assign(reinterpret_cast<char*>(data), items);
            XFree(data);
        }
        return value;
    }
};

TEST_F(HostProgram, OnTheX11DisplayTheWindowShowsAtTheFirstFrameAndTheChannelsAnswer) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    Display11 x;
    ASSERT_NE(x.display, nullptr);
    fs::path install = folder_ / "install";
    fs::create_directories(install / "data");
    fs::copy_file(TANDRELL_PROGRAM, install / "tandrell");
    fs::copy_file(PROBE_APP, install / "data" / "app.so");

    HostOptions options;
    options.program = (install / "tandrell").string();
    options.arguments = {"a", "b",
                         "gr\xc3\xbc\xc3\x9f"
                         "e"};
    options.platform = "xcb";
    std::optional<Window> window;
    bool viewable = false;
    XWindowAttributes attributes{};
    int rootX = -1;
    int rootY = -1;
    std::string variant;
    HostRun run = runHost(
        folder_, options,
        [](const std::string& out) {
            return has(out, "probe done") && has(out, "tandrell: window shown") &&
                   has(out, "tandrell: window chrome dark=true");
        },
        [&] {
            ASSERT_TRUE(waitFor([&] { return (window = x.findTopLevel("tandrell")).has_value(); }));
            viewable = waitFor([&] {
                XGetWindowAttributes(x.display, *window, &attributes);
                return attributes.map_state == IsViewable;
            });
            Window child;
            XTranslateCoordinates(x.display, *window, DefaultRootWindow(x.display), 0, 0, &rootX, &rootY,
                                  &child);
            waitFor([&] { return (variant = x.textProperty(*window, "_GTK_THEME_VARIANT")) == "dark"; });
            x.close(*window);
        });

    const std::vector<std::string> expected = {
        "probe arguments [a] [b] [gr\xc3\xbc\xc3\x9f"
        "e]",
        "probe visible at start no",
        "probe chrome success",
        "probe chrome error invalid_argument Expected bool isDark",
        "probe chrome error invalid_argument Expected bool isDark",
        "probe chrome notImplemented",
        "probe chrome success",
        "probe veltrac success bool",
        "probe done",
    };
    EXPECT_EQ(linesStartingWith(run.output, "probe "), expected) << run.output;
    EXPECT_EQ(linesStartingWith(run.output, "tandrell: window chrome"),
              (std::vector<std::string>{"tandrell: window chrome dark=false",
                                        "tandrell: window chrome dark=true"}));
    ASSERT_TRUE(window.has_value()) << run.output;
    EXPECT_TRUE(viewable);
    EXPECT_EQ(rootX, 10);
    EXPECT_EQ(rootY, 10);
    EXPECT_EQ(attributes.width, 1280);
    EXPECT_EQ(attributes.height, 720);
    EXPECT_EQ(variant, "dark");
    // Closing the window ends the loop and the program.
    ASSERT_TRUE(run.finished) << run.output;
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
}

#if defined(REAL_APP) && defined(API_SERVER)
// The API double as scripts/run starts it: a child process that prints "listening <base URL>".
class ApiDouble {
public:
    ApiDouble() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            execl(API_SERVER, API_SERVER, "--port", "0", "--account", "demo@example.test:demo-password",
                  static_cast<char*>(nullptr));
            _exit(121);
        }
        close(fds[1]);
        std::string output;
        waitFor([&] {
            pollfd readable{fds[0], POLLIN, 0};
            if (poll(&readable, 1, 100) > 0) {
                char buffer[256];
                const ssize_t count = read(fds[0], buffer, sizeof(buffer));
                if (count > 0)
                    output.append(buffer, size_t(count));
            }
            return output.find('\n') != std::string::npos;
        });
        close(fds[0]);
        if (output.rfind("listening ", 0) == 0)
            url_ = output.substr(10, output.find('\n') - 10);
    }
    ~ApiDouble() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& url() const { return url_; }

private:
    pid_t pid_ = -1;
    std::string url_;
};

// The product installed in `folder` as scripts/run starts it, against `api`, with a HOME there of its own, on
// a desktop whose system bus (and so any network manager) cannot be reached. Nor can a session bus: left
// unset, D-Bus autolaunches one on the display that every test shares, and whatever answers there decides how
// long the secure store takes.
HostOptions installProduct(const fs::path& folder, const ApiDouble& api) {
    fs::path install = folder / "install";
    fs::create_directories(install / "data" / "assets");
    fs::copy_file(TANDRELL_PROGRAM, install / "tandrell");
    fs::copy_file(REAL_APP, install / "data" / "app.so");
    // The libraries the application library loads on first use, from beside it.
    for (const char* module : {"media.so", "highlight_script.so"}) {
        fs::copy_file(fs::path(REAL_APP).parent_path() / module, install / "data" / module);
    }
    std::ofstream(install / "data" / "assets" / ".env") << "API_URL=" << api.url() << "\n";
    HostOptions options;
    options.program = (install / "tandrell").string();
    options.platform = "xcb";
    const fs::path home = folder / "home";
    options.environment = {{"HOME", home.string()},
                           {"XDG_CONFIG_HOME", (home / "config").string()},
                           {"XDG_DATA_HOME", (home / "data").string()},
                           {"XDG_CACHE_HOME", (home / "cache").string()},
                           {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus"},
                           {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/session_bus"}};
    return options;
}

// The product as scripts/run starts it where no network manager answers: the start-up writes no error line.
TEST_F(HostProgram, TheProductStartsWithoutAnErrorLineWhereNoNetworkManagerAnswers) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const ApiDouble api;
    ASSERT_FALSE(api.url().empty());
    const HostOptions options = installProduct(folder_, api);
    const char* watching = "Initial connectivity state recorded, skipping spurious reconnect";
    HostRun run = runHost(folder_, options, [&](const std::string& out) { return has(out, watching); });
    EXPECT_TRUE(has(run.output, "bootstrap complete")) << run.output;
    EXPECT_TRUE(has(run.output, watching)) << run.output;
    EXPECT_FALSE(has(run.output, "SEVERE")) << run.output;
    EXPECT_FALSE(run.finished) << run.output;
}

#if defined(TRAY_HOST)
// The tests' tray host (testing/x11_peers/tray_host.cpp): commands to its input, its lines read in order.
class TrayHost {
public:
    TrayHost() {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execl(TRAY_HOST, TRAY_HOST, static_cast<char*>(nullptr));
            _exit(121);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    // Its input closed, it ends.
    ~TrayHost() {
        if (input_ >= 0)
            close(input_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        if (output_ >= 0)
            close(output_);
    }
    void send(const std::string& command) {
        const std::string line = command + "\n";
        [[maybe_unused]] const ssize_t written = write(input_, line.data(), line.size());
    }
    // Reads on to the next line starting with `prefix`.
    bool waitForLine(const std::string& prefix) {
        return waitFor([&] {
            for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
                const std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                seen_ += line + "\n";
                if (line.rfind(prefix, 0) == 0)
                    return true;
            }
            pollfd readable{output_, POLLIN, 0};
            if (poll(&readable, 1, 100) > 0) {
                char buffer[256];
                const ssize_t count = read(output_, buffer, sizeof(buffer));
                if (count > 0)
                    pending_.append(buffer, size_t(count));
            }
            return false;
        });
    }
    const std::string& seen() const { return seen_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    std::string seen_;
};

// The product's tray on a desktop that has one: its quit entry, chosen as a user would, removes the icon and
// ends the program with code 0, without a report of the sanitizer build; so does an end signal.
TEST_F(HostProgram, TheProductEndsFromItsTrayAndOnAnEndSignalWithCodeZero) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const ApiDouble api;
    ASSERT_FALSE(api.url().empty());
    const HostOptions options = installProduct(folder_, api);
    TrayHost tray;
    ASSERT_TRUE(tray.waitForLine("ready")) << tray.seen();
    const auto started = [](const std::string& out) {
        return has(out, "bootstrap complete");
    };

    bool menuShown = false;
    HostRun run = runHost(folder_, options, started, [&] {
        ASSERT_TRUE(tray.waitForLine("docked")) << tray.seen();
        tray.send("click");
        ASSERT_TRUE(menuShown = tray.waitForLine("popup")) << tray.seen();
        // Up from the top wraps to the last entry, quit.
        tray.send("key Up");
        tray.send("key Return");
    });
    EXPECT_TRUE(menuShown);
    ASSERT_TRUE(run.finished) << run.output;
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_FALSE(has(run.output, "Sanitizer")) << run.output;
    EXPECT_TRUE(tray.waitForLine("undocked")) << tray.seen();

    run = runHost(folder_, options, started, [&] {
        ASSERT_TRUE(tray.waitForLine("docked")) << tray.seen();
        kill(runningHost, SIGTERM);
    });
    ASSERT_TRUE(run.finished) << run.output;
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_FALSE(has(run.output, "Sanitizer")) << run.output;
}
#endif
#endif

}  // namespace
