// Colours as the charts keep them: a COLORREF-style number (red in the low byte), so the
// colour numbers stored in settings and passed by the callers mean what they always meant,
// and the shading of bar sides, frames and the right axis in the HSL model on a 0-239 scale.
#pragma once

#include <cstdint>

namespace graphics
{

using Colour = uint32_t;

constexpr Colour rgb(int r, int g, int b)
{
    return Colour(r & 0xff) | (Colour(g & 0xff) << 8) | (Colour(b & 0xff) << 16);
}
constexpr int red(Colour c) { return int(c & 0xff); }
constexpr int green(Colour c) { return int((c >> 8) & 0xff); }
constexpr int blue(Colour c) { return int((c >> 16) & 0xff); }

inline constexpr Colour kBlack = rgb(0, 0, 0);
inline constexpr Colour kWhite = rgb(255, 255, 255);
inline constexpr Colour kGrey = rgb(128, 128, 128);
inline constexpr Colour kSilver = rgb(192, 192, 192);

struct Hsl {
    int h = 0, s = 0, l = 0;
};

Hsl RGB2HSL(Colour c);
Colour HSL2RGB(int h, int s, int l);
// Positive n darkens by n lightness units, negative n lightens. The lightness is kept
// within 0-239: beyond it the conversion back would leave the colour cube.
Colour ClrShadow(Colour c, int n);

} // namespace graphics
