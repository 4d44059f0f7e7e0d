#include "tools/datagen/Areas.h"
#include "tools/datagen/MusicKit.h"
#include "tools/datagen/Noise.h"
#include "tools/datagen/Style.h"

#include <cmath>
#include <vector>

namespace zk::datagen {

namespace {

// The single-player loading picture, 800 x 600 and opaque. The screen writes over it: the pilot
// and aircraft along the top, the briefing picture at the top left with the briefing lines to its
// right, the prompt to continue centred near the bottom and the bar along the bottom edge from
// x 42. So the picture keeps those places calm: a briefing board with a ruled panel, a strip for
// the caption, a faint route over a map grid, and the bar's track.
void LoadingPicture(DataTree& tree)
{
    using namespace palette;
    Canvas c(800, 600);
    PaintBackdrop(c, 41, 620.0f, 180.0f, 40);

    // The caption strip.
    Panel(c, 30.0f, 18.0f, 770.0f, 66.0f, 6.0f, WithAlpha(Night, 0.7f), WithAlpha(Line, 0.9f));
    LineSegment(c, 42.0f, 60.0f, 360.0f, 60.0f, 1.5f, WithAlpha(Accent, 0.85f));

    // The briefing board.
    Panel(c, 30.0f, 80.0f, 770.0f, 500.0f, 8.0f, WithAlpha(Deep, 0.78f), WithAlpha(Line, 0.9f));
    CornerBrackets(c, 30.0f, 80.0f, 770.0f, 500.0f, 22.0f, 2.0f, WithAlpha(Accent, 0.9f));
    // Ruled lines under the briefing text, fading to the right.
    for (int i = 0; i < 20; ++i) {
        const float y = 112.0f + 19.0f * static_cast<float>(i);
        LineSegment(c, 300.0f, y, 752.0f, y, 1.0f, WithAlpha(Line, 0.22f));
    }
    // The picture's frame, with a map grid and a route of waypoints inside.
    Panel(c, 40.0f, 92.0f, 284.0f, 276.0f, 4.0f, WithAlpha(Steel, 0.9f), WithAlpha(Mist, 0.5f));
    for (int x = 60; x < 284; x += 24) LineSegment(c, float(x), 96.0f, float(x), 272.0f, 1.0f, WithAlpha(Line, 0.35f));
    for (int y = 112; y < 276; y += 24) LineSegment(c, 44.0f, float(y), 280.0f, float(y), 1.0f, WithAlpha(Line, 0.35f));
    const float route[5][2] = {{70.0f, 250.0f}, {120.0f, 190.0f}, {175.0f, 215.0f}, {215.0f, 140.0f}, {258.0f, 118.0f}};
    for (int i = 0; i + 1 < 5; ++i)
        LineSegment(c, route[i][0], route[i][1], route[i + 1][0], route[i + 1][1], 1.6f, WithAlpha(Accent, 0.7f));
    for (const auto& p : route) GlowDot(c, p[0], p[1], 2.5f, 4.0f, Accent);
    // A compass rose under the picture.
    const float cx = 162.0f, cy = 400.0f;
    c.Paint(100, 338, 224, 462, [&](float x, float y) { return StrokeCoverage(SdCircle(x, y, cx, cy, 52.0f), 1.2f); },
            WithAlpha(Mist, 0.5f));
    for (int q = 0; q < 8; ++q) {
        const float a = static_cast<float>(q) * 0.785398f;
        const float r0 = q % 2 == 0 ? 20.0f : 34.0f;
        LineSegment(c, cx + std::cos(a) * r0, cy + std::sin(a) * r0, cx + std::cos(a) * 60.0f,
                    cy + std::sin(a) * 60.0f, q % 2 == 0 ? 1.6f : 1.0f, WithAlpha(q == 6 ? Accent : Mist, 0.6f));
    }
    Emblem(c, 620.0f, 430.0f, 90.0f, WithAlpha(Slate, 0.5f), WithAlpha(Mist, 0.45f));

    // The track of the bar (drawn 15 pixels above the bottom edge, from x 42).
    c.Paint(0, 560, 800, 600, [](float, float) { return 1.0f; }, WithAlpha(Night, 0.85f));
    LineSegment(c, 0.0f, 559.5f, 800.0f, 559.5f, 1.0f, WithAlpha(Line, 0.9f));
    LineSegment(c, 42.0f, 586.5f, 758.0f, 586.5f, 1.0f, WithAlpha(Line, 0.6f));
    for (int x = 42; x <= 758; x += 20) {
        const bool major = (x - 42) % 100 == 0;
        LineSegment(c, static_cast<float>(x), major ? 589.0f : 592.0f, static_cast<float>(x), 597.0f, 1.0f,
                    WithAlpha(Mist, major ? 0.45f : 0.2f));
    }
    tree.Image("Menu/SPload.ZKT", c, false);
}

// The music while a mission loads: a low, tense pulse under two held chords, 16 seconds that
// loop without a seam. At the data root, so the play playlist ("Audio\*.ogg") never picks it.
void LoadingMusic(DataTree& tree)
{
    constexpr double kChord = 4.0;
    const std::vector<Chord> chords = {
        {38, {50, 53, 57, 60}}, {34, {50, 53, 58, 62}}, {36, {48, 52, 55, 62}}, {33, {49, 52, 57, 64}}};
    Signal s(kMusicRate, kChord * static_cast<double>(chords.size()), 2, true);
    const std::vector<float> wave = PadWave();
    const PadStyle pad{.hold = kChord, .gain = 0.09f, .bassGain = 0.22f};
    for (size_t i = 0; i < chords.size(); ++i) {
        const double start = kChord * static_cast<double>(i);
        AddPad(s, wave, start - 0.5, chords[i], pad);
        // Eighth-note pulse on the bass an octave up, accented on the beat.
        for (int step = 0; step < 16; ++step) {
            const double hz = NoteHz(chords[i].bass + 12);
            const float gain = (step % 2 == 0 ? 0.16f : 0.09f) + 0.03f * HashUnit(91, static_cast<int>(i), step);
            AddTone(s, {.start = start + step * (kChord / 16.0), .seconds = 0.22, .fromHz = hz, .toHz = hz,
                        .attack = 0.004, .decay = 0.09, .gain = gain, .ch = -1, .harmonics = {1.0f, 0.3f, 0.1f}});
        }
    }
    AddEchoes(s, EchoStyle{});
    tree.Ogg("mission.ogg", s.ToPcm(0.8f), 0.3f);
}

}  // namespace

void MissionLoadArt(DataTree& tree)
{
    LoadingPicture(tree);
    LoadingMusic(tree);
}

}  // namespace zk::datagen
