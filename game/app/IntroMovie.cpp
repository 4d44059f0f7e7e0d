#include "game/app/IntroMovie.h"

#include "engine/base/RenderFacility.h"
#include "engine/base/SpriteRenderer.h"
#include "engine/core/Debugger.h"
#include "engine/core/FileStream.h"
#include "engine/core/PathResolver.h"
#include "engine/platform/Window.h"
#include "engine/render/D3D8RenderFacility.h"
#include "engine/render/D3D8TextureManager.h"
#include "engine/render/Texture.h"
#include "engine/services/EngineServices.h"
#include "port/sound/Device.h"
#include "port/video/Movie.h"

#include <SDL_scancode.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>

namespace zk {

namespace gfx = port::gfx;
namespace video = port::video;

namespace {

constexpr uint32_t SoundRate = 44100;
constexpr int SoundChannels = 2;
constexpr uint32_t SoundFrameBytes = 2 * SoundChannels;
// One second of sound in the output's ring, and how far the decoding keeps ahead of what is
// heard: the mixer takes up to three twentieths of the ring ahead of its play cursor.
constexpr uint32_t RingBytes = SoundRate * SoundFrameBytes;
constexpr double SoundLead = 0.4;
// Pictures decoded ahead while the sound catches up; the file interleaves both finely.
constexpr size_t MaxQueuedPictures = 16;
constexpr double DueSlack = 0.001;

class SteadyClock final : public MovieClock {
public:
    double Now() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void Wait(double seconds) override {
        if (seconds > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};

}  // namespace

struct IntroMovie::State {
    std::unique_ptr<video::Movie> movie;
    std::unique_ptr<port::sound::Device> ownDevice;
    port::sound::Device* device = nullptr;
    std::unique_ptr<port::sound::Buffer> ring;
    // Totals in bytes since the start: written into the ring, taken by the mixer, heard.
    uint64_t written = 0;
    uint64_t taken = 0;
    uint64_t heard = 0;
    uint32_t lastWrite = 0;
    uint32_t lastPlay = 0;
    uint64_t soundEnd = 0;  // set once the movie's sound is all written
    bool soundEnded = false;
    double soundStart = 0.0;
    std::deque<int16_t> pendingSound;
    std::deque<video::Picture> pictures;
    bool decoderEnded = false;

    // The picture's texture, bound through the render facility as any texture.
    std::unique_ptr<gfx::Texture> texture;
    DeviceTexture record;
    std::unique_ptr<TextureHandle> handle;
    video::Picture shown;  // the last picture drawn
};

IntroMovieKeyListener::IntroMovieKeyListener(IntroMovie& movie)
    : WindowMessageHandler(WindowMessage::KeyDown), movie_(movie) {}

intptr_t IntroMovieKeyListener::Handle(Window*, uintptr_t wParam, intptr_t) {
    // The original platform reported keypad Enter as Return.
    if (wParam == SDL_SCANCODE_ESCAPE || wParam == SDL_SCANCODE_RETURN || wParam == SDL_SCANCODE_KP_ENTER)
        movie_.Stop();
    return 0;
}

IntroMovie::IntroMovie() : IntroMovie(Options{}) {}
IntroMovie::IntroMovie(const Options& options) : options_(options) {}
IntroMovie::~IntroMovie() { Close(); }

bool IntroMovie::Open(const char* fileName) {
    Close();
    fileName_ = fileName;
    D3D8RenderFacility* render = options_.render ? options_.render : Render();
    int width = render ? render->currentMode.width : 0;
    int height = render ? render->currentMode.height : 0;
    if (Window* window = AppWindow(); window && !options_.render && window->clientWidth > 0) {
        width = window->clientWidth;
        height = window->clientHeight;
    }
    if (width <= 0 || height <= 0) {
        Debugger::Get().Printf("Intro movie: %s skipped: there is no picture to play it in", fileName);
        return false;
    }
    std::string path;
    if (!PathResolver::Resolve(fileName, path)) path = fileName;

    video::OutputFormat output;
    output.width = std::min(width, video::kMaxFrameSide);
    output.height = std::min(height, video::kMaxFrameSide);
    output.audioRate = SoundRate;
    output.audioChannels = SoundChannels;
    output.audio = options_.sound;
    output.bgra = true;
    std::string why;
    auto movie = video::Movie::Open(video::OpenFileSource(path), output, why);
    if (!movie) {
        Debugger::Get().Printf("Intro movie: %s skipped: %s", fileName, why.c_str());
        return false;
    }
    state_ = std::make_unique<State>();
    state_->movie = std::move(movie);
    playing = true;
    return true;
}

void IntroMovie::Stop() { playing = false; }

void IntroMovie::Close() {
    if (state_ && state_->handle) {
        // The facility remembers what is bound: the texture must not be left there.
        D3D8RenderFacility* render = options_.render ? options_.render : Render();
        if (render && render->textureManager) render->textureManager->SetTexture(0, nullptr);
    }
    state_.reset();
    playing = false;
}

void IntroMovie::Play(Window* window) {
    report_ = Report{};
    if (!state_ || !playing) return;
    State& s = *state_;
    D3D8RenderFacility* render = options_.render ? options_.render : Render();
    SteadyClock steady;
    MovieClock& clock = options_.clock ? *options_.clock : steady;
    const video::OutputFormat& output = s.movie->Output();

    // The sound's own output, made now and given back by Close, before the game's audio starts.
    if (options_.sound && s.movie->HasSound()) {
        s.device = options_.soundDevice;
        if (s.device == nullptr) {
            s.ownDevice = port::sound::Device::Open(0);
            s.device = s.ownDevice.get();
        }
        if (s.device != nullptr) {
            port::sound::BufferDesc desc;
            desc.flags = port::sound::kBufferStreaming | port::sound::kBufferCtrlVolume;
            desc.bytes = RingBytes;
            desc.format = port::sound::WaveFormat{1, SoundChannels, SoundRate, SoundRate * SoundFrameBytes,
                                                  static_cast<uint16_t>(SoundFrameBytes), 16};
            s.ring = s.device->CreateBuffer(desc);
        }
    }

    // The texture the frames go into.
    gfx::Device* device = render ? render->UsableDevice() : nullptr;
    if (device != nullptr) {
        const gfx::TextureFormat format = device->IsTextureFormatSupported(gfx::TextureFormat::X8R8G8B8)
                                              ? gfx::TextureFormat::X8R8G8B8
                                              : gfx::TextureFormat::A8R8G8B8;
        s.texture = device->CreateTexture(output.width, output.height, 1, format);
    }
    if (s.texture) {
        s.record.width = output.width;
        s.record.height = output.height;
        s.record.texture = s.texture.get();
        s.record.mipFilter = static_cast<uint32_t>(gfx::TextureFilter::None);
        s.record.addressU = static_cast<uint32_t>(gfx::TextureAddress::Clamp);
        s.record.addressV = static_cast<uint32_t>(gfx::TextureAddress::Clamp);
        s.handle = std::make_unique<TextureHandle>(new Texture(&s.record));
    }

    bool fault = false;
    auto decodeOne = [&]() {
        switch (s.movie->Next()) {
        case video::Movie::Item::Picture:
            s.pictures.push_back(std::move(s.movie->CurrentPicture()));
            break;
        case video::Movie::Item::Sound: {
            video::SoundBlock& block = s.movie->CurrentSound();
            if (s.written == 0 && s.pendingSound.empty()) s.soundStart = block.time;
            s.pendingSound.insert(s.pendingSound.end(), block.samples.begin(), block.samples.end());
            break;
        }
        case video::Movie::Item::End:
            s.decoderEnded = true;
            break;
        case video::Movie::Item::Fault:
            s.decoderEnded = true;
            fault = true;
            Debugger::Get().Printf("Intro movie: %s stopped: %s", fileName_.c_str(), s.movie->FaultText().c_str());
            break;
        }
    };
    const double bytesPerSecond = static_cast<double>(SoundRate * SoundFrameBytes);
    auto soundWanted = [&]() {
        return s.ring && (static_cast<double>(s.written + s.pendingSound.size() * 2) <
                          static_cast<double>(s.heard) + SoundLead * bytesPerSecond);
    };
    auto decodeAhead = [&]() {
        while (!s.decoderEnded && s.pictures.size() < MaxQueuedPictures && (s.pictures.empty() || soundWanted()))
            decodeOne();
    };
    // Moves what the mixer has taken and played on, then writes decoded sound (and, after the
    // end, silence) into the ring up to what the mixer will take next.
    auto feedSound = [&]() {
        if (!s.ring) return;
        uint32_t play = 0, write = 0;
        s.ring->GetCurrentPosition(&play, &write);
        // A step back of the cursors (rounding between the mixer's queue and its position) is
        // not a whole ring forward.
        auto forward = [](uint32_t now, uint32_t before) {
            const uint32_t step = (now + RingBytes - before) % RingBytes;
            return step > RingBytes / 4 * 3 ? 0u : step;
        };
        s.taken += forward(write, s.lastWrite);
        s.heard += forward(play, s.lastPlay);
        s.lastWrite = write;
        s.lastPlay = play;
        // The mixer ran dry and took what was there: carry on from where it is.
        if (s.written < s.taken) s.written = s.taken;
        uint64_t room = s.taken + RingBytes - s.written;
        while (room >= SoundFrameBytes && (!s.pendingSound.empty() || s.decoderEnded)) {
            const uint32_t at = static_cast<uint32_t>(s.written % RingBytes);
            // Decoded sound as far as there is; silence only once the movie has no more.
            uint64_t limit = std::min<uint64_t>(room, RingBytes - at);
            if (!s.decoderEnded) limit = std::min<uint64_t>(limit, s.pendingSound.size() * 2);
            const uint32_t bytes = static_cast<uint32_t>(limit) / SoundFrameBytes * SoundFrameBytes;
            port::sound::LockedRegion region;
            if (bytes == 0 || !s.ring->Lock(at, bytes, region)) break;
            auto fill = [&](uint8_t* out, uint32_t size) {
                const size_t samples = std::min<size_t>(size / 2, s.pendingSound.size());
                auto* o = reinterpret_cast<int16_t*>(out);
                std::copy_n(s.pendingSound.begin(), samples, o);
                s.pendingSound.erase(s.pendingSound.begin(), s.pendingSound.begin() + static_cast<long>(samples));
                report_.soundSamplesWritten += samples / SoundChannels;
                std::fill(o + samples, o + size / 2, int16_t{0});
                if (samples * 2 < size && s.decoderEnded && !s.soundEnded) {
                    s.soundEnded = true;
                    s.soundEnd = s.written + samples * 2;
                }
            };
            fill(region.first, region.firstBytes);
            if (region.second) fill(region.second, region.secondBytes);
            s.ring->Unlock(region);
            s.written += region.firstBytes + region.secondBytes;
            room -= region.firstBytes + region.secondBytes;
        }
    };

    // Before the first picture: the first pictures and enough sound to start on.
    decodeAhead();
    if (s.ring) {
        feedSound();
        if (!s.ring->Play(true)) s.ring.reset();
    }
    const double start = clock.Now();
    auto movieTime = [&]() {
        if (s.ring) return s.soundStart + static_cast<double>(s.heard) / bytesPerSecond;
        return clock.Now() - start;
    };

    auto show = [&](const video::Picture& picture) {
        report_.lastFrameTime = picture.time;
        report_.width = picture.width;
        report_.height = picture.height;
        ++report_.framesShown;
        gfx::Device* dev = render ? render->UsableDevice() : nullptr;
        if (dev == nullptr || !s.texture || !render->spriteRenderer) return;
        // The decoder wrote the texture's own byte order: the frame loads as it stands.
        gfx::SourceImage source;
        source.pixels = picture.rgba.data();
        source.width = picture.width;
        source.height = picture.height;
        source.pitch = picture.width * 4;
        source.format = gfx::SourceFormat::A8R8G8B8;
        dev->LoadTextureLevel(*s.texture, 0, source);
        // The video window filled the client area: the picture is stretched over all of it.
        render->SetViewport(nullptr);
        render->BeginScene();
        render->Clear(ClearColor);
        render->Begin2D();
        const FloatRect whole{0.0f, 0.0f, static_cast<float>(render->viewportWidth),
                              static_cast<float>(render->viewportHeight)};
        render->spriteRenderer->DrawTextureStretched(s.handle.get(), nullptr, &whole, nullptr, BlendOpaque);
        render->End2D();
        render->EndScene();
    };

    bool ended = false;
    IntroMovieKeyListener listener(*this);
    Window::AddHandler(&listener);
    while (playing) {
        ++report_.passes;
        if (window) window->Pump();
        if (!playing) break;
        decodeAhead();
        feedSound();
        if (fault) break;
        // The last picture that is due is drawn; those before it are late and dropped. A
        // picture within a millisecond of its time is due: the clocks do not run finer.
        const double now = movieTime() + DueSlack;
        while (!fault) {
            if (s.pictures.size() < 2 && !s.decoderEnded) {
                decodeOne();
            } else if (s.pictures.size() >= 2 && s.pictures[1].time <= now) {
                s.pictures.pop_front();
                ++report_.framesDropped;
            } else {
                break;
            }
        }
        if (fault) break;
        if (!s.pictures.empty() && s.pictures.front().time <= now) {
            show(s.pictures.front());
            s.shown = std::move(s.pictures.front());
            s.pictures.pop_front();
            decodeAhead();
        }
        const bool soundDone = !s.ring || (s.soundEnded && s.heard >= s.soundEnd);
        if (s.decoderEnded && s.pictures.empty() && soundDone) {
            ended = true;
            break;
        }
        // Until the next picture is due, at most a tenth of a second.
        double wait = MaxWait;
        if (!s.pictures.empty()) wait = std::clamp(s.pictures.front().time - movieTime(), DueSlack, MaxWait);
        clock.Wait(wait);
    }
    Window::RemoveHandler(&listener);
    if (s.ring) s.ring->Stop();
    report_.fault = fault;
    report_.stopped = !ended && !fault;
    if (!s.shown.rgba.empty()) {
        report_.lastFrame.resize(s.shown.rgba.size() / 4);
        std::memcpy(report_.lastFrame.data(), s.shown.rgba.data(), s.shown.rgba.size());
        for (uint32_t& p : report_.lastFrame) p |= 0xFF000000u;
    }
    playing = false;
    if (!fault)
        Debugger::Get().Printf("Intro movie: %s %s (%d frames shown, %d late frames dropped)", fileName_.c_str(),
                               report_.stopped ? "cut short" : "played to the end", report_.framesShown,
                               report_.framesDropped);
}

void PlayIntroMovie(bool wanted, bool soundOn, Window* window) {
    if (!wanted) return;
    const char* const name = "Intro.AVI";
    if (!FileExists(SharedString(name))) {
        Debugger::Get().Printf("Intro movie: %s not found, no intro", name);
        return;
    }
    IntroMovie::Options options;
    options.sound = soundOn;
    IntroMovie movie(options);
    if (movie.Open(name)) movie.Play(window);
    movie.Close();
}

}  // namespace zk
