// The record boxes of a .shp file; the layout is documented in shp_extent.h.
#include "database/shp_extent.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace database
{

namespace
{

constexpr size_t kHeaderSize = 100;
constexpr size_t kRecordHeader = 8;
// The shape type takes 4 bytes and the four doubles of the box 32, so these 36 bytes are the most
// that any record needs read.
constexpr size_t kBoxContent = 36; // shape type and box

// Each byte passes through uint8_t because char may be signed: a byte FF would otherwise widen to
// FFFFFFFF and swamp the other bits. The bytes 00 00 27 0A give 9994. The caller must have made
// sure that at + 3 lies inside the string.
uint32_t bigInt(const std::string &b, size_t at)
{
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

int32_t littleInt(const std::string &b, size_t at)
{
    return int32_t(uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
                   uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24);
}

double littleDouble(const std::string &b, size_t at)
{
    // Shifting the bytes in from the highest down gives the same bits whatever the byte order of
    // the machine.
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | uint8_t(b[at + size_t(i)]);
    return std::bit_cast<double>(bits);
}

bool isPoint(int type)
{
    return type == 1 || type == 11 || type == 21;
}

bool hasBox(int type)
{
    switch (type) {
    case 3:
    case 5:
    case 8:
    case 13:
    case 15:
    case 18:
    case 23:
    case 25:
    case 28:
    case 31:
        return true;
    default:
        return false;
    }
}

ShapeBox boxAt(const std::string &b, size_t at)
{
    return {littleDouble(b, at), littleDouble(b, at + 8), littleDouble(b, at + 16), littleDouble(b, at + 24)};
}

bool finite(const ShapeBox &box)
{
    return std::isfinite(box.xmin) && std::isfinite(box.ymin) && std::isfinite(box.xmax) &&
           std::isfinite(box.ymax);
}

} // namespace

ShapeFileExtents readShapeExtents(const std::string &path)
{
    ShapeFileExtents out;
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    if (!in || ec) {
        out.error = "cannot be read";
        return out;
    }
    // Only the headers and boxes are read: a large file is never held whole.
    auto bytesAt = [&](uint64_t offset, size_t count) {
        std::string b(count, '\0');
        // A read that ran into the end leaves the stream failed, and the next seek would then do
        // nothing; clearing makes each call independent.
        in.clear();
        in.seekg(std::streamoff(offset));
        in.read(b.data(), std::streamsize(count));
        // A short read shrinks the string, so callers detect it by comparing the size with what
        // they asked for.
        b.resize(size_t(in.gcount()));
        return b;
    };
    auto fail = [&](const std::string &what, uint64_t offset) {
        out.error = what + " at offset " + std::to_string(offset);
        // The records gathered so far are dropped, so a caller never gets part of a list along
        // with an error.
        out.records.clear();
        return out;
    };
    const std::string header = bytesAt(0, kHeaderSize);
    if (header.size() < kHeaderSize) return fail("short header", header.size());
    if (bigInt(header, 0) != 9994) return fail("not a shapefile (file code)", 0);
    if (littleInt(header, 28) != 1000) return fail("unknown version", 28);
    // The stated length may not exceed what is there; a shorter statement ends the records.
    const uint64_t stated = uint64_t(bigInt(header, 24)) * 2;
    if (stated < kHeaderSize || stated > size) return fail("bad file length", 24);
    out.type = littleInt(header, 32);
    out.box = boxAt(header, 36);

    uint64_t at = kHeaderSize;
    while (at < stated) {
        // The loop condition keeps at below stated, so this subtraction cannot wrap.
        if (stated - at < kRecordHeader) return fail("truncated record header", at);
        const uint64_t content = at + kRecordHeader;
        const std::string head = bytesAt(at, kRecordHeader);
        if (head.size() < kRecordHeader) return fail("unreadable record header", at);
        ShapeRecord record;
        record.number = int(bigInt(head, 0));
        const uint64_t length = uint64_t(bigInt(head, 4)) * 2;
        // The shape type alone needs 4 bytes. With a record at 100 and stated 128, content is 108
        // and the length may be at most 20, which just fits a point.
        if (length < 4 || length > stated - content) return fail("bad record length", at + 4);
        const std::string b = bytesAt(content, size_t(std::min<uint64_t>(length, kBoxContent)));
        if (b.size() < std::min<uint64_t>(length, kBoxContent)) return fail("unreadable record", content);
        record.type = littleInt(b, 0);
        if (isPoint(record.type)) {
            // 4 bytes of type and two doubles make 20; a shorter record would have the next two
            // reads run past b.
            if (length < 20) return fail("short point record", content);
            const double x = littleDouble(b, 4), y = littleDouble(b, 12);
            record.box = ShapeBox{x, y, x, y};
        } else if (hasBox(record.type)) {
            if (length < kBoxContent) return fail("short record box", content);
            record.box = boxAt(b, 4);
        } else if (record.type != 0) {
            return fail("unknown shape type " + std::to_string(record.type), content);
        }
        // A null shape has no box and passes; infinities are refused like NaN.
        if (record.box && !finite(*record.box)) return fail("box is not a number", content + 4);
        out.records.push_back(record);
        // This skips the points that were not read. As length is at least 4, each round advances
        // by 12 bytes or more and the loop must end.
        at = content + length;
    }
    return out;
}

} // namespace database
