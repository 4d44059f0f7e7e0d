#pragma once

// The virtual X display for the network match's programs: a player's hands on it (key presses,
// pointer moves and clicks sent as X input events with xdotool) and pictures of the whole screen
// written as PNG.

#include "game/e2e/XDisplay.h"

#include "port/gfx/testing/PictureFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace zk::testing {

// The path of an executable on PATH, or empty.
inline std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

// The shared display at the program's own window size, with input sent as argument lists
// (no shell between the test and the tool) and pictures written as files.
class XNetDisplay : public XDisplay {
public:
    static constexpr int Width = 800;
    static constexpr int Height = 600;

    bool Start() { return XDisplay::Start(Width, Height); }
    ~XNetDisplay() { StopHands(); }
    XNetDisplay() = default;
    XNetDisplay(const XNetDisplay&) = delete;
    XNetDisplay& operator=(const XNetDisplay&) = delete;

    // Input sent as it is wanted, to one xdotool kept reading commands a line at a time: each
    // xdotool started anew spends a fifth of a second opening the display, too slow for hands
    // that steer by a report ten times a second. Started on the first line.
    bool Send(const std::string& commands) {
        if (hands_ < 0 && !StartHands()) return false;
        const std::string text = commands + "\n";
        size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = ::send(hands_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    void Stop() {
        StopHands();
        XDisplay::Stop();
    }
    // The kept xdotool ends with the end of its input.
    void StopHands() {
        if (hands_ < 0) return;
        ::close(hands_);
        hands_ = -1;
        int status = 0;
        for (int i = 0; i < 40 && ::waitpid(handsPid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (::waitpid(handsPid_, &status, WNOHANG) == 0) {
            ::kill(handsPid_, SIGKILL);
            ::waitpid(handsPid_, &status, 0);
        }
        handsPid_ = 0;
    }

    // Runs a tool on this display and waits for it; true when it ended with 0.
    bool Run(const std::vector<std::string>& args) const {
        const std::string tool = FindOnPath(args.at(0));
        if (tool.empty()) return false;
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            EndWithParent(parent);
            ::setenv("DISPLAY", Name().c_str(), 1);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, 1);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(tool.c_str(), argv.data());
            ::_exit(127);
        }
        if (pid < 0) return false;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // A key (an X key name such as "Return", "Escape", "BackSpace", "Left") pressed and let go.
    bool Key(const std::string& key) const { return Run({"xdotool", "key", key}); }
    bool KeyDown(const std::string& key) const { return Run({"xdotool", "keydown", key}); }
    bool KeyUp(const std::string& key) const { return Run({"xdotool", "keyup", key}); }
    // Text typed a key at a time, slowly enough for a slow program's frames.
    bool Type(const std::string& text) const { return Run({"xdotool", "type", "--delay", "150", text}); }
    // The pointer to a point of the screen.
    bool MoveTo(int x, int y) const {
        return Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
    }
    // Buttons 1 left, 2 middle, 3 right.
    bool Click(int button = 1) const { return Run({"xdotool", "click", std::to_string(button)}); }
    bool ButtonDown(int button = 1) const { return Run({"xdotool", "mousedown", std::to_string(button)}); }
    bool ButtonUp(int button = 1) const { return Run({"xdotool", "mouseup", std::to_string(button)}); }
    // The pointer to the point, then a click there; held for a moment so that a program with
    // slow frames sees the button down in one frame and up in a later one.
    bool ClickAt(int x, int y, int button = 1) const {
        if (!MoveTo(x, y)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (!ButtonDown(button)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        return ButtonUp(button);
    }

    // The whole screen, written as dir/<name>.ppm and dir/<name>.png; false when it could not be
    // taken or read. The pixels, as 0xRRGGBB values, in `pixels`.
    bool Picture(const std::filesystem::path& dir, const std::string& name, std::vector<uint32_t>* pixels = nullptr,
                 int* width = nullptr, int* height = nullptr) const {
        XDisplay::Picture picture;
        if (!Capture(picture)) return false;
        if (pixels) *pixels = picture.pixels;
        if (width) *width = picture.width;
        if (height) *height = picture.height;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        return port::gfx::testing::WritePicture(dir, name, picture.pixels.data(), picture.width, picture.height);
    }

private:
    bool StartHands() {
        const std::string tool = FindOnPath("xdotool");
        int ends[2] = {-1, -1};
        if (tool.empty() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            EndWithParent(parent);
            ::setenv("DISPLAY", Name().c_str(), 1);
            ::dup2(ends[1], 0);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, 1);
            ::close(ends[0]);
            ::close(ends[1]);
            ::execl(tool.c_str(), "xdotool", "-", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ends[1]);
        if (pid < 0) {
            ::close(ends[0]);
            return false;
        }
        // Our end is closed on exec, so no other child started later holds it open and the
        // tool sees the end of its input when we close it.
        hands_ = ends[0];
        handsPid_ = pid;
        return true;
    }

    int hands_ = -1;
    pid_t handsPid_ = 0;
};

}  // namespace zk::testing
