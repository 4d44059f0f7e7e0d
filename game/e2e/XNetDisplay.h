#pragma once

// A virtual X display (Xvfb) of its own for a real program, and a player's hands on it: key
// presses, pointer moves and clicks sent as X input events with xdotool, and pictures of the
// whole screen taken with xwd and written as PNG. Each display has its own number, chosen by
// Xvfb itself, so that displays of tests running side by side never meet.

#include "port/gfx/testing/PictureFile.h"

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

class XNetDisplay {
public:
    static constexpr int Width = 800;
    static constexpr int Height = 600;
    // How long Xvfb may take to say its display number.
    static constexpr int StartLimitMs = 20000;

    XNetDisplay() = default;
    XNetDisplay(const XNetDisplay&) = delete;
    XNetDisplay& operator=(const XNetDisplay&) = delete;
    ~XNetDisplay() { Stop(); }

    // Starts Xvfb on a display number it picks; false when it does not come up.
    bool Start() {
        const std::string xvfb = FindOnPath("Xvfb");
        if (xvfb.empty()) return false;
        int fds[2];
        if (::pipe(fds) != 0) return false;
        const std::string size = std::to_string(Width) + "x" + std::to_string(Height) + "x24";
        const std::string fd = std::to_string(fds[1]);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            // Its chatter stays out of the test's output.
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten",
                    "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            return false;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartLimitMs);
        while (std::chrono::steady_clock::now() < until && number.find('\n') == std::string::npos) {
            if (::poll(&p, 1, 200) <= 0) continue;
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
        name_ = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = 0;
    }

    // ":<number>", the DISPLAY value of a program shown here.
    const std::string& Name() const { return name_; }

    // Runs a tool on this display and waits for it; true when it ended with 0.
    bool Run(const std::vector<std::string>& args) const {
        const std::string tool = FindOnPath(args.at(0));
        if (tool.empty()) return false;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("DISPLAY", name_.c_str(), 1);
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

    // The whole screen as xwd takes it, written as dir/<name>.ppm and dir/<name>.png; false
    // when it could not be taken or read. The pixels, as 0xRRGGBB values, in `pixels`.
    bool Picture(const std::filesystem::path& dir, const std::string& name, std::vector<uint32_t>* pixels = nullptr,
                 int* width = nullptr, int* height = nullptr) const {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        const std::filesystem::path dump = dir / (name + ".xwd");
        if (!Run({"xwd", "-root", "-silent", "-out", dump.string()})) return false;
        std::ifstream in(dump, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        std::filesystem::remove(dump, ec);
        int w = 0, h = 0;
        std::vector<uint32_t> image;
        if (!ReadXwd(bytes, image, w, h)) return false;
        if (pixels) *pixels = image;
        if (width) *width = w;
        if (height) *height = h;
        return port::gfx::testing::WritePicture(dir, name, image.data(), w, h);
    }

    // A ZPixmap xwd dump of 24 or 32 bits a pixel with 8-bit channels, as 0xRRGGBB values.
    static bool ReadXwd(const std::vector<uint8_t>& bytes, std::vector<uint32_t>& pixels, int& width, int& height) {
        auto field = [&](size_t i) -> uint32_t {
            const size_t at = i * 4;
            if (at + 4 > bytes.size()) return 0;
            return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
                   bytes[at + 3];
        };
        // The header's fields, each a big-endian 32-bit value.
        const uint32_t headerSize = field(0), format = field(2), w = field(4), h = field(5), byteOrder = field(7),
                       bitsPerPixel = field(11), bytesPerLine = field(12), redMask = field(14),
                       greenMask = field(15), blueMask = field(16), colours = field(19);
        if (format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32) || w == 0 || h == 0 || w > 16384 ||
            h > 16384)
            return false;
        const size_t start = size_t(headerSize) + size_t(colours) * 12;
        if (start + size_t(bytesPerLine) * h > bytes.size()) return false;
        auto shift = [](uint32_t mask) {
            int s = 0;
            while (mask != 0 && (mask & 1) == 0) {
                mask >>= 1;
                ++s;
            }
            return s;
        };
        const int rs = shift(redMask), gs = shift(greenMask), bs = shift(blueMask);
        const size_t step = bitsPerPixel / 8;
        width = int(w);
        height = int(h);
        pixels.assign(size_t(w) * h, 0);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* p = &bytes[start + size_t(y) * bytesPerLine + size_t(x) * step];
                uint32_t v = 0;
                for (size_t k = 0; k < step; ++k) {
                    // byte order 0: least significant byte first.
                    const size_t byte = byteOrder == 0 ? k : step - 1 - k;
                    v |= uint32_t(p[byte]) << (8 * k);
                }
                pixels[size_t(y) * w + x] = ((v & redMask) >> rs) << 16 | ((v & greenMask) >> gs) << 8 |
                                            ((v & blueMask) >> bs);
            }
        }
        return true;
    }

private:
    pid_t pid_ = 0;
    std::string name_;
};

}  // namespace zk::testing
