// SDF export and import over DbfTable, streamed in large blocks so tables of any size
// pass through a small buffer.
#include "xbase/sdf.h"

#include <cstring>
#include <string_view>

#include "xbase/dbf_field.h"
#include "xbase/error.h"

namespace xbase
{

namespace
{

// Turns table records into fixed-width text lines and back. On export copyToSdf walks the records,
// sdfLine builds each line, and SdfWriter gathers the lines until kChunk bytes are reached; its
// close writes the rest. On import appendFromSdf reads blocks of kChunk bytes, cuts them into
// lines and appends a record for each. Both directions ask takesColumns which fields occupy text.
constexpr size_t kChunk = 64 * 1024;

// Export and import must agree on this answer, or every later column would shift. A B field of
// width 10 is left out too, unless the table's version is 0x30, 0x31 or 0x32.
bool takesColumns(const FieldInfo &f, const DbfTable &t)
{
    if (f.type == 'M' || f.type == 'G' || f.type == 'P') return false;
    return !(f.type == 'B' && f.width == 10 && t.version() != 0x30 && t.version() != 0x31 &&
             t.version() != 0x32);
}

void appendNumber(std::string &line, double v, int width, int decimals)
{
    const size_t at = line.size();
    line.resize(at + width);
    // Formats in place in the space just added. A value that does not fit becomes asterisks over
    // the full width, so the columns after it keep their positions.
    if (!dbf::formatNumber(v, width, decimals, line.data() + at)) std::memset(line.data() + at, '*', width);
}

} // namespace

std::string sdfLine(const DbfTable &t)
{
    std::string line;
    line.reserve(t.recordLength());
    for (int i = 0; i < t.fieldCount(); ++i) {
        const FieldInfo &f = t.field(i);
        if (!takesColumns(f, t)) continue;
        const std::string_view raw = t.raw(i);
        switch (f.type) {
        case 'N':
        case 'F':
            appendNumber(line, t.number(i), f.width, f.decimals);
            break;
        case 'I':
            // The width is that of the text, not of the stored field: the lowest 32-bit integer,
            // -2147483648, takes exactly 11 characters.
            appendNumber(line, t.number(i), 11, 0);
            break;
        case 'Y':
            appendNumber(line, t.number(i), 20, 4);
            break;
        case 'B':
            appendNumber(line, t.number(i), 20, f.decimals);
            break;
        case 'D':
        // A T field gives its date only, in the same eight columns as a D field.
        case 'T': {
            char d[8];
            dbf::formatDate(t.get(i).dateValue(), d);
            line.append(d, 8);
            break;
        }
        case 'L':
            line += dbf::parseLogical(raw[0]) ? 'T' : 'F';
            break;
        default:
            line.append(raw);
            break;
        }
    }
    return line;
}

SdfWriter::SdfWriter(const std::string &path) : file_(FileSystem::current().open(path, OpenMode::Create)) {}

// Lines still in the buffer reach the file here if close() was not called. Errors are swallowed
// because an exception leaving a destructor would end the program.
SdfWriter::~SdfWriter()
{
    try {
        close();
    } catch (...) {
        // Reported only through close().
    }
}

void SdfWriter::write(const DbfTable &table)
{
    buf_ += sdfLine(table);
    buf_ += "\r\n";
    if (buf_.size() >= kChunk) drain();
}

void SdfWriter::drain()
{
    if (!file_ || buf_.empty()) return;
    file_->writeAt(buf_.data(), buf_.size(), offset_);
    // Moves on only after the write succeeded. If writeAt throws, buffer and offset are unchanged,
    // and the next drain writes the same bytes to the same place.
    offset_ += buf_.size();
    buf_.clear();
}

void SdfWriter::close()
{
    if (!file_) return;
    drain();
    // With file_ empty a second close(), such as the destructor's, does nothing. When drain
    // throws, this is not reached and the file stays open for another try.
    file_.reset();
}

uint64_t copyToSdf(DbfTable &table, const std::string &path,
                   const std::function<bool(const DbfTable &)> &include)
{
    SdfWriter out(path);
    uint64_t n = 0;
    for (table.go(1); !table.phantom(); table.go(table.recNo() + 1)) {
        // A given include replaces the deleted test altogether, so it also decides about deleted
        // records.
        if (include ? !include(table) : table.deleted()) continue;
        out.write(table);
        ++n;
    }
    // Closed explicitly so that a failed last write throws instead of being lost in the
    // destructor.
    out.close();
    return n;
}

uint64_t appendFromSdf(DbfTable &table, const std::string &path)
{
    auto in = FileSystem::current().open(path, OpenMode::ReadOnly);
    uint64_t count = 0;
    // A number too wide for its field stops the import before its line is appended, so
    // no blank record is left behind and the message names the line.
    auto checkNumbers = [&](std::string_view line) {
        size_t pos = 0;
        char buf[256];
        for (int i = 0; i < table.fieldCount(); ++i) {
            const FieldInfo &f = table.field(i);
            if (!takesColumns(f, table)) continue;
            // substr throws when pos is past the end, hence the test. It shortens a field cut off
            // by the line end: in a 12-byte line, pos 10 and width 5 give 2 bytes.
            std::string_view text = pos < line.size() ? line.substr(pos, f.width) : std::string_view();
            pos += f.width;
            if ((f.type == 'N' || f.type == 'F') && f.width < int(sizeof buf) &&
                !dbf::formatNumber(dbf::parseNumber(text.data(), text.size()), f.width, f.decimals, buf))
                throw Error(ErrorKind::Argument,
                            "line " + std::to_string(count + 1) + ": value \"" + std::string(text) +
                                "\" too wide for field " + f.name,
                            path);
        }
    };
    // Steps through the columns exactly as checkNumbers does; the two loops must stay alike for
    // the check to cover the text stored here.
    auto store = [&](std::string_view line) {
        checkNumbers(line);
        table.appendBlank();
        size_t pos = 0;
        for (int i = 0; i < table.fieldCount(); ++i) {
            const FieldInfo &f = table.field(i);
            if (!takesColumns(f, table)) continue;
            std::string_view text = pos < line.size() ? line.substr(pos, f.width) : std::string_view();
            pos += f.width;
            switch (f.type) {
            case 'C':
                table.putRaw(i, text);
                break;
            case 'N':
            case 'F':
                table.put(i, Value::number(dbf::parseNumber(text.data(), text.size())));
                break;
            case 'D': {
                // parseDate gets a pointer without a length, so text under eight bytes is padded
                // with blanks.
                const std::string padded =
                    std::string(text) + std::string(8 - std::min<size_t>(8, text.size()), ' ');
                table.put(i, Value::date(dbf::parseDate(padded.data())));
                break;
            }
            case 'L':
                table.put(i, Value::logical(!text.empty() && dbf::parseLogical(text[0])));
                break;
            default:
                break;
            }
        }
        ++count;
    };
    // Holds the part of a line that continues in the next block.
    std::string pending;
    std::string chunk(kChunk, '\0');
    uint64_t off = 0;
    bool end = false;
    while (!end) {
        const size_t n = in->readAt(chunk.data(), chunk.size(), off);
        if (n == 0) break;
        off += n;
        std::string_view data(chunk.data(), n);
        if (auto eof = data.find('\x1A'); eof != std::string_view::npos) {
            data = data.substr(0, eof);
            end = true;
        }
        size_t start = 0;
        for (size_t nl; (nl = data.find('\n', start)) != std::string_view::npos; start = nl + 1) {
            pending.append(data.substr(start, nl - start));
            // Removed after joining, so a CR that ends one block is still dropped when its LF
            // starts the next.
            if (!pending.empty() && pending.back() == '\r') pending.pop_back();
            store(pending);
            pending.clear();
        }
        pending.append(data.substr(start));
    }
    if (!pending.empty() && pending.back() == '\r') pending.pop_back();
    // Text ending in a line end leaves nothing here and adds no record, whereas an empty line in
    // the middle was stored as a blank record.
    if (!pending.empty()) store(pending);
    // Not reached when a line is refused; the records of the lines before it are already appended
    // by then.
    table.commit();
    return count;
}

} // namespace xbase
