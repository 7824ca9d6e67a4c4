// A small reader of ESRI shapefiles (.shp) that gives each record's bounding box: enough to
// know where every shape lies without reading its points.
//
// Layout (all offsets in bytes):
//   file header, 100 bytes: file code 9994 (big-endian int32 at 0), file length in 16-bit
//   words (big-endian int32 at 24), version 1000 (little-endian int32 at 28), shape type
//   (little-endian int32 at 32), the file's box Xmin Ymin Xmax Ymax (little-endian doubles
//   at 36) followed by the Z and M ranges;
//   records: an 8-byte header (record number and content length in 16-bit words, both
//   big-endian int32), then the content, which starts with the shape type (little-endian
//   int32). A point (1, 11, 21) holds X and Y at content offset 4; the multi-part and
//   multi-point kinds (3, 5, 8, 13, 15, 18, 23, 25, 28, 31) hold their box Xmin Ymin Xmax
//   Ymax at content offset 4; a null shape (0) holds nothing.
// Every length and type is checked against the file before it is used.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace database
{

struct ShapeBox {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// One record: its number and its box (nothing for a null shape).
struct ShapeRecord {
    int number = 0;
    int type = 0;
    std::optional<ShapeBox> box;
};

struct ShapeFileExtents {
    int type = 0;   // the shape type of the file
    ShapeBox box{}; // the file's own box
    std::vector<ShapeRecord> records;
    std::string error; // "" when read; else what is wrong, with the offset
};

// Reads the boxes of every record of a .shp file.
ShapeFileExtents readShapeExtents(const std::string &path);

} // namespace database
