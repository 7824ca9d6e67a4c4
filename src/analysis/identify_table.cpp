// The result table of the identification ("associa.dbf" or "syndiat.dbf" in the database
// folder, alias "associa"): made, opened for the browse, read as a relevé's text, and
// closed, packed after deletions or erased when empty. Erasing and packing happen only
// under an exclusive open, so another user's open table is never pulled away.
#include "analysis/identify.h"

#include <cstdio>
#include <filesystem>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/popup.h"
#include "platform/paths.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace analysis
{

namespace fs = std::filesystem;

namespace
{

// Evaluate, Refresh and SyndiatName seek with Str(number, 6), so this key must keep the same width
// and padding: relevé 123 is stored and sought as three blanks followed by "123". The order also
// puts the rows of one relevé next to each other, which their loops rely on.
core::IndexDefinition resultTag()
{
    core::IndexDefinition def;
    def.tag = "releve_nr";
    def.key = "Str(releve_nr, 6, 0)";
    return def;
}

// The index goes with the table, so that a table made anew never meets the old one's keys. Errors
// end in the error code and are not reported; a file that does not exist is no error. Callers
// close the table first.
void eraseTable(const std::string &base)
{
    std::error_code ec;
    fs::remove(base + ".dbf", ec);
    fs::remove(base + ".cdx", ec);
}

// The table file, or nothing when it cannot be read as a table at all (not when another
// user merely holds it).
bool damaged(const std::string &dbf)
{
    try {
        xbase::DbfTable::open(dbf, {true, true})->close();
    } catch (const xbase::Error &e) {
        // Open erases the table on a true answer, so every other kind of error, such as a file
        // held by another user, has to give false.
        return e.kind() == xbase::ErrorKind::CorruptFile;
    }
    return false;
}

std::string oneDecimal(const std::optional<double> &v)
{
    if (!v) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", *v);
    return buf;
}

// The empty string stands for "no judgement" in Refresh, whether the field is missing, blank or
// there is no current record. The trailing blanks go because the result is compared with a trimmed
// code.
std::string newSyntax()
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    if (!hab || hab->fieldIndex("NEW_SYNTAX") < 0 || hab->eof()) return "";
    return xbase::RTrim(hab->get("NEW_SYNTAX").str());
}

} // namespace

// Program 1 stores one row per syntaxon and index, with the index number in INDEX and its figure
// in VALUE; the other layout keeps three figures and the name in one row. Open tells the two apart
// by INDEX and SYNTAXNAME, so neither name may appear in both layouts.
void IDENTIFY::CreateAssDbf()
{
    xbase::DbStruct fields{{"RELEVE_NR", 'N', 6, 0}, {"SYNTAXON", 'C', 7, 0}};
    if (nProg == 1) {
        fields.push_back({"INDEX", 'N', 1, 0});
        fields.push_back({"VALUE", 'N', 5, 1});
    } else {
        fields.push_back({"INDEX_1", 'N', 4, 0});
        fields.push_back({"INDEX_2", 'N', 4, 0});
        fields.push_back({"INDEX_3", 'N', 4, 0});
        fields.push_back({"SYNTAXNAME", 'C', 48, 0});
    }
    xbase::DbfTable::create(cAssFile + ".dbf", fields);
}

// The access rights are asked only when exactly one database is selected; otherwise the table is
// opened for writing. Without keepEmpty, a table with no records is closed again and reported as
// not open.
bool IDENTIFY::BOpen(bool keepEmpty)
{
    const core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    bool readOnly = false;
    if (global && access && global->aDbfSels.size() == 1)
        readOnly = !access->AllowEdit(global->aDbfSels.front().get());
    const std::string dbf = cAssFile + ".dbf";
    lIsOpen = core::OPENDBASE(dbf, "associa", true, true, readOnly, {resultTag()});
    if (lIsOpen && !keepEmpty && core::workspace().area("associa").recCount() == 0) {
        core::workspace().close("associa");
        lIsOpen = false;
    }
    return lIsOpen;
}

// An empty folder keeps the path of an earlier call. A table that does not exist is not created
// here: the method returns false. Only an existing table with the wrong layout or a corrupt file
// is replaced.
bool IDENTIFY::Open(bool keepEmpty, const std::string &folder)
{
    core::workspace().close("associa");
    lIsOpen = false;
    if (!folder.empty()) cAssFile = platform::resolveFile(folder, nProg == 1 ? "associa" : "syndiat");
    if (cAssFile.empty()) return false;
    const std::string dbf = cAssFile + ".dbf";
    std::error_code ec;
    // A file of zero bytes has not even a table header, so it is removed and then treated as a
    // missing table.
    if (fs::exists(dbf, ec) && fs::file_size(dbf, ec) == 0) eraseTable(cAssFile);
    const char *own = nProg == 1 ? "INDEX" : "SYNTAXNAME";
    if (BOpen(keepEmpty)) {
        if (core::workspace().area("associa").fieldIndex(own) >= 0) return true;
        // The area must be released before the files under it are erased below.
        core::workspace().close("associa");
        lIsOpen = false;
    } else if (!fs::exists(dbf, ec) || !damaged(dbf)) {
        return false;
    }
    // The other program's table, or one that cannot be read: made anew.
    eraseTable(cAssFile);
    CreateAssDbf();
    // The new table has no rows, so this can succeed only with keepEmpty.
    return BOpen(keepEmpty);
}

void IDENTIFY::Close()
{
    xbase::Workspace &ws = core::workspace();
    if (!lIsOpen || !ws.find("associa")) {
        lIsOpen = false;
        return;
    }
    // The count is taken while the area is still open, because it decides below between erasing,
    // packing and leaving the table alone.
    const bool empty = ws.area("associa").recCount() == 0;
    ws.close("associa");
    lIsOpen = false;
    if (!empty && nDeleted == 0) return;
    // When the exclusive open fails, nDeleted keeps its count, so a later Close after a new Open
    // tries the packing again.
    const std::string dbf = cAssFile + ".dbf";
    // Packing and erasing need the table to ourselves; while another holds it, it stays.
    if (!core::OPENDBASE(dbf, "associa_pack", true, false, false, {resultTag()})) return;
    xbase::WorkArea &area = ws.area("associa_pack");
    if (empty) {
        ws.close("associa_pack");
        eraseTable(cAssFile);
        return;
    }
    area.pack();
    ws.close("associa_pack");
    nDeleted = 0;
}

// Rows of one syntaxon are folded into one entry: with rows (index 1, 12.5) and (index 3, 4.0),
// index[0] and index[2] are filled and index[1] stays unset. The search moves the record pointer
// of "associa".
std::vector<IDENTIFY::Evaluated> IDENTIFY::Evaluate()
{
    std::vector<Evaluated> out;
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find("hab");
    xbase::WorkArea *results = ws.find("associa");
    if (!hab || !results || hab->eof()) return out;
    const long releve = long(hab->get("RELEVE_NR").num());
    if (!results->seek(xbase::Value::character(xbase::Str(double(releve), 6)))) return out;
    for (; !results->eof() && long(results->get("RELEVE_NR").num()) == releve; results->skip(1)) {
        const std::string code = results->get("SYNTAXON").str();
        // Only the last entry is compared, so the rows of a syntaxon must follow each other;
        // otherwise it would appear twice.
        if (out.empty() || out.back().code != code) {
            out.push_back({code, {}, ""});
            out.back().description = core::AGETSTRING(5, code);
        }
        const int index = int(results->get("INDEX").num());
        // INDEX counts from 1 and the array from 0. A row with another number adds no figure,
        // though its syntaxon is still listed.
        if (index >= 1 && index <= 4) out.back().index[index - 1] = results->get("VALUE").num();
    }
    return out;
}

std::string IDENTIFY::Refresh(bool indent)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find("hab");
    xbase::WorkArea *results = ws.find("associa");
    if (!lIsOpen || !hab || !results || hab->eof()) return "";
    const std::string lead = indent ? "   " : "";
    const std::string judged = newSyntax();
    std::string text;
    if (nProg == 1) {
        const auto rows = Evaluate();
        if (rows.empty()) return "";
        text += lead + "Syntaxon  Index  Norm.Lh. Incompl. Weirdn.\r\n";
        text += lead + std::string(42, '-') + "\r\n";
        for (const auto &r : rows) {
            // The mark for the syntaxon the researcher chose is three characters wide, just like
            // the indent it replaces.
            text += !judged.empty() && judged == xbase::RTrim(r.code) ? " * " : lead;
            text += xbase::PadR(r.code, 7) + xbase::PadL(oneDecimal(r.index[0]), 7) + " " +
                    xbase::PadL(oneDecimal(r.index[1]), 8) + xbase::PadL(oneDecimal(r.index[2]), 8) +
                    xbase::PadL(oneDecimal(r.index[3]), 8) + "    " + r.description + "\r\n";
        }
        if (!judged.empty())
            text += "\r\nOordeel onderzoeker: " + judged + " - " + core::AGETSTRING(5, judged) + "\r\n";
        return text;
    }
    const long releve = long(hab->get("RELEVE_NR").num());
    if (!results->seek(xbase::Value::character(xbase::Str(double(releve), 6)))) return "";
    text += lead + "Gemeenschap  Diagn.  Verzadig.  Sim.\r\n";
    text += lead + std::string(36, '-') + "\r\n";
    // The figures are cut to whole numbers and padded on the right, so they stand left-aligned in
    // their columns.
    const auto whole = [&](const char *field, int width) {
        return xbase::PadR(std::to_string(long(results->get(field).num())), width);
    };
    for (; !results->eof() && long(results->get("RELEVE_NR").num()) == releve; results->skip(1))
        text += lead + xbase::PadR(results->get("SYNTAXON").str(), 13) + whole("INDEX_1", 10) +
                whole("INDEX_2", 9) + whole("INDEX_3", 8) + xbase::RTrim(results->get("SYNTAXNAME").str()) +
                "\r\n";
    if (!judged.empty())
        text += "\r\n\r\nOordeel onderzoeker: " + judged + "  " + core::AGETSTRING(5, judged) + "\r\n";
    return text;
}

} // namespace analysis

namespace analysis
{

// Gives the name for the nn-th result row of the current relevé, counted from 1. The cell text
// must equal that row's code plus one blank, which guards against a displayed line that is not a
// result row.
std::string IDENTIFY::SyndiatName(int nn, const std::string &cell)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find("hab");
    xbase::WorkArea *results = ws.find("associa");
    if (nProg != 2 || !lIsOpen || !hab || !results || hab->eof() || nn < 1) return "";
    const long releve = long(hab->get("RELEVE_NR").num());
    if (!results->seek(xbase::Value::character(xbase::Str(double(releve), 6)))) return "";
    results->skip(nn - 1);
    // A number beyond the relevé's rows lands on another relevé or at the end: with two rows, nn =
    // 3 skips two and finds no match.
    if (results->eof() || long(results->get("RELEVE_NR").num()) != releve) return "";
    if (results->get("SYNTAXON").str() + " " != cell) return "";
    return xbase::RTrim(results->get("SYNTAXNAME").str());
}

} // namespace analysis
