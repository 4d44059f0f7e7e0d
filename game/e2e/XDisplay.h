#pragma once

// A virtual X display of a test's own, for running real programs as a player meets them: Xvfb
// on a display number it finds free itself, X input events sent through XTEST by xdotool, and
// pictures of the whole screen read with xwd. The server ends with the object.

#include "game/e2e/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace zk::testing {

class XDisplay {
public:
    // A picture of the screen, top row first, pixels as 0x00RRGGBB.
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
        uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    };

    XDisplay() = default;
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    ~XDisplay() { Stop(); }

    // Whether the tools this needs are on the path: the server, the input sender, the reader.
    static std::string MissingTool() {
        for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
            const std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
            if (std::system(probe.c_str()) != 0) return tool;
        }
        return {};
    }

    // Starts a server of the given screen size with no window manager; false when it did not
    // come up. Xvfb writes the display number it took to the pipe once it accepts clients.
    bool Start(int width = 1024, int height = 768) {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(fds[1]);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            EndWithParent(parent);
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            return false;
        }
        // A server that never says its number is given up after a while, not waited on forever.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until && number.find('\n') == std::string::npos) {
            if (::poll(&ready, 1, 200) <= 0) continue;
            char c[16];
            const ssize_t n = ::read(fds[0], c, sizeof c);
            if (n <= 0) break;
            number.append(c, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            Stop();
            return false;
        }
        number.resize(number.find('\n'));
        name_ = ":" + number;
        return true;
    }

    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    // ":N", what DISPLAY names for a client of this server.
    const std::string& Name() const { return name_; }

    // xdotool with these arguments (separated by spaces, as on its command line).
    bool Tool(const std::string& arguments) const { return Shell("xdotool " + arguments) == 0; }
    // A key by its X key name ("Escape", "Return", "Print", "y"): pressed, or held and let go.
    // A tap holds the key for a moment and pauses after it, as a hand does, so that a program
    // reading the keys once a frame sees it down and then up.
    bool Tap(const std::string& key) const {
        const bool down = Down(key);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const bool up = Up(key);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        return down && up;
    }
    bool Down(const std::string& key) const { return Tool("keydown " + key); }
    bool Up(const std::string& key) const { return Tool("keyup " + key); }
    // Text typed key by key.
    bool Type(const std::string& text) const { return Tool("type --delay 80 '" + text + "'"); }
    // The pointer to a place on the screen, or moved by an amount; a click of the left button.
    bool MoveTo(int x, int y) const { return Tool("mousemove " + std::to_string(x) + " " + std::to_string(y)); }
    bool MoveBy(int dx, int dy) const {
        return Tool("mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy));
    }
    // Held for a moment, like a tap, so that a program reading the buttons once a frame sees it.
    bool Click() const {
        const bool down = Tool("mousedown 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const bool up = Tool("mouseup 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        return down && up;
    }

    // The whole screen as the server holds it; false when it could not be read.
    bool Capture(Picture& picture) const {
        std::FILE* pipe = ::popen(("DISPLAY=" + name_ + " xwd -root -silent 2>/dev/null").c_str(), "r");
        if (!pipe) return false;
        std::vector<uint8_t> bytes;
        uint8_t buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
        if (::pclose(pipe) != 0) return false;
        return ReadXwd(bytes, picture);
    }

    // An XWD file of a true-colour screen (what xwd writes for Xvfb's 24-bit screen).
    static bool ReadXwd(const std::vector<uint8_t>& bytes, Picture& picture) {
        auto field = [&bytes](size_t i) {
            const size_t at = i * 4;
            return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        };
        if (bytes.size() < 100) return false;
        const uint32_t headerSize = field(0), version = field(1), format = field(2);
        const uint32_t width = field(4), height = field(5), byteOrder = field(7), bitsPerPixel = field(11);
        const uint32_t bytesPerLine = field(12), red = field(14), green = field(15), blue = field(16);
        const uint32_t colours = field(19);
        // Xvfb's 24-bit screen comes as 32 or as 24 bits a pixel, depending on the visual.
        const uint32_t size = bitsPerPixel / 8;
        if (version != 7 || format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || width == 0 || height == 0 ||
            width > 16384 || height > 16384 || bytesPerLine < width * size)
            return false;
        const size_t start = size_t(headerSize) + size_t(colours) * 12;
        if (bytes.size() < start + size_t(bytesPerLine) * height) return false;
        auto channel = [](uint32_t value, uint32_t mask) {
            if (mask == 0) return 0u;
            uint32_t shift = 0;
            while (((mask >> shift) & 1u) == 0) ++shift;
            return ((value & mask) >> shift) * 255u / (mask >> shift);
        };
        picture.width = int(width);
        picture.height = int(height);
        picture.pixels.assign(size_t(width) * height, 0);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = &bytes[start + size_t(y) * bytesPerLine + size_t(x) * size];
                uint32_t v = 0;
                for (uint32_t i = 0; i < size; ++i) v |= uint32_t(p[byteOrder == 0 ? i : size - 1 - i]) << (8 * i);
                picture.pixels[size_t(y) * width + x] = channel(v, red) << 16 | channel(v, green) << 8 | channel(v, blue);
            }
        }
        return true;
    }

private:
    int Shell(const std::string& command) const {
        return std::system(("DISPLAY=" + name_ + " " + command + " >/dev/null 2>&1").c_str());
    }

    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace zk::testing
