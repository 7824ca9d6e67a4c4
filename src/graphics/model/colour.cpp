// HSL shading of chart colours.
#include "graphics/model/colour.h"

#include <algorithm>

namespace graphics
{

// Returns each part on a scale of 0 to 239, truncated, so converting there and back can lose a
// little: grey 128 returns as 126.
Hsl RGB2HSL(Colour c)
{
    const double r = red(c) / 255.0, g = green(c) / 255.0, b = blue(c) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double l = (mx + mn) / 2;
    double s = 0, h = 0;
    if (mx != mn) {
        const double d = mx - mn;
        s = l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        if (r == mx)
            h = (g - b) / d;
        else if (g == mx)
            h = 2 + (b - r) / d;
        else
            h = 4 + (r - g) / d;
    }
    // The hue so far is in sixths of a circle: pure green is 2, giving 79. It is negative when red
    // leads and blue exceeds green, hence the wrap.
    double hh = h * 239 / 6;
    if (hh < 0) hh += 240;
    return {int(hh), int(s * 239), int(l * 239)};
}

namespace
{

double hueToRgb(double t1, double t2, double h)
{
    // One wrap is enough, since callers shift the hue by at most a third.
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
    if (h < 1.0 / 6) return t1 + (t2 - t1) * 6 * h;
    if (h < 1.0 / 2) return t2;
    if (h < 2.0 / 3) return t1 + (t2 - t1) * (2.0 / 3 - h) * 6;
    return t1;
}

} // namespace

Colour HSL2RGB(int hi, int si, int li)
{
    const double h = hi / 239.0, s = si / 239.0, l = li / 239.0;
    if (s == 0) {
        const int v = int(l * 255);
        return rgb(v, v, v);
    }
    const double t2 = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double t1 = 2 * l - t2;
    auto part = [&](double hue) { return std::clamp(int(hueToRgb(t1, t2, hue) * 255), 0, 255); };
    return rgb(part(h + 1.0 / 3), part(h), part(h - 1.0 / 3));
}

// Positive amounts darken and negative ones lighten; the clamp stops at black or white.
Colour ClrShadow(Colour c, int n)
{
    const Hsl hsl = RGB2HSL(c);
    return HSL2RGB(hsl.h, hsl.s, std::clamp(hsl.l - n, 0, 239));
}

} // namespace graphics
