// The VEGTOOL writer.
#include "export/vegtool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "core/cover.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "export/driver/walk.h"
#include "export/fixed_layouts.h"
#include "export/species_matrix.h"
#include "platform/atomic_file.h"
#include "species/flora.h"
#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

namespace
{

// Holds the one installed picker in a function-local static, created on first use. It is empty
// until `setReplacementPicker` fills it, and `VERVANGSOORT` tests for that.
ReplacementPicker &picker()
{
    static ReplacementPicker installed;
    return installed;
}

// One item of the file's heading: the range of its value and its two names. The range is only
// written to the file; values are not checked against it here.
struct Descriptor {
    int min, max;
    const char *shortName, *description;
};

// The position fixes the item number, entry i being item i + 1. The first 29 must stay in step
// with `headerValues`; the last one, the species count, is written separately after them. The
// bounds pass through `I2BIN`, so they must fit 16 signed bits.
constexpr std::array<Descriptor, 30> kDescriptors = {{
    {1, 999, "PROJ", "Projektnummer"},
    {1, 300, "XKM", "X-kilometerkoordinaat"},
    {300, 650, "YKM", "Y-kilometerkoordinaat"},
    {1, 9999, "OPNNR", "Opnamenummer"},
    {0, 0, "HERH", "Herhalingsnummer"},
    {40, 99, "JAAR", "Jaar"},
    {0, 52, "WEEK", "Week"},
    {0, 999, "IPI", "InterProvinciale Inventarisatieeenheid"},
    {1, 99, "OT", "Opnametechniek"},
    {1, 9999, "ZOE", "Onderzoeker"},
    {0, 100, "TBED", "Totaalbedekking"},
    {0, 999, "LANG", "lengte opname"},
    {0, 999, "BREED", "breedte opname (dm)"},
    {0, 5, "VAARN", "Vaarweg nr."},
    {0, 5, "LROEV", "l/r Oever + gebruikt systeem"},
    {0, 5, "KM", "Kilometer"},
    {0, 5, "M", "Meter"},
    {0, 5, "DWW_1", "DWW-code (1)"},
    {0, 99, "DWW_2", "DWW-code (2)"},
    {0, 99, "DWW_3", "DWW-code (3)"},
    {0, 99, "DWW_4", "DWW-code (4)"},
    {0, 99, "OPPERV", "Oppervlakte"},
    {0, 99, "PWSCH", "Oorspronkelijke Plotwise opnameschaal"},
    {0, 0, "PWNR_1", "Eerste 3 cijfers PW-opnamenummer"},
    {0, 7, "PWNR_2", "Tweede 3 cijfers PW-opnamenummer"},
    {0, 30000, "WEEGW", "Weegwaarde"},
    {0, 100, "", ""},
    {0, 1000, "", ""},
    {0, 30000, "", ""},
    {0, 100, "EAS", "Aantal soorten in opname"},
}};

// One leading record plus the 30 descriptors; it is added to the relevé count in the first record.
constexpr int kHeadingRecords = 31;
// Room for 100 species at 3 bytes each.
constexpr size_t kSpeciesBytes = 300;

double val(const std::string &text)
{
    return xbase::Val(text).value;
}

// Counts characters from 1, as xBase does, and gives an empty string for a start past the end.
// `sub("19870612", 3, 2)` gives "87".
std::string sub(const std::string &text, size_t from, size_t count)
{
    return from - 1 < text.size() ? text.substr(from - 1, count) : std::string();
}

// The 29 header values of a relevé, by descriptor number - 1.
std::array<double, 29> headerValues(const ReleveView &r, long position)
{
    // Starts with zeros, so an item with no source stays 0. That holds for items 5, 7 and 27 to
    // 29, and for the optional fields below when they are absent or empty.
    std::array<double, 29> v{};
    const auto text = [&](const char *name) { return layoutText(r.field(name)); };
    const auto number = [&](const char *name) { return layoutNumber(r.field(name, 'N')); };
    v[0] = val(text("PROJECT"));
    v[1] = std::trunc(number("KM_HOK_X"));
    v[2] = std::trunc(number("KM_HOK_Y"));
    v[3] = double(position);
    v[5] = val(sub(xbase::PadR(text("DATE"), 8), 3, 2));
    if (const auto ipi = headerField("IPI")) v[7] = layoutNumber(*ipi);
    v[8] = 3;
    v[9] = val(text("AUTHOR"));
    v[10] = number("COV_TOTAL");
    v[11] = xbase::Round(number("LENGTH"), 0).value;
    v[12] = xbase::Round(number("WIDTH"), 0).value;
    if (const auto oever = headerField("OEVER_CODE"); oever && !xbase::Empty(*oever)) {
        // Padding to 14 characters makes the direct access to `c[5]` valid for short codes.
        const std::string c = xbase::PadR(layoutText(*oever), 14);
        v[13] = val(sub(c, 3, 3));
        // The sixth character gives the first digit, 1 for L in either case and 2 for anything
        // else, and the seventh is appended: "L" followed by "4" gives 14.
        v[14] = val((c[5] == 'L' || c[5] == 'l' ? "1" : "2") + sub(c, 7, 1));
        v[15] = val(sub(c, 8, 4));
        v[16] = val(sub(c, 12, 3));
    }
    if (const auto dww = headerField("DWW_CODE"); dww && !xbase::Empty(*dww)) {
        const std::string c = xbase::Upper(xbase::PadR(layoutText(*dww), 8));
        for (size_t i = 0; i < 3; ++i)
            v[17 + i] = double(xbase::Asc(c.substr(2 * i, 1)) * 100 + xbase::Asc(c.substr(2 * i + 1, 1)));
        v[20] = val(sub(c, 7, 2));
    }
    v[21] = xbase::Round(number("SURF_AREA"), 0).value;
    v[22] = val(r.coverScale);
    v[23] = val(r.key.substr(0, 3));
    // The key is split because six digits do not fit a 16-bit item: "012345" gives 12 and 345. The
    // key must have at least three characters, since `substr` throws when the start lies past the
    // end.
    v[24] = val(r.key.substr(3, 3));
    // `weegfactor` takes precedence, and `weegwaarde` is read only when the first field does not
    // exist. The factor 1000 keeps three decimals in an integer item: 1.5 becomes 1500.
    if (const auto factor = headerField("weegfactor"))
        v[25] = layoutNumber(*factor) * 1000;
    else if (const auto weight = headerField("weegwaarde"))
        v[25] = layoutNumber(*weight) * 1000;
    return v;
}

// The cover of a species row as VEGTOOL takes it; nothing above 100 %.
std::optional<double> coverOf(ReleveView &r, const std::string &code)
{
    double c = r.cover.Code2Num(code);
    // This test must precede the mapping below, whose results lie above 100 themselves.
    if (c > 100) return std::nullopt;
    // The percentage scale keeps covers below 1 % apart as 101 ... 109 (tenths of a percent).
    if (r.cover.lPerc && c < 1) c = std::max(101.0, 100 + c * 10);
    return c;
}

// Builds the file in `buffer_` and passes it on in blocks. The first record holds counts known
// only at the end, so it is written as blanks and filled in last. The run and the file are held by
// reference and must outlive the writer.
class Writer
{
  public:
    Writer(ExportRun &run, platform::AtomicFile &file) : run_(run), file_(file) {}
    bool write();

  private:
    ExportRun &run_;
    platform::AtomicFile &file_;
    std::string buffer_;
    core::ERRORS *log_ = core::OERRORS();

    // I2BIN of a value held within 16 bits; one outside them is logged and clamped.
    std::string integer(double value, const std::string &key, int item)
    {
        // The fraction is cut off without a log entry; only a value outside the range is reported.
        // For example 40000 is logged with the relevé's key and item number and written as 32767.
        const double whole = std::trunc(value);
        const double held = std::clamp(whole, -32768.0, 32767.0);
        if (held != whole && log_)
            log_->Write(key, "Value " + xbase::AllTrim(xbase::Str(whole, 12, 0)) + " of item " +
                                 std::to_string(item) + " does not fit 16 bits, written as " +
                                 xbase::AllTrim(xbase::Str(held, 6, 0)));
        return I2BIN(int(held));
    }
    void flush()
    {
        file_.write(buffer_);
        buffer_.clear();
    }
};

bool Writer::write()
{
    // Placeholder for the first record, overwritten by `writeAt` once the relevés are counted.
    buffer_ = std::string(kVegtoolRecord, ' ');
    for (size_t i = 0; i < kDescriptors.size(); ++i) {
        const Descriptor &d = kDescriptors[i];
        // Four 16-bit numbers, a name of 5 and a description of 40 characters make 53 bytes, which
        // are then padded to the record length.
        std::string record = I2BIN(0) + I2BIN(d.min) + I2BIN(d.max) + I2BIN(int(i + 1)) +
                             xbase::PadL(d.shortName, 5) + xbase::PadR(d.description, 40);
        buffer_ += xbase::PadR(record, int64_t(kVegtoolRecord));
    }
    auto *flora = dynamic_cast<species::FLORA *>(core::OFLORA());
    SpeciesLookup lookup(flora);
    // Tells whether a species may occur in several layers, which decides below whether its rows
    // are merged.
    const bool layers = lookup.layers();
    xbase::WorkArea *sel = core::workspace().find("sel");
    long written = 0;
    bool tooHigh = false;
    run_.progress.setText("Writing data to file...");
    SelectionWalk walk(run_);
    const bool complete = walk.run([&](ReleveView &r) {
        // Once a cover was too high, further calls return at once. A relevé whose scale is not
        // known is left out and does not count in `written`.
        if (tooHigh || !scaleKnown(r)) return;
        // The position is the key number in the selection when that work area is open, and
        // otherwise a running number from 1.
        const std::array<double, 29> values = headerValues(r, sel ? long(sel->keyNo()) : written + 1);
        std::vector<std::pair<int, double>> rows;
        for (const SpeciesRow &row : r.species()) {
            // The accepted species is looked up first and then replaced, which may ask the user. A
            // number still outside the allowed range afterwards is skipped on the next line.
            const int nr = VERVANGSOORT(lookup.acceptedOf(row.species));
            if (nr < 1 || nr > kVegtoolMaxSpecies) continue;
            const auto cover = coverOf(r, row.coverCode);
            if (!cover) {
                core::prompt().stop("Cover value > 100% detected");
                // One such cover ends the whole export: `lCancel` signals the run to stop, and
                // `tooHigh` makes this method return false.
                run_.lCancel = true;
                tooHigh = true;
                return;
            }
            rows.emplace_back(nr, *cover);
        }
        if (layers) {
            // `COMBINE` merges neighbours only, so rows of one species must stand together first.
            // The stable sort keeps their covers in the order read.
            std::stable_sort(rows.begin(), rows.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            rows = COMBINE(rows);
        }
        std::string species;
        // Three bytes per species: the number, low byte first, then the cover as one byte. The
        // clamp keeps the cover within that byte, and its fraction is cut off.
        for (const auto &[nr, cover] : rows)
            species += I2BIN(nr) + char(std::clamp(int(cover), 0, 255));
        // Species beyond the first 100 are dropped and the relevé is logged. After a merge the
        // rows are sorted, so those with the highest numbers go. The cut at 300 bytes falls on a
        // whole species.
        if (species.size() > kSpeciesBytes) {
            species.resize(kSpeciesBytes);
            if (log_)
                log_->Write(r.key,
                            "Opname bevat > 100 soorten, alleen eerste 100 soorten zijn weggeschreven");
        }
        for (size_t i = 0; i < values.size(); ++i)
            buffer_ += integer(values[i], r.key, int(i + 1));
        // The count is item 30, taken after the cut. Blanks fill the species block, so a relevé
        // takes 29 * 2 + 2 + 300 = 360 bytes whatever its number of species.
        buffer_ +=
            I2BIN(int(species.size() / 3)) + species + std::string(kSpeciesBytes - species.size(), ' ');
        ++written;
        // Passes the data on at 64 KB, which keeps the buffer small for a large selection.
        if (buffer_.size() >= 64 * 1024) flush();
    });
    // Leaves before the first record is filled in; the caller then does not commit the file.
    if (!complete || tooHigh) return false;
    flush();
    // The total number of records comes first, then the relevés: 10 relevés give 41 and 10. Both
    // are capped at 32767, the largest value `I2BIN` can hold. The rest of the buffer has to be
    // flushed before this step.
    file_.writeAt(0, I2BIN(int(std::min<long>(written + kHeadingRecords, 32767))) +
                         I2BIN(int(std::min<long>(written, 32767))) + I2BIN(22) + I2BIN(0) + I2BIN(0) +
                         I2BIN(1) + I2BIN(109));
    return true;
}

} // namespace

// An empty function removes the picker, after which `VERVANGSOORT` returns numbers above the
// ceiling unchanged.
void setReplacementPicker(ReplacementPicker p)
{
    picker() = std::move(p);
}

// Gives the two bytes of a signed 16-bit number, low byte first: 300 becomes 2C 01 and -1 becomes
// FF FF. Higher bits are lost, so callers must bring larger values into range first.
std::string I2BIN(int n)
{
    const auto u = uint16_t(int16_t(n));
    return std::string{char(u & 0xff), char(u >> 8)};
}

// Replaces a number through the open "cml" table, and asks the picker only if the result still
// exceeds the ceiling. Without a picker, or when it returns no choice, the high number comes back
// and `Writer::write` leaves the species out.
int VERVANGSOORT(int nSpeciesNr)
{
    int nr = nSpeciesNr;
    if (xbase::WorkArea *cml = core::workspace().find("cml"))
        if (cml->seek(xbase::Value::character(xbase::Str(nr, 5, 0))))
            nr = int(layoutNumber(cml->get("VERWIJS_NR")));
    if (nr <= kVegtoolMaxSpecies) return nr;
    auto *flora = dynamic_cast<species::FLORA *>(core::OFLORA());
    SpeciesLookup lookup(flora);
    const auto &info = lookup.byNumber(nr);
    // A number not in the species list is shown to the user as digits.
    const std::string name = info.found ? info.shortName : std::to_string(nr);
    if (!picker()) return nr;
    return picker()("Replace '" + name + "' with...", kVegtoolMaxSpecies).value_or(nr);
}

// Merges neighbouring rows of one species through `MAXCOVER`: (5, 20), (5, 30), (7, 1) become two
// rows, the first with `MAXCOVER(20, 30)`. Equal numbers that are not adjacent stay apart, so the
// input must be sorted by number.
std::vector<std::pair<int, double>> COMBINE(const std::vector<std::pair<int, double>> &aRows)
{
    std::vector<std::pair<int, double>> out;
    for (const auto &[nr, cover] : aRows) {
        if (!out.empty() && out.back().first == nr)
            out.back().second = core::MAXCOVER(out.back().second, cover);
        else
            out.emplace_back(nr, cover);
    }
    return out;
}

// Opens the replacement table next to the species list, then writes through a temporary file that
// is committed only after a complete run. Returns false after a message when the table or the file
// cannot be opened, and when the walk was stopped.
bool EXP_VEGTOOL(ExportRun &run, VegtoolInfo &aInfo)
{
    auto *flora = dynamic_cast<species::FLORA *>(core::OFLORA());
    const std::string table = (flora ? flora->cPath() : std::string()) + "cml";
    core::IndexDefinition tag;
    tag.tag = "species_nr";
    tag.key = "str(species_nr, 5)";
    // The table must be open under the alias "cml" before the writer starts, because
    // `VERVANGSOORT` finds it by that name and otherwise does no replacing.
    if (!core::OPENDBASE(table + ".dbf", "cml", true, true, true, {tag})) {
        core::prompt().stop("Unable to open " + xbase::Upper(table) + ".DBF");
        return false;
    }
    // Closes the table on each way out from here on, including an exception. It is declared after
    // the open succeeded, so a failed open closes nothing.
    struct Close {
        ~Close() { core::workspace().close("cml"); }
    } close;
    // The normalised folder is stored in the caller's `aInfo`, not just in a local copy.
    aInfo.e1Folder = core::PROPERDIR(aInfo.e1Folder);
    const std::string path = aInfo.e1Folder + xbase::RTrim(aInfo.e2File);
    try {
        platform::AtomicFile file(path);
        Writer writer(run, file);
        if (!writer.write()) return false; // the file goes with the temporary
        file.commit();
        return true;
    } catch (const xbase::Error &e) {
        // Reached for an `xbase::Error` from opening, writing or committing; other exceptions pass
        // on to the caller.
        core::prompt().alert("Unable to create " + xbase::Upper(path) + "\r\n" + e.what());
        return false;
    }
}

} // namespace exporting
