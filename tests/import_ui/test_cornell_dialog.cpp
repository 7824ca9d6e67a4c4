// "Import_Cornell32" offscreen through Import type 1: its controls, the scale and field
// choices, a typed cover code, Cancel with Yes keeping the work and No discarding it, and
// "&Import" writing the relevés with the chosen layer.
#include "core_ui/drive.h"
#include "import/cornell.h"
#include "import/import.h"
#include "import/ui/cornell_dialog.h"
#include "import/xml_import_env.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using drive::child;
using drive::click;
using drive::whenShown;
using xml_import_test::XmlEnv;

namespace
{

class CornellDialog : public ::testing::Test
{
  protected:
    XmlEnv t;
    core::DbfEntryPtr db = t.target();
    std::string file;

    void SetUp() override
    {
        importing::ui::registerCornellImporter(nullptr);
        file = t.env.root.path() + "cc.txt";
        std::ofstream(file, std::ios::binary)
            << "T\n(I3,2(I3,F4.0))\n  1  1  30  2   5\n  2  3   5\n  0\nACHIMIL AGROXXX FESTRUB \nR1      R2\n";
    }
    void TearDown() override
    {
        importing::ui::removeCornellImporter();
        std::filesystem::remove(importing::shadowPath());
    }
    bool kept() const { return std::filesystem::exists(db->path + "cover.mem"); }
};

QStringList column(QTableWidget *table, int c)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->item(r, c)->text();
    return out;
}

} // namespace

TEST_F(CornellDialog, ControlsCancelAndImport)
{
    ASSERT_TRUE(importing::importerAvailable(importing::kCornellImport));
    // Cancel, Yes: the work is kept.
    whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Import_Cornell32");
        EXPECT_EQ(d->windowTitle(), "Import Cornell condensed species file");
        auto *species = child<QTableWidget>(d, "101");
        EXPECT_EQ(species->horizontalHeaderItem(0)->text(), "Code");
        EXPECT_EQ(species->horizontalHeaderItem(3)->text(), "Layer");
        EXPECT_EQ(column(species, 2), (QStringList{"101", "0", "103"}));
        auto *cover = child<QTableWidget>(d, "105");
        EXPECT_EQ(cover->horizontalHeaderItem(0)->text(), "Value in CC-file");
        EXPECT_EQ(column(cover, 1), (QStringList{"5", "30"}));
        auto *scales = child<QComboBox>(d, "106");
        EXPECT_EQ(scales->currentText(), "Percentage");
        // Another scale translates the values anew.
        scales->setCurrentIndex(scales->findText("Braun-Blanquet"));
        EXPECT_EQ(column(cover, 1), (QStringList{"+", "+"}));
        // A typed code the scale lacks is refused and the old one shown again.
        cover->item(0, 1)->setText("zz");
        EXPECT_EQ(cover->item(0, 1)->text(), "+");
        cover->item(0, 1)->setText("r");
        EXPECT_EQ(cover->item(0, 1)->text(), "r");
        scales->setCurrentIndex(scales->findText("Percentage"));
        for (const char *id : {"102", "103", "109", "1001", "1002", "998"})
            EXPECT_NE(child<QPushButton>(d, id), nullptr) << id;
        EXPECT_EQ(child<QPushButton>(d, "103")->toolTip(), "Write list to file");
        EXPECT_EQ(child<QComboBox>(d, "108")->itemText(0), "Cover abundance");
        EXPECT_GT(child<QComboBox>(d, "110")->count(), 1);
        drive::snapshot(d, "Import_Cornell32");
        // Escape does not close it.
        static_cast<QDialog *>(d)->reject();
        EXPECT_TRUE(d->isVisible());
        click(d, "1002");
    });
    t.scripted().paths = {file};
    t.scripted().answers = {true};
    importing::_IMPORT(importing::kCornellImport);
    EXPECT_EQ(t.scripted().texts("yesno"),
              std::vector<std::string>{"Would you like to finish this import another time"});
    EXPECT_TRUE(kept());

    // Again: resumed; Cancel, No discards the work.
    whenShown([&](QWidget *d) { click(d, "1002"); });
    t.scripted().answers = {false};
    importing::_IMPORT(importing::kCornellImport);
    EXPECT_FALSE(kept());
    EXPECT_EQ(XmlEnv::rows(db->path + "pwhabita.dbf", {"RELEVE_NR"}).size(), 0u);

    // A new import: layer 3 for the rows without one, then "&Import".
    whenShown([&](QWidget *d) {
        child<QComboBox>(d, "110")->setCurrentIndex(3);
        click(d, "1001");
    });
    t.scripted().paths = {file};
    importing::_IMPORT(importing::kCornellImport);
    EXPECT_FALSE(kept());
    EXPECT_EQ(XmlEnv::rows(db->path + "pwabund.dbf", {"RELEVE_NR", "SPECIES_NR", "COVER_CODE", "LAYER"}),
              (std::vector<std::string>{"RELEVE_NR=1|SPECIES_NR=101|COVER_CODE=30|LAYER=3",
                                        "RELEVE_NR=2|SPECIES_NR=103|COVER_CODE=5|LAYER=3"}));
}
