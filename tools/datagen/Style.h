#pragma once

#include "tools/datagen/Canvas.h"

#include <cstdint>

namespace zk::datagen {

// The look of the whole interface: dark blue-grey surfaces, thin steel lines and one warm amber
// accent. Every area takes its colours and recurring motifs from here so the screens match.
namespace palette {
inline const Rgba Night = Hex(0x0b1118);
inline const Rgba Deep = Hex(0x121b25);
inline const Rgba Steel = Hex(0x1c2935);
inline const Rgba Slate = Hex(0x2b3c4d);
inline const Rgba Line = Hex(0x3f566b);
inline const Rgba Mist = Hex(0x7f98ad);
inline const Rgba Ice = Hex(0x6fa8c8);
inline const Rgba Accent = Hex(0xf2a541);
inline const Rgba AccentHot = Hex(0xffd58a);
inline const Rgba AccentDeep = Hex(0xc4661f);
}  // namespace palette

// The shared backdrop: a vertical blue-grey gradient with a soft light around (lightX, lightY),
// fine noise, a faint grid of `cell` pixels and a vignette. Opaque.
void PaintBackdrop(Canvas& c, uint32_t seed, float lightX, float lightY, int cell);

// Amber L-shaped marks on the four corners of the box.
void CornerBrackets(Canvas& c, float x0, float y0, float x1, float y1, float length, float width, const Rgba& colour);

// A rounded panel: translucent fill, one-pixel outline.
void Panel(Canvas& c, float x0, float y0, float x1, float y1, float radius, const Rgba& fill, const Rgba& outline);

// A straight line of the given width.
void LineSegment(Canvas& c, float ax, float ay, float bx, float by, float width, const Rgba& colour);

// A soft round glow: full colour inside `radius`, fading out over `glow` pixels beyond it.
void GlowDot(Canvas& c, float cx, float cy, float radius, float glow, const Rgba& colour);

// The game's emblem, a swept delta wing seen from above, centred on (cx, cy) with the given span.
void Emblem(Canvas& c, float cx, float cy, float span, const Rgba& fill, const Rgba& outline);

}  // namespace zk::datagen
