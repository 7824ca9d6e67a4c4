// A thin layer over shapelib for ESRI shapefiles: points and one-ring polygons written into
// .shp/.shx with an attribute table (.dbf) beside them, and the record boxes of a .shp read
// back. shapelib does the byte layout; this layer adds what it leaves to its callers:
// - the box of a set without shapes (shapelib would write zeros);
// - numbers in the attribute table formatted as xBase Str() does, a value that does not fit
//   its column left empty instead of cut (shapelib drops the digits that do not fit);
// - the checks shapelib skips on reading: the file code 9994, version 1000, records of the
//   file's own type (or null) and finite boxes.
// Text goes into the table as the caller hands it (ANSI, code-page byte 0x57).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

struct ShapeBox {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

struct ShapePoint {
    double x = 0, y = 0;
};

enum class ShapeType { Point = 1, Polygon = 5 };

// The box a set without shapes carries in its headers.
inline constexpr ShapeBox kEmptyShapeBox{0, 190000, 280000, 620000};

class ShapeWriter
{
  public:
    // Creates base + ".shp" and base + ".shx" (base without extension); null with the reason
    // in `error` when either cannot be made.
    static std::unique_ptr<ShapeWriter> create(const std::string &base, ShapeType type,
                                               std::string *error = nullptr);
    ~ShapeWriter();
    ShapeWriter(const ShapeWriter &) = delete;
    ShapeWriter &operator=(const ShapeWriter &) = delete;

    // One point record (point files).
    bool point(double x, double y);
    // One polygon record of one part, the ring in the order given (polygon files).
    bool polygon(const std::vector<ShapePoint> &ring);
    int count() const;
    // Writes the headers (kEmptyShapeBox when nothing was written) and closes both files.
    bool close();

  private:
    struct Handle;
    explicit ShapeWriter(std::unique_ptr<Handle> h);
    std::unique_ptr<Handle> h_;
};

struct AttributeField {
    std::string name; // at most 10 characters
    char type = 'C';  // C, N or L
    int width = 10;
    int decimals = 0;
};

class AttributeWriter
{
  public:
    // Creates the table at `path` (".dbf") with the fields; null with the reason in `error`.
    static std::unique_ptr<AttributeWriter>
    create(const std::string &path, const std::vector<AttributeField> &fields, std::string *error = nullptr);
    ~AttributeWriter();
    AttributeWriter(const AttributeWriter &) = delete;
    AttributeWriter &operator=(const AttributeWriter &) = delete;

    // Appends a blank row; the writes below fill the last row.
    bool append();
    // Text as it is, cut to the column's width.
    bool text(int field, std::string_view bytes);
    // Str(value, width, decimals); false when it does not fit: the column stays empty.
    bool number(int field, double value);
    // The column of `name` (any case), -1 when there is none.
    int fieldIndex(std::string_view name) const;
    const std::vector<AttributeField> &fields() const { return fields_; }
    int rows() const;
    bool close();

  private:
    struct Handle;
    AttributeWriter(std::unique_ptr<Handle> h, std::vector<AttributeField> fields);
    std::unique_ptr<Handle> h_;
    std::vector<AttributeField> fields_;
};

// One record of a .shp: its number (from 1), its type and its box (nothing for a null shape).
struct ShapeRecordBox {
    int number = 0;
    int type = 0;
    std::optional<ShapeBox> box;
};

struct ShapeBoxes {
    int type = 0;
    ShapeBox box{};
    std::vector<ShapeRecordBox> records;
    std::string error; // "" when read; else what is wrong
};

// The file's and every record's box of a .shp (its .shx beside it is needed).
ShapeBoxes readShapeBoxes(const std::string &shpPath);

} // namespace platform
