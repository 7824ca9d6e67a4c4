// Reading a Cornell condensed species file; see cornell_format.h. The layout is the one
// the Cornell writer produces: a title line, the format line "(I5,1X,8(I5,F4.1))" with the
// couplet count in its columns 69-70 (Classic) or on a line of its own (CANOCO), data
// lines "releve index, couplets (species index, value)" ended by an index of 0, ten codes
// of eight characters per line, and ten labels of eight characters per line.
#include "import/cornell_format.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/cover.h"
#include "core/textfile.h"
#include "platform/workbook.h"
#include "xbase/runtime.h"

namespace importing
{

namespace
{

// The fraction is cut off and text without a number gives 0, so a missing width or count fails the
// check at the end of `FORMAT::parse`.
int valInt(std::string_view s)
{
    return static_cast<int>(xbase::Val(s).value);
}

// A whole text that is a number (blanks around it allowed); false for anything else.
bool strictNumber(std::string_view text, double &out)
{
    const std::string t = xbase::AllTrim(text);
    if (t.empty()) return false;
    // Counting digits on both sides of the point lets "5." and ".5" pass but refuses a lone sign
    // or point; "1E3" fails because the scan stops at the E before the end of the text.
    size_t i = 0, digits = 0;
    if (t[i] == '-' || t[i] == '+') ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
            ++i, ++digits;
    }
    if (i != t.size() || digits == 0) return false;
    out = xbase::Val(t).value;
    return true;
}

// Error 8 leaves by exception, so no caller has to test a line before using it.
std::string readLine(int nHandle)
{
    std::string line = core::FREADLINE(nHandle);
    if (core::FERROR() == 8) throw CornellError("");
    return line;
}

// A line may end before its last columns. `substr` throws when the start lies past the end, so
// such a field is given as empty instead.
std::string field(const std::string &line, size_t start, size_t width)
{
    return start >= line.size() ? std::string() : line.substr(start, width);
}

} // namespace

void FORMAT::parse(const std::string &cLine)
{
    // Assumed wrong until the last check, so every early return below reports a bad format line.
    IsWrong = true;
    const std::string line = cLine;
    IsVespan = !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]));
    size_t at = line.find('I');
    if (at == std::string::npos) return;
    size_t comma = line.find(',', at);
    if (comma == std::string::npos) return;
    WidthRel = valInt(line.substr(at + 1, comma - at - 1));
    at = comma + 1;
    // An X counts as the filler only before the parenthesis of the repeated group. In
    // "(I5,1X,8(I5,F4.1))" it gives a `WasteSpace` of 1, and adding 2 steps over "X," so that "8"
    // is read as `Couplets`; the group then gives widths 5 and 4 and one decimal.
    const size_t paren = line.find('(', at);
    const size_t x = line.find('X', at);
    if (x != std::string::npos && (paren == std::string::npos || x < paren)) {
        WasteSpace = valInt(line.substr(at, x - at));
        at = x + 2;
    }
    const size_t open = line.find('(', at);
    if (open == std::string::npos) return;
    Couplets = valInt(line.substr(at, open - at));
    at = line.find('I', open);
    if (at == std::string::npos) return;
    comma = line.find(',', at);
    if (comma == std::string::npos) return;
    WidthSpec = valInt(line.substr(at + 1, comma - at - 1));
    at = line.find('F', comma);
    if (at == std::string::npos) return;
    const size_t close = line.find(')', at);
    if (close == std::string::npos) return;
    const size_t dot = line.find('.', at);
    if (dot != std::string::npos && dot < close) {
        WidthCov = valInt(line.substr(at + 1, dot - at - 1));
        Decimals = valInt(line.substr(dot + 1, close - dot - 1));
    } else {
        WidthCov = valInt(line.substr(at + 1, close - at - 1));
    }
    IsWrong =
        WidthRel <= 0 || Couplets <= 0 || WidthSpec <= 0 || WidthCov <= 0 || WasteSpace < 0 || Decimals < 0;
}

void FORMAT::Read(int nHandle)
{
    const std::string line = xbase::Upper(xbase::AllTrim(readLine(nHandle)));
    aLines.push_back(line);
    parse(line);
    if (IsWrong) return;
    // The count can stand in columns 69-70, that is from offset 68. When it agrees with the format
    // line, no count line follows and the next line is already data.
    if (line.size() >= 69 && valInt(line.substr(68, 2)) == Couplets) return;
    if (core::FEOF(nHandle)) return;
    const std::string next = readLine(nHandle);
    double count = 0;
    // Only a line that holds nothing but the count is the count line: a data line whose
    // releve index happens to equal it stays data.
    if (strictNumber(next, count) && count == Couplets)
        aLines.push_back(xbase::AllTrim(next));
    else
        core::FREWIND(nHandle);
}

void FORMAT::Scan(int nHandle)
{
    IsWrong = true;
    if (nHandle < 0) return;
    aLines.push_back(readLine(nHandle));
    Read(nHandle);
    if (IsWrong && !core::FEOF(nHandle)) {
        // `parse` sets these two only when it finds an X or a point, so values left by the failed
        // second line would otherwise shift the columns of the third. The widths and `Couplets`
        // are set anew by any line that passes.
        WasteSpace = Decimals = 0;
        Read(nHandle);
        IsThirdLine = true;
    }
}

CornellFile readCornellFile(const std::string &cFile, bool withBlocks)
{
    const int h = core::_FOPEN(cFile);
    if (h < 0) throw CornellError("Unable to open " + xbase::Upper(cFile));
    // The destructor closes the handle on every way out, including the exceptions thrown by
    // `refuse` and `readLine`.
    struct Closer {
        int h;
        ~Closer() { core::_FCLOSE(h); }
    } closer{h};
    CornellFile out;
    out.format.Scan(h);
    const FORMAT &f = out.format;
    if (f.IsWrong) throw CornellError(xbase::Upper(cFile) + " is not a proper Cornell condensed file");
    long lineNo = static_cast<long>(f.aLines.size()) + (f.IsThirdLine ? 1 : 0);
    auto refuse = [&](long line, const std::string &what) {
        throw CornellError(xbase::Upper(cFile) + ", line " + std::to_string(line) + ": " + what);
    };
    // The set keeps the values distinct and ascending. The largest is therefore the last, and
    // `importCornell` can find a value's position by binary search.
    std::set<double> values;
    long speciesLine = 0;
    const size_t coupletWidth = size_t(f.WidthSpec) + size_t(f.WidthCov);
    while (!core::FEOF(h)) {
        const std::string line = readLine(h);
        ++lineNo;
        const std::string lead = field(line, 0, size_t(f.WidthRel));
        double index = 0;
        // The line that ends the data has been consumed at this point, so the next read gives the
        // first line of codes.
        if (xbase::AllTrim(lead).empty()) break; // an empty line reads as 0
        if (!strictNumber(lead, index) || index != std::floor(index) || index < 0)
            refuse(lineNo, "the releve index \"" + xbase::AllTrim(lead) + "\" is not a number");
        if (index == 0) break;
        // Tested while still a double, because converting a number too large for the integer type
        // is undefined.
        if (index > 999999) refuse(lineNo, "the releve index " + xbase::AllTrim(lead) + " is too large");
        CornellLine data;
        data.index = static_cast<long>(index);
        data.lineNo = lineNo;
        const size_t start = size_t(f.WidthRel) + size_t(f.WasteSpace);
        for (int i = 0; i < f.Couplets; ++i) {
            // With "(I5,1X,8(I5,F4.1))" the couplets start at offset 6 and are 9 wide: the third
            // (i = 2) has its species at offsets 24-28 and its value at 29-32.
            const size_t at = start + size_t(i) * coupletWidth;
            const std::string spec = field(line, at, size_t(f.WidthSpec));
            const std::string text =
                xbase::AllTrim(field(line, at + size_t(f.WidthSpec), size_t(f.WidthCov)));
            // A blank couplet is passed over without ending the line, so couplets after a gap are
            // still read. A value without a species index is refused below, since a blank text is
            // no number.
            if (xbase::AllTrim(spec).empty() && text.empty()) continue;
            double s = 0, v = 0;
            if (!strictNumber(spec, s) || s != std::floor(s) || s < 0 ||
                (!text.empty() && !strictNumber(text, v)))
                refuse(lineNo, "couplet " + std::to_string(i + 1) + " (\"" + xbase::AllTrim(spec) + "\", \"" +
                                   text + "\") is not a species index and a value");
            if (s > 99999) refuse(lineNo, "the species index " + xbase::AllTrim(spec) + " is too large");
            // Species 0 or a blank value means no occurrence. A written 0 is kept as a value and
            // enters the cover map.
            if (s == 0 || text.empty()) continue;
            data.couplets.push_back({static_cast<int>(s), text, v});
            values.insert(v);
            // The highest index decides how many codes are read below; its line is remembered so
            // that the message about missing codes can point at the data that needs them.
            if (static_cast<int>(s) > out.highestSpecies) {
                out.highestSpecies = static_cast<int>(s);
                speciesLine = lineNo;
            }
        }
        // An index may return on several lines. Each stays an entry of its own here, and
        // `importCornell` joins them into one relevé.
        out.highestReleve = std::max(out.highestReleve, data.index);
        out.lines.push_back(std::move(data));
    }
    out.values.assign(values.begin(), values.end());
    // A single value above 9 makes the whole file percentages; a file without values counts as
    // ordinal.
    out.lOrdinal = out.values.empty() || out.values.back() <= 9;
    // Codes and labels stay empty here, and `importCornell` writes an empty label for an index
    // beyond the labels it is given.
    if (!withBlocks) return out;

    // Reading stops at the highest index used: for 23 species and ten codes a line, the third line
    // gives three codes and its rest is dropped. The labels start on the line after that.
    while (static_cast<int>(out.codes.size()) < out.highestSpecies && !core::FEOF(h)) {
        const std::string line = readLine(h);
        ++lineNo;
        for (size_t at = 0; at < line.size() && static_cast<int>(out.codes.size()) < out.highestSpecies;
             at += 8)
            out.codes.push_back(xbase::Upper(field(line, at, 8)));
    }
    // A missing code is refused because its couplets could not be matched to a species, whereas
    // missing labels are merely filled with blanks.
    if (static_cast<int>(out.codes.size()) < out.highestSpecies)
        refuse(speciesLine, "the species index " + std::to_string(out.highestSpecies) + " lies beyond the " +
                                std::to_string(out.codes.size()) + " species codes");
    while (static_cast<long>(out.labels.size()) < out.highestReleve && !core::FEOF(h)) {
        const std::string line = readLine(h);
        // 0x1A is the DOS end-of-file mark: text before it on the line still counts, anything
        // after it is ignored.
        const size_t eof = line.find('\x1A');
        const std::string text = line.substr(0, eof);
        for (size_t at = 0; at < text.size() && static_cast<long>(out.labels.size()) < out.highestReleve;
             at += 8)
            out.labels.push_back(field(text, at, 8));
        if (eof != std::string::npos) break;
    }
    // The loop never reads more labels than the highest index, so this can only add empty ones,
    // and `index - 1` is a valid position for every data line.
    out.labels.resize(size_t(out.highestReleve));
    return out;
}

std::string initialCoverCode(double value, bool lOrdinal)
{
    // Ordinal 0.4 becomes "1" and 3.7 becomes "3". As percentages, 0.4 keeps its fraction and 12.5
    // becomes "13", since `lround` rounds halves away from zero.
    if (lOrdinal) return std::to_string(std::max(1L, static_cast<long>(std::floor(value))));
    if (value < 1) return platform::workbookNumber(value);
    return std::to_string(std::lround(value));
}

// The result runs parallel to `values`, one code for each in the same order; `importCornell`
// relies on this when it looks up a code by the value's position.
std::vector<std::string> cornellCoverCodes(const std::vector<double> &values, bool lOrdinal,
                                           core::TCOVER &target, core::TCOVER &ordinal05)
{
    std::vector<std::string> codes;
    const bool numbers = target.cScale == "98" || target.cScale == "99";
    for (const double value : values) {
        double percentage = value;
        if (lOrdinal && !numbers) {
            // Ordinal 3.7 is class 3, whose code on scale "05" is turned into its stored form and
            // then into a percentage, which the target scale translates into its own code. "98"
            // and "99" take the 3.7 itself.
            const long cls = std::max(1L, static_cast<long>(std::floor(value)));
            percentage = ordinal05.Code2Num(ordinal05.SaveCode(std::to_string(cls)));
        }
        std::string code = target.Num2Code(percentage);
        // "00" gives its stored form; the map holds codes as they are shown and typed.
        if (target.cScale == "00") code = target.RestCode(code);
        codes.push_back(code);
    }
    return codes;
}

} // namespace importing
