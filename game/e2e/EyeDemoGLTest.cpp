// The eye (Eye.h) against the picture: a mission reached from the main menu by input, flown a
// few seconds by the hands (mouse motion), and each record laid over the frame it describes:
// the radar's blips sit where the picture shows a blip of their colour, a thing the record sees
// stands out from the sky round it, a fighter behind a cloud's puff is drawn over it and seen
// (the game draws its clouds first, without depth), the attitude's signs follow the stick, and
// Frame() hands back the record of six frames before.
//
// The rig prints the seed each run plays with; CORVANE2_SEED plays one again.
//
// Pictures under the data tree's pictures folder: "eye_record", a frame with the record's
// rectangles (cyan), its blips (magenta boxes) and the aim mark (a yellow cross) drawn over it;
// "eye_cloud", the frame with a puff moved between the eye and a fighter.
#include "game/e2e/Eye.h"

#include "engine/render/ResourceFactories.h"
#include "engine/render/ZktReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zk {
namespace {

using frontendtest::Channel;

class EyeSeesThePicture : public frontendtest::EyeRig {
protected:
    void SetUp() override {
        ReturningPlayer(6);
        frontendtest::FrontEndRig::SetUp();
    }

    static int Distance(uint32_t a, uint32_t b) {
        return std::abs(Channel(a, 16) - Channel(b, 16)) + std::abs(Channel(a, 8) - Channel(b, 8)) +
               std::abs(Channel(a, 0) - Channel(b, 0));
    }
    static uint32_t Pixel(const RenderFacility::PixelArray& px, int x, int y) {
        x = std::clamp(x, 0, frontendtest::Width - 1);
        y = std::clamp(y, 0, frontendtest::Height - 1);
        return px[size_t(y) * frontendtest::Width + size_t(x)];
    }
    // A blip image's texels, read from its file as the HUD's texture is.
    struct Image {
        int32_t width = 0, height = 0;
        std::vector<uint8_t> argb;  // 4 bytes a texel, the ZKT file's order (b, g, r, a)
    };
    static Image ReadImage(const char* file) {
        Image image;
        SharedString name(file);
        name.ToUpper();
        SharedString path;
        SpriteImage sprite;
        const TextureFactory* factory = TextureFactory::Instance();
        if (factory != nullptr && FindResourceFile(name, factory->directories, path) &&
            ZktReader::ReadSprite(path, sprite) && sprite.BytesPerPixel() == 4) {
            image.width = sprite.width;
            image.height = sprite.height;
            image.argb = sprite.pixels;
        }
        return image;
    }
    static const char* ImageOf(sight::BlipLook look) {
        switch (look) {
        case sight::BlipLook::Red: return "Textures\\reddot.ZKT";
        case sight::BlipLook::Green: return "Textures\\greendot.ZKT";
        case sight::BlipLook::RedShip: return "Textures\\redShip.ZKT";
        case sight::BlipLook::GreenShip: return "Textures\\grnShip.ZKT";
        case sight::BlipLook::Defence: return "Textures\\yellowdot.ZKT";
        case sight::BlipLook::Rim: return "Textures\\graydot.ZKT";
        default: return "Textures\\target.zkt";
        }
    }
    // How many of the image's opaque texels the picture shows, drawn with its top left at (x, y),
    // and how many there are.
    static std::pair<int, int> Matches(const RenderFacility::PixelArray& px, const Image& image, int x, int y) {
        int opaque = 0, matched = 0;
        for (int v = 0; v < image.height; ++v)
            for (int u = 0; u < image.width; ++u) {
                const uint8_t* t = &image.argb[(size_t(v) * size_t(image.width) + size_t(u)) * 4u];
                if (t[3] < 250) continue;
                ++opaque;
                const uint32_t p = Pixel(px, x + u, y + v);
                if (std::abs(Channel(p, 16) - t[2]) <= 24 && std::abs(Channel(p, 8) - t[1]) <= 24 &&
                    std::abs(Channel(p, 0) - t[0]) <= 24)
                    ++matched;
            }
        return {matched, opaque};
    }
    // The most a pixel of the rectangle differs from the median of the ring round it (twice
    // the rectangle's size, at least 4 pixels out), in the sum of its channels' differences. A
    // near fighter differs by 400 and more; the cloud round it, a rectangle away from it, by
    // under 100.
    static int StandsOut(const RenderFacility::PixelArray& px, const sight::Shown& s) {
        const int l = int(std::floor(s.left)), t = int(std::floor(s.top));
        const int r = int(std::ceil(s.right)), b = int(std::ceil(s.bottom));
        const int pad = std::max({4, r - l, b - t});
        std::vector<uint32_t> ring;
        for (int x = l - pad; x <= r + pad; ++x) {
            ring.push_back(Pixel(px, x, t - pad));
            ring.push_back(Pixel(px, x, b + pad));
        }
        for (int y = t - pad; y <= b + pad; ++y) {
            ring.push_back(Pixel(px, l - pad, y));
            ring.push_back(Pixel(px, r + pad, y));
        }
        std::vector<int> luma;
        for (uint32_t p : ring) luma.push_back(frontendtest::Luma(p));
        std::nth_element(luma.begin(), luma.begin() + long(luma.size() / 2), luma.end());
        const int median = luma[luma.size() / 2];
        uint32_t sky = ring.front();
        for (uint32_t p : ring)
            if (frontendtest::Luma(p) == median) sky = p;
        int most = 0;
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x) most = std::max(most, Distance(Pixel(px, x, y), sky));
        return most;
    }

    // The nearest foe's fighter, and the stick towards it by mouse motion, as PilotRig's Steer
    // moves it, for one frame of the eye.
    units::Fighter* NearestFoe() {
        units::Fighter* best = nullptr;
        float nearest = 1e30f;
        for (units::Fighter* f : Fighters().sides.side[1]) {
            if (!Alive(f)) continue;
            const Vector3 d = BodyPosition(*f->target) - At();
            if (d.Dot(d) < nearest) {
                nearest = d.Dot(d);
                best = f;
            }
        }
        return best;
    }
    // A point off the fighter, a fifth of its distance along the aircraft's up: steered at, it
    // keeps the fighter clear of the aim mark over the nose and of the horizon's bars beside it.
    Vector3 Beside(units::Fighter& f, float off = 0.2f) {
        Quaternion q;
        Own()->GetOrientation(&q);
        Matrix m;
        q.ToMatrix(m);
        const Vector3 wing(m.m[1][0], m.m[1][1], m.m[1][2]);
        const Vector3 to = BodyPosition(*f.target);
        const Vector3 d = to - At();
        return to + wing * (off * std::sqrt(d.Dot(d)));
    }
    // The rectangle lies within 24 pixels of the aim mark's centre, where the mark's own
    // pixels would stand out.
    static bool NearAim(const sight::Record& r, const sight::Shown& s) {
        return s.right > r.aimX - 24.0f && s.left < r.aimX + 24.0f && s.bottom > r.aimY - 24.0f &&
               s.top < r.aimY + 24.0f;
    }
    const sight::Record& SteerFrame(const Vector3& point) {
        units::Fighter* f = Own();
        const Bearing b = BearingOf(*f, point);
        player::PlayerController& stick = Stick();
        const auto shaped = [](float angle, float k) {
            const float v = frontendtest::Clamp1(angle * k);
            return std::copysign(std::min(0.9f, std::sqrt(std::fabs(v))), v);
        };
        const float wantX = -shaped(b.right, 2.0f);
        const float wantY = shaped(b.up, 5.0f) * (stick.invert ? 1.0f : -1.0f);
        const int dx = int(std::lround(std::clamp((wantX - stick.stickX - pendingX_) * 300.0f, -89.0f, 89.0f)));
        const int dy = int(std::lround(std::clamp((wantY - stick.stickY - pendingY_) * 300.0f, -59.0f, 59.0f)));
        if (dx != 0 || dy != 0) Move(dx, dy);
        pendingX_ = float(dx) / 300.0f;
        pendingY_ = float(dy) / 300.0f;
        return Frame();
    }

    // Each blip of the record over the picture: where the record puts it, the picture shows its
    // image's opaque texels in their own colours. Blips another blip drawn later (or the heading
    // arrow, drawn last at the centre) lies over are left out.
    void BlipsMatch(const RenderFacility::PixelArray& px, const sight::Record& r, int* checked) {
        float cx = 0.0f, cy = 0.0f;
        ScopeCentre(cx, cy);
        const DeviceTexture* arrow = Hud().radarBlips[3] != nullptr ? Hud().radarBlips[3]->Record() : nullptr;
        const int reach = arrow != nullptr ? std::max(arrow->width, arrow->height) : 16;
        for (size_t i = 0; i < r.radar.size(); ++i) {
            const sight::Blip& b = r.radar[i];
            const Image image = ReadImage(ImageOf(b.look));
            ASSERT_GT(image.width, 0) << ImageOf(b.look);
            const int x = int(cx) + b.right, y = int(cy) - b.up;
            bool covered = std::abs(b.right) < reach && std::abs(b.up) < reach;
            for (size_t k = i + 1; k < r.radar.size(); ++k) {
                const int ox = int(cx) + r.radar[k].right, oy = int(cy) - r.radar[k].up;
                covered = covered || (std::abs(ox - x) < image.width + 8 && std::abs(oy - y) < image.height + 8);
            }
            if (covered) continue;
            const auto [matched, opaque] = Matches(px, image, x, y);
            EXPECT_GT(opaque, 0) << ImageOf(b.look);
            EXPECT_GE(matched * 10, opaque * 9) << "blip " << int(b.look) << " at " << b.right << ", " << b.up
                                                << ": the picture shows " << matched << " of its " << opaque
                                                << " opaque texels there";
            ++*checked;
        }
    }

    void Overlay(RenderFacility::PixelArray px, const sight::Record& r, const char* name) {
        const auto put = [&](int x, int y, uint32_t c) {
            if (x >= 0 && y >= 0 && x < frontendtest::Width && y < frontendtest::Height)
                px[size_t(y) * frontendtest::Width + size_t(x)] = c;
        };
        for (const sight::Shown& s : r.seen) {
            const int l = int(s.left) - 1, t = int(s.top) - 1, rr = int(s.right) + 1, b = int(s.bottom) + 1;
            for (int x = l; x <= rr; ++x) {
                put(x, t, 0xFF00FFFFu);
                put(x, b, 0xFF00FFFFu);
            }
            for (int y = t; y <= b; ++y) {
                put(l, y, 0xFF00FFFFu);
                put(rr, y, 0xFF00FFFFu);
            }
        }
        float cx = 0.0f, cy = 0.0f;
        ScopeCentre(cx, cy);
        for (const sight::Blip& b : r.radar) {
            const int x = int(cx) + b.right, y = int(cy) - b.up;
            for (int k = -2; k <= 5; ++k) {
                put(x + k, y - 2, 0xFFFF00FFu);
                put(x + k, y + 5, 0xFFFF00FFu);
                put(x - 2, y + k, 0xFFFF00FFu);
                put(x + 5, y + k, 0xFFFF00FFu);
            }
        }
        for (int k = -8; k <= 8; ++k) {
            put(int(r.aimX) + k, int(r.aimY), 0xFFFFFF00u);
            put(int(r.aimX), int(r.aimY) + k, 0xFFFFFF00u);
        }
        testing::SavePpm("pictures", name, px, frontendtest::Width, frontendtest::Height);
    }
};

// Air patrol, where the bandits come at the player through the cloud field: the record of each
// frame against that frame's picture, and the record Frame() returns against the one drawn six
// frames before it.
TEST_F(EyeSeesThePicture, TheRecordMatchesThePictureAndComesSixFramesLate) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(0, nullptr));
    ASSERT_NE(Own(), nullptr);

    // The measure behind the cloud rule: of each puff texture, the share of its quad at least
    // half opaque.
    std::vector<sight::Record> latest;
    const sight::Record& first = Frame();
    latest.push_back(Latest());
    EXPECT_EQ(first.frame, 0);
    EXPECT_TRUE(first.inPlay) << "the cockpit is drawn in the mission";
    for (const auto& image : PuffImages()) {
        size_t dense = 0;
        for (uint8_t a : image.alpha) dense += a >= 128 ? 1u : 0u;
        std::printf("puff texture %dx%d: %.0f%% of the quad at least half opaque\n", image.width, image.height,
                    image.alpha.empty() ? 0.0 : 100.0 * double(dense) / double(image.alpha.size()));
    }

    // (c) The delay: each returned record is the one drawn six frames before, the first one
    // while fewer exist.
    // The stick to the right for a second: the aircraft banks right wing down and turns right,
    // the heading growing clockwise on the scope.
    const float heading0 = Latest().heading;
    for (int i = 1; i < 30; ++i) {
        if (i < 4) Move(40, 0);
        const sight::Record& r = Frame();
        latest.push_back(Latest());
        ASSERT_EQ(Latest().frame, i);
        const size_t want = size_t(std::max(0, i - DelayFrames));
        EXPECT_EQ(r.frame, int64_t(want)) << "frame " << i;
        EXPECT_EQ(r.heading, latest[want].heading);
        EXPECT_EQ(r.altitude, latest[want].altitude);
        EXPECT_EQ(r.radar.size(), latest[want].radar.size());
    }
    const float turned = std::remainder(Latest().heading - heading0, 6.2831853f);
    std::printf("stick right a second: roll %.2f, heading %.2f -> %.2f\n", double(Latest().roll), double(heading0),
                double(Latest().heading));
    EXPECT_GT(Latest().roll, 0.1f) << "stick right: the right wing down, positive";
    EXPECT_GT(turned, 0.02f) << "stick right: the heading turns clockwise";
    EXPECT_GT(Latest().health, 0.99f);
    EXPECT_NEAR(Latest().throttle, Own()->throttle * 0.1f, 1e-6f);
    EXPECT_EQ(Latest().groundAhead.size(), 81u) << "every 250 from 0 to 20000";

    // Towards the nearest bandit until the record sees a fighter (at most 40 s), checking each
    // second's record against its picture meanwhile.
    int blips = 0, seenChecked = 0;
    bool saved = false;
    for (int i = 0; i < 1200 && InPlay(); ++i) {
        units::Fighter* foe = NearestFoe();
        ASSERT_NE(foe, nullptr);
        SteerFrame(Beside(*foe));
        const sight::Record& r = Latest();
        ASSERT_TRUE(r.inPlay);
        bool fighter = false;
        for (const sight::Shown& s : r.seen) fighter = fighter || s.shape == "fighter";
        if (i % 30 != 0 && !fighter) continue;
        const RenderFacility::PixelArray px = Capture();
        ASSERT_EQ(px.size(), size_t(frontendtest::Width) * frontendtest::Height);
        // (a) The blips.
        BlipsMatch(px, r, &blips);
        // The aim mark lies on the screen, where the nose points.
        EXPECT_GT(r.aimX, 0.0f);
        EXPECT_LT(r.aimX, float(r.width));
        // (b) What it sees stands out from the sky round it.
        for (const sight::Shown& s : r.seen) {
            // Far off, an aircraft seen end on draws less than its bounding sphere, a speck or
            // nothing between pixel centres: the near ones, their sphere 16 pixels or more, are
            // checked.
            if (s.shape != "fighter" || NearAim(r, s) || s.right - s.left < 16.0f) continue;
            const int out = StandsOut(px, s);
            std::printf("seen %s %s (%.0f pixels) at %.0f,%.0f..%.0f,%.0f: differs from the sky by %d\n", s.shape.c_str(),
                        s.type.c_str(), double(s.right - s.left), double(s.left), double(s.top), double(s.right), double(s.bottom), out);
            EXPECT_GT(out, 200) << "a fighter the record sees does not show against the sky";
            EXPECT_FALSE(s.type.empty()) << "a fighter's type";
            if (!saved) Overlay(px, r, "eye_record");
            saved = true;
            ++seenChecked;
        }
        if (seenChecked >= 3) break;
    }
    std::printf("%d blips checked against the picture\n", blips);
    EXPECT_GT(blips, 0) << "no blip checked against the picture";
    ASSERT_GT(seenChecked, 0) << "no fighter ever in the record's view";

    // (b) Clouds: the nearest fighter, shown against the sky, and a puff moved halfway between
    // the eye and it, its dense middle on the line of sight. The game draws its puffs before
    // the aircraft and writes no depth for them: the fighter is drawn over the puff, and the
    // record, as the picture, still sees it.
    units::Fighter* foe = nullptr;
    float nearest = 1e30f;
    for (units::Fighter* f : Fighters().sides.side[1]) {
        if (!Alive(f)) continue;
        const Vector3 d = BodyPosition(*f->target) - EyeAt(*ViewCamera());
        if (d.Dot(d) < nearest) {
            nearest = d.Dot(d);
            foe = f;
        }
    }
    ASSERT_NE(foe, nullptr);
    CloudField* clouds = Globals().cloudField.get();
    ASSERT_NE(clouds, nullptr) << "Air patrol has its cloud field";
    Particle* puff = nullptr;
    for (Particle* p : clouds->emitter->GetActive())
        if (p != nullptr && (p->flags & Particle::Drawn) != 0 && p->alpha >= 1.0f) puff = p;
    ASSERT_NE(puff, nullptr);
    // The nose under the fighter first, so that it shows against the sky above the deck, until
    // it is near enough to show more than a speck through the haze (at most 30 s).
    for (int i = 0; i < 900; ++i) {
        SteerFrame(Beside(*foe, -0.2f));
        const OnScreen s = Project(*ViewCamera(), foe->GetTargetBody()->GetDrawnPosition());
        if (i > 30 && s.depth > 0.0f && s.depth < 1500.0f && s.y < Latest().aimY - 60.0f && s.y > 20.0f) break;
    }
    int hiddenChecked = 0;
    for (int i = 0; i < 5; ++i) {
        const Vector3 eye = EyeAt(*ViewCamera());
        puff->position = eye + (BodyPosition(*foe->target) - eye) * 0.5f;
        SteerFrame(Beside(*foe, -0.2f));
        const sight::Record& r = Latest();
        const Vector3 there = foe->GetTargetBody()->GetDrawnPosition();
        const OnScreen s = Project(*ViewCamera(), there);
        const float opacity = CloudOpacity(EyeAt(*ViewCamera()), there);
        sight::Shown box;
        for (const sight::Shown& shown : r.seen)
            if (shown.shape == "fighter" && s.x >= shown.left && s.x <= shown.right && s.y >= shown.top &&
                s.y <= shown.bottom)
                box = shown;
        if (box.right == box.left) {
            box.left = s.x - 3.0f;
            box.right = s.x + 3.0f;
            box.top = s.y - 3.0f;
            box.bottom = s.y + 3.0f;
        }
        if (NearAim(r, box) || !(s.depth > 0.0f) || s.x < 20.0f || s.x > float(r.width - 20) || s.y < 20.0f ||
            s.y > float(r.height - 20))
            continue;
        bool seenThere = false;
        for (const sight::Shown& shown : r.seen)
            seenThere = seenThere || (shown.shape == "fighter" && s.x >= shown.left && s.x <= shown.right &&
                                      s.y >= shown.top && s.y <= shown.bottom);
        const RenderFacility::PixelArray px = Capture();
        const int out = StandsOut(px, box);
        std::printf("behind a puff %.2f opaque at %.0f,%.0f: differs from round it by %d, %s\n", double(opacity),
                    double(s.x), double(s.y), out, seenThere ? "seen" : "not seen");
        EXPECT_GE(opacity, HidingOpacity) << "the puff's body lies on the line of sight";
        EXPECT_GT(out, 200) << "the fighter behind the puff is drawn over it";
        EXPECT_TRUE(seenThere) << "the picture shows the fighter over the puff, the record does not";
        if (hiddenChecked == 0) testing::SavePpm("pictures", "eye_cloud", px, frontendtest::Width, frontendtest::Height);
        ++hiddenChecked;
    }
    EXPECT_GT(hiddenChecked, 0) << "the fighter behind the puff never lay in the picture";
    std::printf("the eye's reading: %.2f ms a frame over %lld frames (under this build's sanitizers)\n",
                1000.0 * LookSeconds() / double(Drawn()), static_cast<long long>(Drawn()));
}

// Village Strike, on the land map: the ground defences' yellow blips, the targets' marks and the
// grey rim dots against the picture, what of the village the eye sees, and the ground it shows
// ahead (hills and all, heights where that ground is in the picture).
TEST_F(EyeSeesThePicture, OnTheLandMapTheDefencesTargetsAndGroundAheadAreAsDrawn) {
    ASSERT_NO_FATAL_FAILURE(IntoPlay(1, nullptr));
    ASSERT_NE(Own(), nullptr);
    int blips = 0, shownGround = 0;
    bool defence = false, target = false;
    Frame();
    const float startAltitude = Latest().altitude;
    for (int i = 0; i < 180 && InPlay(); ++i) {
        // The nose a little down, so that the ground ahead comes into the picture.
        if (i < 8) Move(0, 12);
        Frame();
        const sight::Record& r = Latest();
        ASSERT_TRUE(r.inPlay);
        ASSERT_EQ(r.groundAhead.size(), 81u) << "every 250 from 0 to 20000";
        for (const sight::Blip& b : r.radar) {
            defence = defence || b.look == sight::BlipLook::Defence;
            target = target || b.look == sight::BlipLook::Mark;
        }
        if (i % 30 != 29) continue;
        const RenderFacility::PixelArray px = Capture();
        ASSERT_EQ(px.size(), size_t(frontendtest::Width) * frontendtest::Height);
        BlipsMatch(px, r, &blips);
        std::string ground;
        for (float h : r.groundAhead) {
            ground += std::isnan(h) ? " -" : " " + std::to_string(int(h));
            if (!std::isnan(h)) ++shownGround;
        }
        std::printf("%.1f s: pitch %.2f, altitude %.0f, ground ahead:%s\n", double(GameSeconds()), double(r.pitch),
                    double(r.altitude), ground.c_str());
        for (const sight::Shown& s : r.seen)
            std::printf("  seen %s %s, %.0f pixels at %.0f,%.0f\n", s.shape.c_str(), s.type.c_str(),
                        double(s.right - s.left), double(s.left), double(s.top));
    }
    std::printf("%d blips checked against the picture\n", blips);
    EXPECT_TRUE(defence) << "no ground defence's blip on the land map";
    EXPECT_TRUE(target) << "no target's mark on the scope";
    EXPECT_GT(blips, 0);
    EXPECT_GT(shownGround, 0) << "the nose down, and no ground ahead in the picture";
    // The pitch's sign is the climb's: the nose below the horizon, the altitude scale runs down.
    EXPECT_LT(Latest().altitude, startAltitude - 500.0f);
    EXPECT_LT(Latest().pitch, -0.1f) << "diving, the nose above the horizon";
}

}  // namespace
}  // namespace zk
