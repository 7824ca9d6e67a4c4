// The EVVEGETA project file.
#include <algorithm>
#include <cmath>
#include <map>

#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "export/driver/walk.h"
#include "export/fixed_layouts.h"
#include "export/species_matrix.h"
#include "species/flora.h"
#include "xbase/runtime.h"

namespace exporting
{

namespace
{

// Remarks fill items 111 to 118 in pieces of 40 characters, so at most 320 characters are written.
// The same bound decides in EXP_EVVEGETA which values are cut to 20.
constexpr int kRemarksItem = 111;
constexpr int kLastItem = 118;
constexpr size_t kRemarksPiece = 40;

// Rounds to a whole number and strips the padding of Str: 12.4 gives "12".
std::string number(double v)
{
    return xbase::AllTrim(xbase::Str(xbase::Round(v, 0).value, 10, 0));
}

// Cover in percent as a class: "X" from 95 on, else tenths rounded.
std::string coverClass(double cover)
{
    // 37 gives "4" and 94 gives "9". The test for 95 comes first because 9.5 would round to 10 and
    // take two characters.
    return cover >= 95 ? "X" : number(cover / 10);
}

// The third column of the author's row in the authors list.
std::optional<std::string> authorName(const std::string &code)
{
    const core::GLOBAL *g = core::OGLOBAL();
    if (!g || g->aHelpLst.size() < 2) return std::nullopt;
    for (const auto &row : g->aHelpLst[1])
        if (row.size() >= 3 && row[0].isString() && xbase::RTrim(row[0].str()) == xbase::RTrim(code))
            return layoutText(row[2]);
    return std::nullopt;
}

// The items of a relevé that have a value, by item number.
std::map<int, std::string> itemsOf(const ReleveView &r)
{
    // The map sorts by item number, so the file gets its items in ascending order whatever the
    // order of the calls below.
    std::map<int, std::string> items;
    const auto put = [&](int item, const std::string &value) {
        // Only the test trims; the value is stored as it was passed in.
        if (!xbase::AllTrim(value).empty()) items[item] = value;
    };
    const auto putNumber = [&](int item, double value) {
        if (value != 0) items[item] = number(value);
    };
    const auto putField = [&](int item, const char *name) {
        if (const auto v = headerField(name)) put(item, xbase::AllTrim(layoutText(*v)));
    };
    // Right-aligns a value in four characters: "12" with fill '0' becomes "0012". A field that is
    // missing or empty gives no item, so no row of bare fill characters appears.
    const auto putRight = [&](int item, const char *name, char fill) {
        if (const auto v = headerField(name); v && !xbase::Empty(*v))
            items[item] = xbase::PadL(xbase::AllTrim(layoutText(*v)), 4, fill);
    };
    if (const auto name = authorName(layoutText(r.field("AUTHOR")))) put(3, *name);
    // This item is present for every relevé, because the "x" keeps the text from being blank:
    // missing sizes give "0x0".
    put(4, number(layoutNumber(r.field("LENGTH", 'N'))) + "x" + number(layoutNumber(r.field("WIDTH", 'N'))));
    // Padding to eight keeps the substr calls in range for short dates. "19940531" becomes
    // "31-05-94".
    const std::string date = xbase::PadR(layoutText(r.field("DATE")), 8);
    if (!xbase::AllTrim(date).empty())
        put(5, date.substr(6, 2) + "-" + date.substr(4, 2) + "-" + date.substr(2, 2));
    putField(6, "v_foto_i_e");
    putRight(7, "foto_el_nr", '0');
    putField(9, "landvorm");
    putField(21, "landv_situ");
    putField(22, "hellingtyp");
    // The inclination is read as text through Val and written in tens: "37" gives 3.7 and then
    // "4".
    putNumber(23, xbase::Val(layoutText(r.field("INCLINATIO"))).value / 10);
    putField(24, "hellinglen");
    put(25, xbase::AllTrim(layoutText(r.field("EXPOSITION"))));
    putField(26, "micrmesrel");
    putField(27, "moedermate");
    putField(29, "processen");
    putField(44, "landgebrui");
    putField(45, "landbeheer");
    putField(46, "mate_v_geb");
    putField(47, "type_gebru");
    // A cover of zero leaves its item out; the others go through coverClass, not through `number`.
    for (const auto &[item, name] : std::initializer_list<std::pair<int, const char *>>{{66, "COV_TOTAL"},
                                                                                        {68, "COV_TREES"},
                                                                                        {77, "COV_SHRUBS"},
                                                                                        {89, "COV_HERBS"},
                                                                                        {104, "COV_MOSSES"},
                                                                                        {107, "COV_LITTER"}})
        if (const double cover = layoutNumber(r.field(name, 'N')); cover != 0)
            items[item] = coverClass(cover);
    putNumber(67, layoutNumber(r.field("TREE_HIGH", 'N')));
    putNumber(73, layoutNumber(r.field("TREE_LOW", 'N')));
    // Shrub heights are multiplied by ten before rounding, so 1.5 becomes 15; tree and herb
    // heights are only rounded.
    putNumber(76, layoutNumber(r.field("SHRUB_HIGH", 'N')) * 10);
    putNumber(82, layoutNumber(r.field("SHRUB_LOW", 'N')) * 10);
    putNumber(88, layoutNumber(r.field("HERB_HIGH", 'N')));
    putNumber(91, layoutNumber(r.field("HERB_LOW", 'N')));
    putRight(110, "vegtype_nr", ' ');
    const std::string remarks = r.remarks();
    // Item 113 starts at character 80. The first blank piece ends the loop, so text behind 40
    // blanks on a piece boundary is not written.
    for (int item = kRemarksItem; item <= kLastItem; ++item) {
        const size_t at = size_t(item - kRemarksItem) * kRemarksPiece;
        // The bounds test is needed because substr throws when the start lies beyond the end of
        // the text.
        const std::string piece = at < remarks.size() ? remarks.substr(at, kRemarksPiece) : std::string();
        if (xbase::AllTrim(piece).empty()) break;
        items[item] = piece;
    }
    return items;
}

// 0 tree layers (1-3), 1 shrub layers (4, 5), 2 the others.
int layerClass(int layer)
{
    // The values double as the order of the species blocks in EXP_EVVEGETA; layer 0 falls under
    // the others.
    return layer >= 1 && layer <= 3 ? 0 : layer == 4 || layer == 5 ? 1 : 2;
}

} // namespace

// Walks the selection twice: the heading lists the numbers of all relevés before the first one is
// written out, so a first scan gathers them. The checks on the species list and the count come
// before the target file is opened.
bool EXP_EVVEGETA(ExportRun &run, EvvegetaInfo &aInfo)
{
    auto *flora = dynamic_cast<species::FLORA *>(core::OFLORA());
    SpeciesLookup lookup(flora);
    if (!lookup.hasOldCodes()) {
        core::prompt().stop(
            "EVVEGETA needs the old letter codes (OLDLETCODE) of the species list, which this "
            "list does not have");
        return false;
    }
    // The count is written four characters wide below, so a selection above 9999 is refused here.
    if (!fitsColumn(selectionKeys(), 4, "releve count of EVVEGETA")) return false;
    TextOut *out = targetFile(run, aInfo.e1Folder, aInfo.e2File);
    if (!out) return false;

    run.progress.setText("Scanning data...");
    std::vector<std::string> numbers;
    double m = 0;
    std::string project = "Project?";
    SelectionWalk scan(run);
    if (!scan.run([&](ReleveView &) {
            const auto nr = headerField("opnamenr");
            numbers.push_back(nr ? xbase::PadL(xbase::AllTrim(layoutText(*nr)), 4) : "????");
            if (nr) m = std::min(m, layoutNumber(*nr));
            const auto md = headerField("project_md");
            // Overwritten at every relevé, so the last one scanned gives the project name.
            project = md ? xbase::RTrim(layoutText(*md)) : "Project?";
        }))
        return abandonRun(run);
    out->ansiLine("   0");
    out->ansiLine(xbase::Str(double(selectionKeys()), 4, 0));
    out->line(project);
    out->ansiLine("1");
    out->ansiLine(xbase::Str(m, 3, 0));
    out->ansiLine("X");
    for (const auto &n : numbers)
        out->line(n);
    out->ansiLine("zwarte zegge     zostera noltii  852");

    run.progress.setText("Writing to file...");
    const std::string dollars(11, '$');
    SelectionWalk walk(run);
    const bool complete = walk.run([&](ReleveView &r) {
        const auto nr = headerField("opnamenr");
        out->line(nr ? xbase::PadL(xbase::AllTrim(layoutText(*nr)), 4) : "");
        const auto photo = headerField("fotonummer");
        out->line(photo ? xbase::PadL(xbase::AllTrim(layoutText(*photo)), 4) : "");
        // An item takes two lines, its number and its value. Values below item 111 are cut to 20
        // characters and lose trailing blanks; remarks pieces go out as they were cut.
        for (const auto &[item, value] : itemsOf(r)) {
            out->ansiLine(xbase::Str(double(item), 4, 0));
            out->line(item < kRemarksItem ? xbase::RTrim(xbase::PadR(value, 20)) : value);
        }
        out->ansiLine("   0");
        std::vector<std::pair<int, std::string>> lines;
        for (const SpeciesRow &row : r.species()) {
            const int accepted = lookup.acceptedOf(row.species);
            // The species is looked up under its accepted number with layer 0, because the layer
            // only decides the block. A species not found gets no line.
            const auto &info = lookup.byNumberLayer(accepted, 0);
            if (!info.found) continue;
            const std::string code = xbase::Lower(xbase::PadR(info.oldLetCode, 8));
            // Code "ABCDEFGH" with cover "2a" gives "abcde fgh2A". The padding to eight keeps the
            // cover code at a fixed position.
            lines.emplace_back(layerClass(row.layer), code.substr(0, 5) + " " + code.substr(5) +
                                                          xbase::Upper(r.cover.Code2Code(row.coverCode)));
        }
        // The sort must be stable, so that species within a class keep the order in which the
        // relevé gave them.
        std::stable_sort(lines.begin(), lines.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        size_t at = 0;
        // `at` runs through the sorted lines once. One dollar line follows the tree block, two the
        // shrub block and three the last, even when a block is empty.
        for (int cls = 0; cls < 3; ++cls) {
            for (; at < lines.size() && lines[at].first == cls; ++at)
                out->line(lines[at].second);
            for (int i = 0; i <= cls; ++i)
                out->ansiLine(dollars);
        }
    });
    if (!complete) return abandonRun(run);
    return run.commitOutputs();
}

} // namespace exporting
