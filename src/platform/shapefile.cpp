// Shapefiles through shapelib; what this layer adds is listed in shapefile.h.
#include "platform/shapefile.h"

#include <fcntl.h>
#include <shapefil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "xbase/runtime.h"

namespace platform
{

namespace
{

// shapelib reports through a hook without a context: the last message of this thread.
thread_local std::string lastShapelibError;

void keepError(const char *message)
{
    // A null message becomes an empty text, which report() and readShapeBoxes() take as "shapelib
    // gave no reason".
    lastShapelibError = message ? message : "";
}

SAHooks hooks()
{
    // Starts from shapelib's own hooks and swaps the error one alone; readShapeBoxes() uses this
    // set as it is, the writers build on it.
    SAHooks h;
    SASetupDefaultHooks(&h);
    h.Error = keepError;
    return h;
}

// The files the writers make. shapelib seeks before every record it writes, which empties a
// stdio buffer each time; these files keep writes that follow one another in one buffer, so
// a million records cost a few hundred writes instead of two million.
thread_local bool writeFailed = false;

// `pos` is where the next read or write takes place; `pending` holds bytes not yet written, which
// belong at file offset `pendingAt`. All transfers name their offset (pread, pwrite), so the
// kernel's own file position plays no part. `failed` stays set once set, and later flushes then
// drop their bytes.
struct BufferedFile {
    int fd = -1;
    uint64_t pos = 0;
    uint64_t pendingAt = 0;
    std::string pending;
    bool failed = false;

    bool flush()
    {
        size_t done = 0;
        while (!failed && done < pending.size()) {
            // pwrite may take fewer bytes than offered: after 600000 of 1048576 the next turn
            // offers the remaining 448576 at pendingAt + 600000. A return of 0 counts as failure
            // too, or the loop might not end.
            const ssize_t n =
                ::pwrite(fd, pending.data() + done, pending.size() - done, off_t(pendingAt + done));
            if (n <= 0)
                failed = true;
            else
                done += size_t(n);
        }
        pending.clear();
        // shapelib's closing calls return nothing, so the failure reaches the writers' close()
        // through this thread-wide flag.
        if (failed) writeFailed = true;
        return !failed;
    }
};

// Tested after a write has been added, so the buffer can grow past this by the size of that last
// write.
constexpr size_t kWriteBuffer = 1 << 20;

BufferedFile *fileOf(SAFile f)
{
    // Valid only for handles made by bufferedOpen; these file hooks therefore have to be installed
    // together.
    return reinterpret_cast<BufferedFile *>(f);
}

// Turns an fopen mode into open flags: "wb+" gives create, truncate and read-write, "rb"
// read-only. The handle returned is owned by shapelib until bufferedClose deletes it.
SAFile bufferedOpen(const char *name, const char *access)
{
    const std::string_view a(access);
    const bool plus = a.find('+') != std::string_view::npos;
    int flags = O_CLOEXEC;
    if (a.find('w') != std::string_view::npos)
        flags |= O_CREAT | O_TRUNC | (plus ? O_RDWR : O_WRONLY);
    else
        flags |= plus ? O_RDWR : O_RDONLY;
    const int fd = ::open(name, flags, 0666);
    if (fd < 0) return nullptr;
    auto *f = new BufferedFile;
    f->fd = fd;
    return reinterpret_cast<SAFile>(f);
}

SAOffset bufferedWrite(void *p, SAOffset size, SAOffset n, SAFile file)
{
    BufferedFile *f = fileOf(file);
    const size_t bytes = size_t(size * n);
    // A write inside or right after the buffer goes into it: the table's end mark, written
    // after each record, is overwritten by the next one.
    if (!f->pending.empty() && (f->pos < f->pendingAt || f->pos > f->pendingAt + f->pending.size()))
        f->flush();
    // An empty buffer may start anywhere. Otherwise `pos` lies inside or at the end of it here, so
    // no gap can arise: with 50 bytes pending from 100 and `pos` 140, a write of 20 goes in at 40,
    // overwrites ten bytes and extends the buffer to 60.
    if (f->pending.empty()) f->pendingAt = f->pos;
    const size_t at = size_t(f->pos - f->pendingAt);
    if (f->pending.size() < at + bytes) f->pending.resize(at + bytes);
    std::memcpy(f->pending.data() + at, p, bytes);
    f->pos += bytes;
    if (f->pending.size() >= kWriteBuffer) f->flush();
    // Counts items as fwrite does. Bytes still in the buffer count as written, so a full disk may
    // show only at a later write or at close.
    return f->failed ? 0 : n;
}

SAOffset bufferedRead(void *p, SAOffset size, SAOffset n, SAFile file)
{
    BufferedFile *f = fileOf(file);
    // pread sees only what is in the file, so pending bytes go out first. The size test also
    // guards the division below.
    if (!f->flush() || size == 0) return 0;
    const ssize_t got = ::pread(f->fd, p, size_t(size * n), off_t(f->pos));
    if (got <= 0) return 0;
    f->pos += uint64_t(got);
    // Only whole items count, as with fread: 10 bytes read in items of 4 give 2, though `pos`
    // moves by all 10.
    return SAOffset(got) / size;
}

SAOffset bufferedSeek(SAFile file, SAOffset offset, int whence)
{
    BufferedFile *f = fileOf(file);
    if (whence == SEEK_SET) {
        // The buffer is left alone here; bufferedWrite decides whether the new position still fits
        // it.
        f->pos = offset;
    } else if (whence == SEEK_CUR) {
        // SAOffset is unsigned, so a step back arrives as a huge number; the cast makes it
        // negative again, and -4 from 100 gives 96.
        f->pos += int64_t(offset);
    } else {
        // fstat does not know the pending bytes: with 100 bytes on disk and 50 pending behind
        // them, the end would come out as 100 instead of 150.
        if (!f->flush()) return SAOffset(-1);
        struct stat st;
        if (::fstat(f->fd, &st) != 0) return SAOffset(-1);
        f->pos = uint64_t(st.st_size) + int64_t(offset);
    }
    return 0;
}

SAOffset bufferedTell(SAFile file)
{
    return SAOffset(fileOf(file)->pos);
}

int bufferedFlush(SAFile file)
{
    return fileOf(file)->flush() ? 0 : EOF;
}

int bufferedClose(SAFile file)
{
    BufferedFile *f = fileOf(file);
    bool ok = f->flush();
    // The close stands before `ok` in the condition so that the descriptor is released even when
    // the flush failed.
    ok = ::close(f->fd) == 0 && ok;
    if (!ok) writeFailed = true;
    delete f;
    return ok ? 0 : EOF;
}

SAHooks writeHooks()
{
    SAHooks h = hooks();
    h.FOpen = bufferedOpen;
    h.FRead = bufferedRead;
    h.FWrite = bufferedWrite;
    h.FSeek = bufferedSeek;
    h.FTell = bufferedTell;
    h.FFlush = bufferedFlush;
    h.FClose = bufferedClose;
    return h;
}

void report(std::string *error, const std::string &what)
{
    // Callers clear lastShapelibError before they start, otherwise a message from an earlier file
    // would be appended here.
    if (!error) return;
    *error = what;
    if (!lastShapelibError.empty()) *error += " (" + lastShapelibError + ")";
}

bool finite(const ShapeBox &b)
{
    return std::isfinite(b.xmin) && std::isfinite(b.ymin) && std::isfinite(b.xmax) && std::isfinite(b.ymax);
}

uint32_t bigInt(const unsigned char *b)
{
    // Most significant byte first: 00 00 27 0A gives 9994. The casts come before the shifts to
    // keep the top byte out of a signed int's sign bit.
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

uint32_t littleInt(const unsigned char *b)
{
    // Least significant byte first: E8 03 00 00 gives 1000.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

} // namespace

// A null `shp` means closed, and the methods test for it; `type` lets point() and polygon() refuse
// records of the other kind.
struct ShapeWriter::Handle {
    SAHooks hooks;
    SHPHandle shp = nullptr;
    ShapeType type = ShapeType::Point;
};

ShapeWriter::ShapeWriter(std::unique_ptr<Handle> h) : h_(std::move(h)) {}

ShapeWriter::~ShapeWriter()
{
    // The result is lost here, so a caller who must know whether everything reached the disk calls
    // close() itself.
    if (h_ && h_->shp) close();
}

std::unique_ptr<ShapeWriter> ShapeWriter::create(const std::string &base, ShapeType type, std::string *error)
{
    auto h = std::make_unique<Handle>();
    h->hooks = writeHooks();
    h->type = type;
    lastShapelibError.clear();
    // A failure left by an earlier file on this thread must not make this writer's close() return
    // false.
    writeFailed = false;
    h->shp = SHPCreateLL((base + ".shp").c_str(), int(type), &h->hooks);
    if (!h->shp) {
        report(error, "Unable to create " + base + ".shp");
        return nullptr;
    }
    return std::unique_ptr<ShapeWriter>(new ShapeWriter(std::move(h)));
}

bool ShapeWriter::point(double x, double y)
{
    if (!h_->shp || h_->type != ShapeType::Point) return false;
    SHPObject *o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
    // Record number -1 tells shapelib to append; it returns the new record's index, or -1 on
    // failure.
    const int at = o ? SHPWriteObject(h_->shp, -1, o) : -1;
    SHPDestroyObject(o);
    return at >= 0;
}

bool ShapeWriter::polygon(const std::vector<ShapePoint> &ring)
{
    // An empty ring is refused. No closing point is added either: a caller who wants the ring
    // closed repeats the first point at its end.
    if (!h_->shp || h_->type != ShapeType::Polygon || ring.empty()) return false;
    std::vector<double> xs, ys;
    xs.reserve(ring.size());
    ys.reserve(ring.size());
    for (const ShapePoint &p : ring) {
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
    const int start = 0;
    // The ring keeps the caller's order: shapelib only reorders when asked to rewind.
    SHPObject *o = SHPCreateObject(SHPT_POLYGON, -1, 1, &start, nullptr, int(ring.size()), xs.data(),
                                   ys.data(), nullptr, nullptr);
    const int at = o ? SHPWriteObject(h_->shp, -1, o) : -1;
    SHPDestroyObject(o);
    return at >= 0;
}

int ShapeWriter::count() const
{
    return h_->shp ? h_->shp->nRecords : 0;
}

bool ShapeWriter::close()
{
    if (!h_->shp) return false;
    // Must come before SHPWriteHeader, which writes these bounds into the headers.
    if (h_->shp->nRecords == 0) {
        h_->shp->adBoundsMin[0] = kEmptyShapeBox.xmin;
        h_->shp->adBoundsMin[1] = kEmptyShapeBox.ymin;
        h_->shp->adBoundsMax[0] = kEmptyShapeBox.xmax;
        h_->shp->adBoundsMax[1] = kEmptyShapeBox.ymax;
    }
    SHPWriteHeader(h_->shp);
    // SHPWriteHeader has rewritten the headers; closing must not write them once more.
    h_->shp->bUpdated = 0;
    SHPClose(h_->shp);
    h_->shp = nullptr;
    // Read only after SHPClose, because the last buffered bytes go out in bufferedClose.
    return !writeFailed;
}

struct AttributeWriter::Handle {
    SAHooks hooks;
    DBFHandle dbf = nullptr;
};

AttributeWriter::AttributeWriter(std::unique_ptr<Handle> h, std::vector<AttributeField> fields)
    : h_(std::move(h)), fields_(std::move(fields))
{
}

AttributeWriter::~AttributeWriter()
{
    if (h_ && h_->dbf) close();
}

std::unique_ptr<AttributeWriter> AttributeWriter::create(const std::string &path,
                                                         const std::vector<AttributeField> &fields,
                                                         std::string *error)
{
    auto h = std::make_unique<Handle>();
    h->hooks = writeHooks();
    lastShapelibError.clear();
    // Checked before the file is created, so a refusal leaves nothing on disk.
    if (fields.empty()) {
        report(error, "No attribute fields for " + path);
        return nullptr;
    }
    // Code page 0x57: the text is ANSI (Windows-1252).
    h->dbf = DBFCreateLL(path.c_str(), "LDID/87", &h->hooks);
    if (!h->dbf) {
        report(error, "Unable to create " + path);
        return nullptr;
    }
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_year already counts from 1900, as the table's date does, while tm_mon counts from 0:
    // March 2024 passes 124 and 3.
    DBFSetLastModifiedDate(h->dbf, tm.tm_year, tm.tm_mon + 1, tm.tm_mday);
    for (const AttributeField &f : fields) {
        // A name that is too long is refused rather than cut, since two cut names could become the
        // same.
        if (f.name.empty() || f.name.size() > XBASE_FLDNAME_LEN_WRITE ||
            DBFAddNativeFieldType(h->dbf, xbase::Upper(f.name).c_str(), f.type, f.width, f.decimals) < 0) {
            // Reported before the clean-up, while the message still belongs to the field that
            // failed; the half-made table is then closed and removed.
            report(error, "Unable to add the field " + f.name + " to " + path);
            DBFClose(h->dbf);
            std::remove(path.c_str());
            return nullptr;
        }
    }
    return std::unique_ptr<AttributeWriter>(new AttributeWriter(std::move(h), fields));
}

bool AttributeWriter::append()
{
    if (!h_->dbf) return false;
    // A direct write of nothing makes the new row, blank in every column.
    char blank[] = "";
    return DBFWriteAttributeDirectly(h_->dbf, DBFGetRecordCount(h_->dbf), 0, blank) != 0;
}

bool AttributeWriter::text(int field, std::string_view bytes)
{
    if (!h_->dbf || field < 0 || field >= int(fields_.size())) return false;
    // The cut to the width comes first, then the one at a NUL: "ab", NUL, "cdef" in a column of 5
    // becomes "ab".
    std::string value(bytes.substr(0, size_t(fields_[size_t(field)].width)));
    // A NUL would end the value early in shapelib: the column keeps what precedes it.
    value.resize(std::strlen(value.c_str()));
    // The last row is count - 1, so append() must have made a row first.
    return DBFWriteAttributeDirectly(h_->dbf, DBFGetRecordCount(h_->dbf) - 1, field, value.data()) != 0;
}

bool AttributeWriter::number(int field, double value)
{
    if (!h_->dbf || field < 0 || field >= int(fields_.size())) return false;
    const AttributeField &f = fields_[size_t(field)];
    std::string digits = xbase::Str(value, f.width, f.decimals);
    // Asterisks from Str mark a value too wide for the column. Returning before the write leaves
    // the column as it was, blank after append().
    if (digits.find('*') != std::string::npos || !std::isfinite(value)) return false;
    return DBFWriteAttributeDirectly(h_->dbf, DBFGetRecordCount(h_->dbf) - 1, field, digits.data()) != 0;
}

int AttributeWriter::fieldIndex(std::string_view name) const
{
    const std::string wanted = xbase::Upper(std::string(name));
    // Both sides are upper-cased, as create() does with the names it writes; of two equal names
    // the first is found.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (xbase::Upper(fields_[i].name) == wanted) return int(i);
    return -1;
}

int AttributeWriter::rows() const
{
    return h_->dbf ? DBFGetRecordCount(h_->dbf) : 0;
}

bool AttributeWriter::close()
{
    if (!h_->dbf) return false;
    DBFClose(h_->dbf);
    h_->dbf = nullptr;
    return !writeFailed;
}

// Checks the header, opens the file through shapelib, then checks record by record. The first
// fault ends the reading with `error` set and no records, so a caller never gets a partial list.
ShapeBoxes readShapeBoxes(const std::string &shpPath)
{
    ShapeBoxes out;
    // shapelib takes the file code and version on trust: they are checked here first.
    unsigned char head[100];
    {
        std::ifstream in(shpPath, std::ios::binary);
        if (!in) {
            out.error = "cannot be read";
            return out;
        }
        in.read(reinterpret_cast<char *>(head), sizeof head);
        if (in.gcount() < std::streamsize(sizeof head)) {
            out.error = "short header";
            return out;
        }
    }
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(shpPath, ec);
    // shapelib goes by the index: the main file's own length statement is checked here.
    const uint64_t stated = uint64_t(bigInt(head + 24)) * 2;
    if (bigInt(head) != 9994) {
        out.error = "not a shapefile (file code)";
        return out;
    }
    if (littleInt(head + 28) != 1000) {
        out.error = "unknown version";
        return out;
    }
    // The length is stated in 16-bit words: 50 means 100 bytes, a header without records. Extra
    // bytes after the stated end are accepted, a file shorter than stated is not.
    if (ec || stated < sizeof head || stated > size) {
        out.error = "bad file length";
        return out;
    }
    SAHooks h = hooks();
    lastShapelibError.clear();
    SHPHandle shp = SHPOpenLL(shpPath.c_str(), "rb", &h);
    if (!shp) {
        out.error = lastShapelibError.empty() ? "cannot be opened with its index" : lastShapelibError;
        return out;
    }
    int count = 0;
    double min[4], max[4];
    SHPGetInfo(shp, &count, &out.type, min, max);
    // shapelib orders the bounds x, y, z, m; the last two are not kept.
    out.box = {min[0], min[1], max[0], max[1]};
    // Every failure after the opening has to leave through here, or the shapelib handle would stay
    // open.
    const auto fail = [&](const std::string &what) {
        out.error = what;
        out.records.clear();
        SHPClose(shp);
        return out;
    };
    if (!finite(out.box)) return fail("file box is not a number");
    out.records.reserve(size_t(count));
    std::ifstream in(shpPath, std::ios::binary);
    for (int i = 0; i < count; ++i) {
        const std::string record = "record " + std::to_string(i + 1);
        // The record's own header must agree with its index entry and lie within the
        // stated length; shapelib reads by the index alone.
        const uint64_t at = shp->panRecOffset[i];
        unsigned char recordHead[8];
        // The record header holds its length in words at byte 4, the index entry here is in bytes:
        // a point's 10 words must match 20, and at offset 100 the record ends at 128, which may
        // not exceed the stated length.
        in.seekg(std::streamoff(at));
        if (!in.read(reinterpret_cast<char *>(recordHead), sizeof recordHead) ||
            uint64_t(bigInt(recordHead + 4)) * 2 != shp->panRecSize[i] ||
            at + sizeof recordHead + shp->panRecSize[i] > stated)
            return fail(record + ": bad record length");
        lastShapelibError.clear();
        SHPObject *o = SHPReadObject(shp, i);
        if (!o) return fail(record + ": " + (lastShapelibError.empty() ? "unreadable" : lastShapelibError));
        ShapeRecordBox r;
        r.number = i + 1;
        r.type = o->nSHPType;
        // A null shape has no extent, so its box stays unset and the finite check below passes
        // over it.
        if (r.type != SHPT_NULL) r.box = ShapeBox{o->dfXMin, o->dfYMin, o->dfXMax, o->dfYMax};
        SHPDestroyObject(o);
        if (r.type != SHPT_NULL && r.type != out.type)
            return fail(record + ": shape type " + std::to_string(r.type) + " in a file of type " +
                        std::to_string(out.type));
        if (r.box && !finite(*r.box)) return fail(record + ": box is not a number");
        out.records.push_back(r);
    }
    SHPClose(shp);
    return out;
}

} // namespace platform
