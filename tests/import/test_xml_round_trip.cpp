// A database written to the interchange file by the writer and read back by the reader into
// a new empty database bound to the same species list and dictionary: the four tables of
// both, as python3-dbfread reads them, compare equal but for what the format does not carry.
#include <gtest/gtest.h>

#include "core/cover.h"
#include "core/names.h"
#include "core/remarks.h"
#include "database/dbfolder.h"
#include "database/tadmin.h"
#include "export/driver/walk.h"
#include "export/xml.h"
#include "import/xml_import_env.h"
#include "support/command_output.h"
#include "support/selection_table.h"

#include <algorithm>
#include <map>

namespace
{

using namespace xml_import_test;

struct Quiet : core::Progress {
    void setTotal(long long) override {}
    void set(long long) override {}
    void setText(const std::string &) override {}
    bool cancelled() override { return false; }
};

// Every live record of a table as python3-dbfread reads it, the fields' bytes decoded from
// the dump's hex, as "FIELD=value|..."; with `asText` trimmed and sorted, else as stored in
// record order.
std::vector<std::string> dumped(const std::string &path, const std::vector<std::string> &fields,
                                bool asText = true)
{
    std::string names;
    for (const std::string &f : fields)
        names += (names.empty() ? "" : ",") + f;
    const auto r = test_support::runCommand("/usr/bin/python3 " + std::string(PLOTDESK_TEST_DIR) +
                                            "/database/releve_dump.py '" + path + "' " + names);
    EXPECT_EQ(r.status, 0) << path;
    std::vector<std::string> rows;
    for (const std::string &line : core::CDADELIMIT(r.out, "\n")) {
        if (line.empty()) continue;
        std::string row;
        for (const std::string &pair : core::CDADELIMIT(line, "|")) {
            const size_t eq = pair.find('=');
            std::string bytes;
            for (size_t i = eq + 1; i + 1 < pair.size(); i += 2)
                bytes += char(std::stoi(pair.substr(i, 2), nullptr, 16));
            row +=
                (row.empty() ? "" : "|") + pair.substr(0, eq + 1) + (asText ? xbase::AllTrim(bytes) : bytes);
        }
        rows.push_back(row);
    }
    if (asText) std::sort(rows.begin(), rows.end());
    return rows;
}

// The full remarks of each relevé of a database folder: the header's part, then its pieces
// in record order, the whole trimmed; as "RELEVE_NR=n|text".
std::map<std::string, std::string> remarksOf(const std::string &folder)
{
    std::map<std::string, std::string> texts;
    const auto add = [&](const std::string &table) {
        for (const std::string &row : dumped(folder + table, {"RELEVE_NR", "REMARKS"}, false)) {
            const size_t bar = row.find('|');
            const size_t key = std::string("RELEVE_NR=").size();
            texts["RELEVE_NR=" + xbase::AllTrim(row.substr(key, bar - key))] +=
                row.substr(bar + std::string("|REMARKS=").size());
        }
    };
    add("pwhabita.dbf");
    add("remarks.dbf");
    for (auto &[nr, text] : texts)
        text = xbase::AllTrim(text);
    return texts;
}

std::vector<std::string> fieldNames(const std::string &path)
{
    std::vector<std::string> out;
    auto t = xbase::DbfTable::open(path, {true, true});
    for (int i = 0; i < t->fieldCount(); ++i)
        out.push_back(t->field(i).name);
    return out;
}

// Remarks of 100 characters with a quote, "&" and "<": 56 in the header, the rest in pieces.
const std::string kRemarks =
    "Tom & Jerry's \"plot\" <north>, grazed by sheep; the fence on the north side is "
    "broken since May 2020";

// Remarks over two lines with runs of blanks.
const std::string kBrokenRemarks =
    "The first line of the remarks, long enough for pieces\r\n  and   a second   one.";

class XmlRoundTrip : public ::testing::Test
{
  protected:
    XmlEnv t;

    // The source database: every header field filled by its type (the observer a code of its
    // list), extra C/N/D/L header and N/C species fields, covers of an ordinary scale, of the
    // percentage scale and of the numbers scale, long remarks and the provenance table.
    core::DbfEntryPtr source()
    {
        const std::string folder = t.makeDb("source");
        xbase::DbStruct hab = database::habStruct(true);
        hab.insert(
            hab.end(),
            {{"PLOTCODE", 'C', 12, 0}, {"DEPTH", 'N', 6, 2}, {"SAMPLED", 'D', 8, 0}, {"CHECKED", 'L', 1, 0}});
        xbase::DbStruct abu = database::abuStruct(true);
        abu.insert(abu.end(), {{"HEIGHT", 'N', 5, 1}, {"STAGE", 'C', 8, 0}});
        xbase::DbfTable::create(folder + "pwhabita.dbf", hab);
        xbase::DbfTable::create(folder + "pwabund.dbf", abu);
        xbase::DbfTable::create(folder + "remarks.dbf", database::remStruct());
        auto h = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
        auto a = xbase::DbfTable::open(folder + "pwabund.dbf", {false, false});
        auto rem = xbase::DbfTable::open(folder + "remarks.dbf", {false, false});
        struct Species {
            int nr;
            const char *cover;
            int layer;
            double height;
            const char *stage;
        };
        const struct {
            long nr;
            const char *scale;
            std::vector<Species> species;
        } releves[] = {
            {1, "02", {{101, "r", 6, 12.5, "flower"}, {104, "+", 0, 3, "seed"}, {103, "x", 2, 2, "dead"}}},
            {2, "00", {{103, "35", 1, 0.5, "veg"}, {101, "5", 4, 7, ""}}},
            {3, "98", {{102, "", 0, 1, "fruit"}}},
        };
        for (const auto &r : releves) {
            h->appendBlank();
            for (int i = 0; i < h->fieldCount(); ++i) {
                const auto &f = h->field(i);
                const std::string text = f.name + " " + std::to_string(r.nr) + " & \"q\"";
                if (f.type == 'C') h->put(i, Value::character(text.substr(0, size_t(f.width))));
                if (f.type == 'N')
                    h->put(i, Value::number(r.nr * 10 + i + (f.decimals ? 0.25 : 0), f.width, f.decimals));
                if (f.type == 'D') h->put(i, Value::date(xbase::dateFromYmd(2019 + int(r.nr), 7, 8)));
                if (f.type == 'L') h->put(i, Value::logical(r.nr != 2));
            }
            h->put("RELEVE_NR", Value::number(double(r.nr), 6));
            h->put("COVERSCALE", Value::character(r.scale));
            h->put("F2", Value::character(r.nr == 2 ? "0002" : "0001"));
            if (r.nr == 3) {
                h->put("E38", Value::number(0, 5, 1));
                h->put("DEPTH", Value::number(0, 6, 2));
                h->put("F3", Value::character("   leading blanks"));
            }
            const std::string &remarks = r.nr == 2 ? kBrokenRemarks : kRemarks;
            h->put("REMARKS", Value::character(remarks.substr(0, core::kRemarksHeadWidth)));
            for (const std::string &piece : core::remarksPieces(remarks)) {
                rem->appendBlank();
                rem->put("RELEVE_NR", Value::number(double(r.nr), 6));
                rem->putRaw(1, piece);
            }
            for (const Species &s : r.species) {
                a->appendBlank();
                a->put("RELEVE_NR", Value::number(double(r.nr), 6));
                a->put("SPECIES_NR", Value::number(s.nr, 5));
                // The numbers scale keeps its number in two binary bytes.
                const std::string cover = r.scale == std::string("98") ? core::WORD2BIN(12289) : s.cover;
                a->putRaw(a->fieldIndex("COVER_CODE"), xbase::PadR(cover, 2));
                a->put("LAYER", Value::number(s.layer, 1));
                a->put("HEIGHT", Value::number(s.height, 5, 1));
                a->put("STAGE", Value::character(s.stage));
            }
        }
        h->close();
        a->close();
        rem->close();
        xbase::DbfTable::create(folder + "PwAdmin.dbf", database::adminStructure());
        auto adm = xbase::DbfTable::open(folder + "PwAdmin.dbf", {false, false});
        for (long nr : {1, 2, 3}) {
            adm->appendBlank();
            adm->put("RELEVE_NR", Value::number(double(nr), 6));
            adm->put("SOURCE_DB", Value::character("Source"));
            adm->put("GUID",
                     Value::character("{0000000" + std::to_string(nr) + "-AAAA-BBBB-CCCC-DDDDEEEEFFFF}"));
            adm->put("CREAT_USER", Value::character("anna & bo"));
            adm->put("CREAT_DATE", Value::date(xbase::dateFromYmd(2020, 3, int(nr))));
            adm->put("MOD_USER", Value::character("ben"));
            adm->put("MOD_DATE", Value::date(xbase::dateFromYmd(2021, 4, int(nr))));
            adm->put("NDFF_QUAL", Value::number(double(nr), 1));
        }
        adm->close();
        auto e = t.entry(folder, "source");
        t.g().aDbfNames.push_back(e);
        return e;
    }
};

// What the file does not carry, each named: a basic number holding 0 and a cover the scale
// lacks are the writer's omissions; the provenance's source is the exporting database's name.
TEST_F(XmlRoundTrip, ExportedDatabaseComesBackFieldByField)
{
    const auto src = source();
    ASSERT_TRUE(
        test_support::openSelection(t.access().cLocPwDir, {{1, src->name}, {2, src->name}, {3, src->name}}));
    exporting::XmlInfo info;
    info.e1Folder = t.env.root.path();
    info.e2File = "trip.xml";
    info.e5Encoding = "Windows-1252 (Latin 1)";
    Quiet quiet;
    bool cancel = false;
    exporting::ExportRun run(quiet, cancel);
    // The cumulative structures the export dialog's scan passes: the source's own.
    const auto structure = [&](const char *table) {
        return xbase::DbfTable::open(src->path + table, {true, true})->dbStruct();
    };
    ASSERT_TRUE(exporting::EXP_XML(run, info, structure("pwhabita.dbf"), structure("pwabund.dbf")));
    core::workspace().close("sel");
    database::CLOSEDATABASE();

    const auto db = t.target();
    t.import(t.env.root.path() + "trip.xml", {true});
    EXPECT_TRUE(t.logLines().empty()) << ::testing::PrintToString(t.logLines());
    database::CLOSEDATABASE();

    std::vector<std::string> differences;
    for (const char *table : {"pwhabita.dbf", "pwabund.dbf", "PwAdmin.dbf"}) {
        SCOPED_TRACE(table);
        auto fields = fieldNames(src->path + table);
        EXPECT_EQ(fieldNames(db->path + table), fields);
        std::erase(fields, "REMARKS"); // compared whole below
        const auto before = dumped(src->path + table, fields);
        const auto after = dumped(db->path + table, fields);
        ASSERT_EQ(after.size(), before.size());
        for (size_t r = 0; r < before.size(); ++r) {
            const auto was = core::CDADELIMIT(before[r], "|");
            const auto now = core::CDADELIMIT(after[r], "|");
            for (size_t f = 0; f < was.size() && f < now.size(); ++f)
                if (was[f] != now[f])
                    differences.push_back(std::string(table) + " " + was[0] + " " + was[f] + " -> " + now[f]);
        }
    }
    const auto remarksBefore = remarksOf(src->path), remarksAfter = remarksOf(db->path);
    for (const auto &[nr, text] : remarksBefore)
        if (remarksAfter.count(nr) == 0 || remarksAfter.at(nr) != text)
            differences.push_back("remarks " + nr + " " + text + " -> " +
                                  (remarksAfter.count(nr) ? remarksAfter.at(nr) : "<none>"));
    EXPECT_EQ(remarksAfter.size(), remarksBefore.size());
    EXPECT_EQ(differences,
              (std::vector<std::string>{
                  // The file has no empty values: a false logical is left out and
                  // comes back blank, which reads as false.
                  "pwhabita.dbf RELEVE_NR=2 CHECKED=F -> CHECKED=",
                  // A code the scale lacks is written as the scale's first code.
                  "pwabund.dbf RELEVE_NR=1 COVER_CODE=x -> COVER_CODE=r",
                  // Remarks are one line: a line break becomes "; ", blank runs one.
                  "remarks RELEVE_NR=2 " + kBrokenRemarks +
                      " -> The first line of the remarks, long enough for pieces; and a second one.",
              }));
}

} // namespace
