// The integers and doubles of the shapefile layout typed byte by byte, so tests compare
// written files with what the layout prescribes, not with what a library makes of it.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

namespace test_support
{

inline std::string bigInt32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)};
}

inline std::string littleInt32(uint32_t v)
{
    return {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24)};
}

inline std::string littleDouble(double d)
{
    const auto bits = std::bit_cast<uint64_t>(d);
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += char(bits >> (8 * i) & 0xff);
    return s;
}

// A polygon record's content of one part: type 5, the box, the part and the ring.
template <class Ring>
std::string polygonContent(double xmin, double ymin, double xmax, double ymax, const Ring &ring)
{
    std::string s = littleInt32(5) + littleDouble(xmin) + littleDouble(ymin) + littleDouble(xmax) +
                    littleDouble(ymax) + littleInt32(1) + littleInt32(uint32_t(ring.size())) + littleInt32(0);
    for (const auto &p : ring)
        s += littleDouble(p.x) + littleDouble(p.y);
    return s;
}

} // namespace test_support
