// Writing a Cornell condensed file's relevés into an empty database: numbering, labels in
// a header field or the remarks, later lines of a relevé, unmatched codes, the codes of the
// chosen scale, and the refusals that write nothing.
#include <gtest/gtest.h>

#include "import/cornell_import.h"
#include "xml_import_env.h"

using xml_import_test::XmlEnv;

namespace
{

class CornellImport : public ::testing::Test
{
  protected:
    XmlEnv t;

    importing::CornellFile read(const std::string &text)
    {
        const std::string path = t.env.root.path() + "cc.txt";
        std::ofstream(path, std::ios::binary) << text;
        return importing::readCornellFile(path);
    }
};

const char *kFile =
    "T\n(I3,2(I3,F4.0))\n  1  1  30  2   5\n  2  3   5\n  1  3  30\n  0\nACHIMIL AGROXXX FESTRUB \n"
    "R1      R2      \n";

} // namespace

TEST_F(CornellImport, RelevesAndSpeciesRowsWithTheirLabels)
{
    const auto db = t.target();
    const importing::CornellFile file = read(kFile);
    const std::vector<importing::CornellMatch> matches = {{101, 0}, {0, 0}, {103, 0}};
    for (const char *field : {"REMARKS", "F2"}) {
        SCOPED_TRACE(field);
        const long before = long(XmlEnv::rows(db->path + "pwhabita.dbf", {"RELEVE_NR"}).size());
        EXPECT_EQ(importing::importCornell(file, matches, {"00", {"5", "30"}, field, 0, ""}), 2);
        EXPECT_TRUE(t.alerts().empty());
        const auto hab =
            XmlEnv::rows(db->path + "pwhabita.dbf", {"RELEVE_NR", "COVERSCALE", "F2", "REMARKS"});
        ASSERT_EQ(hab.size(), size_t(before + 2));
        const bool remarks = std::string(field) == "REMARKS";
        const long first = before + 1;
        EXPECT_EQ(hab[size_t(before)], "RELEVE_NR=" + std::to_string(first) +
                                           "|COVERSCALE=00|F2=" + (remarks ? "" : "R1") +
                                           "|REMARKS=" + (remarks ? importing::cornellRemarks("R1") : ""));
        EXPECT_EQ(hab[size_t(before + 1)],
                  "RELEVE_NR=" + std::to_string(first + 1) + "|COVERSCALE=00|F2=" + (remarks ? "" : "R2") +
                      "|REMARKS=" + (remarks ? importing::cornellRemarks("R2") : ""));
    }
    // The later line of relevé 1 adds to it; the unmatched code is skipped.
    EXPECT_EQ(XmlEnv::rows(db->path + "pwabund.dbf", {"RELEVE_NR", "SPECIES_NR", "COVER_CODE"}),
              (std::vector<std::string>{
                  "RELEVE_NR=1|SPECIES_NR=101|COVER_CODE=30",
                  "RELEVE_NR=2|SPECIES_NR=103|COVER_CODE=5",
                  "RELEVE_NR=1|SPECIES_NR=103|COVER_CODE=30",
                  "RELEVE_NR=3|SPECIES_NR=101|COVER_CODE=30",
                  "RELEVE_NR=4|SPECIES_NR=103|COVER_CODE=5",
                  "RELEVE_NR=3|SPECIES_NR=103|COVER_CODE=30",
              }));
}

TEST_F(CornellImport, RefusalsWriteNothing)
{
    const auto db = t.target();
    const importing::CornellFile file = read(kFile);
    const std::vector<importing::CornellMatch> matches = {{101, 0}, {0, 0}, {103, 0}};
    const auto tables = [&] {
        std::string all;
        for (const char *name : {"pwhabita.dbf", "pwabund.dbf", "remarks.dbf", "PwAdmin.dbf", "PwAdmin.cdx"})
            all += XmlEnv::slurp(db->path + name);
        return all;
    };
    const std::string before = tables();
    EXPECT_EQ(importing::importCornell(file, matches, {"00", {"5", " "}, "REMARKS", 0, ""}), -1);
    EXPECT_EQ(t.alerts(), std::vector<std::string>{"Not all cover values have been translated"});
    EXPECT_EQ(tables(), before);

    // After a highest number of 999,990, a relevé index of 10 would pass 999,999.
    {
        xbase::WorkArea &hab = core::workspace().area("hab");
        hab.appendBlank(false);
        hab.replace("RELEVE_NR", xbase::Value::number(999990, 6));
        hab.commit();
        hab.unlock();
    }
    const std::string high = tables();
    const importing::CornellFile far = read("T\n(I3,1(I3,F4.0))\n 10  1  30\n  0\nACHIMIL \n");
    EXPECT_EQ(importing::importCornell(far, {{101, 0}}, {"00", {"30"}, "REMARKS", 0, ""}), -1);
    EXPECT_EQ(t.alerts().back(),
              "The releves of this file would be numbered past 999999; nothing has been imported");
    EXPECT_EQ(tables(), high);
}
