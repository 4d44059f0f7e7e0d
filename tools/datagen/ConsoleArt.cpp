#include "tools/datagen/Areas.h"
#include "tools/datagen/Noise.h"
#include "tools/datagen/Style.h"

namespace zk::datagen {

// The console's background, stretched over the whole screen and faded with the slide: dark and
// mostly opaque so the text reads over any screen, faint scan lines, a lighter band where the
// input line sits (two text lines above the bottom) and an amber edge at the bottom.
void ConsoleArt(DataTree& tree)
{
    using namespace palette;
    Canvas c(256, 256);
    c.Shade([](float x, float y) {
        Rgba col = Mix(Night, Deep, y / 256.0f);
        float alpha = 0.84f + 0.1f * y / 256.0f;
        if (static_cast<int>(y) % 4 == 0) col = Scale(col, 0.82f);
        col = Scale(col, 1.0f + 0.05f * FractalNoise(5, x / 32.0f, y / 4.0f, 3));
        const float band = SmoothStep(236.0f, 240.0f, y) * (1.0f - SmoothStep(249.0f, 252.0f, y));
        col = Mix(col, Steel, 0.8f * band);
        const float glow = SmoothStep(246.0f, 253.0f, y);
        col = Mix(col, AccentDeep, 0.25f * glow * glow);
        if (y > 253.0f) {
            col = Accent;
            alpha = 1.0f;
        }
        return WithAlpha(col, alpha);
    });
    tree.Image("Textures/Console.ZKT", c, true);
}

}  // namespace zk::datagen
