// The dialogs of the data sheets, offscreen: names, captions, defaults and enabling rules,
// the run through the real writer and Cancel; the sheet on the clipboard; printed pages.
#include "core_ui/drive.h"
#include "export/export_env.h"

#include "database/opendb.h"
#include "export/driver/export.h"
#include "export/sheets.h"
#include "export/ui/sheet_dialogs.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPrinter>

#include <gtest/gtest.h>

using namespace export_test;
using drive::child;
using drive::click;
using drive::whenShown;

namespace
{

// Drives the sheet export dialogs through exporting::EXPORT, whose constructor opens the dialog
// and carries out the export, so a callback has to be handed to whenShown before the run object is
// built. The callback inspects or changes controls and clicks a button; the assertions after the
// constructor then read the files, the scripted messages and dialogResult. The looked flags show
// that a callback really ran, since its expectations would otherwise be skipped in silence. The
// clipboard and print tests use no dialog and call their functions directly, the first on a
// database it opens and closes itself.
class SheetDialogs : public ::testing::Test
{
  protected:
    // GoogleTest makes a new fixture object, and so a new env, for each test. TearDown runs before
    // env is destroyed, so the port is cleared while env still exists.
    ExportEnv env;
    void SetUp() override
    {
        database::installDatabaseRoutines();
        exporting::ui::registerSheetDialogs();
        env.speciesList({{1, "POA-ANN", "Poa annua"}, {2, "PHRAAUS", "Phragmites australis"}});
        // Releve 1 holds species 1 with "r" and species 2 with "+", releve 2 only species 2 with
        // "r", all in layer 6. Species 1 is missing from releve 2 on purpose useful to the table
        // tests, which expect an empty cell there.
        env.database("Alpha", {{1, {{1, "r", 6}, {2, "+", 6}}}, {2, {{2, "r", 6}}}});
        env.select({{1, "Alpha"}, {2, "Alpha"}});
    }
    void TearDown() override { core::installDatabasePort(nullptr); }
};

// Expected state of a button at the moment the dialog opens, before any click.
struct Control {
    const char *id;
    const char *caption;
    bool checked;
    bool enabled;
};

// Looks controls up as QAbstractButton, so check boxes and radio buttons go through the same path.
// A failed ASSERT_NE leaves only this helper; the calling callback goes on and still clicks its
// buttons, so the dialog gets closed.
void expectControls(QWidget *d, const std::vector<Control> &controls)
{
    for (const Control &c : controls) {
        auto *b = child<QAbstractButton>(d, c.id);
        ASSERT_NE(b, nullptr) << c.id;
        EXPECT_EQ(b->text().toStdString(), c.caption) << c.id;
        EXPECT_EQ(b->isChecked(), c.checked) << c.id;
        EXPECT_EQ(b->isEnabled(), c.enabled) << c.id;
    }
}

// Counts page objects in the raw bytes, which works as long as the page dictionaries are stored
// uncompressed and spelled with one space.
int pdfPages(const std::string &file)
{
    const std::string bytes = ExportEnv::slurp(file);
    int pages = 0;
    // The needle is 11 characters and also hits the page tree's "/Type /Pages"; comparing 12
    // characters tells them apart. Three pages and one tree node give four hits, of which the node
    // adds 0, so the result is 3.
    for (size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
        pages += bytes.compare(at, 12, "/Type /Pages") != 0;
    return pages;
}

} // namespace

TEST_F(SheetDialogs, RelevesDialogRulesAndRun)
{
    bool looked = false;
    // Capturing locals by reference is fine because the callback runs inside the EXPORT
    // constructor below, while they are still alive.
    whenShown([&](QWidget *d) {
        looked = true;
        drive::snapshot(d, "Dialog_Export_Releves32");
        EXPECT_EQ(d->objectName(), "Dialog_Export_Releves32");
        EXPECT_EQ(d->windowTitle(), "Export releves to file");
        for (const char *id : {"101", "112", "102", "1010", "114", "1001", "1002", "998"})
            EXPECT_NE(child<QWidget>(d, id), nullptr) << id;
        EXPECT_EQ(child<QLineEdit>(d, "102")->text(), "releves.txt");
        // No ecological database: its item is off; the analysis is never offered.
        expectControls(d, {{"103", "Header data", true, true},
                           {"108", "Empty entries", false, true},
                           {"105", "Remarks", true, true},
                           {"104", "Ecological data", false, false},
                           {"106", "Associa analysis", false, false},
                           {"109", "Export original species names", false, true}});
        // A click toggles, so the pair of clicks on 103 tests both directions of the rule for 108
        // and leaves 103 ticked for the run.
        click(d, "103");
        EXPECT_FALSE(child<QWidget>(d, "108")->isEnabled());
        click(d, "103");
        EXPECT_TRUE(child<QWidget>(d, "108")->isEnabled());
        click(d, "105");
        click(d, "1001");
    });
    exporting::EXPORT run(0);
    EXPECT_TRUE(looked);
    const std::string text = ExportEnv::slurp(env.out() + "releves.txt");
    // The first releve must start at the very first byte; the next check demands an empty line
    // before the second one.
    EXPECT_TRUE(text.starts_with("=> RELEVE_NR label:      1\r\n")) << text;
    EXPECT_NE(text.find("\r\n\r\n=> RELEVE_NR label:      2\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Header data"), std::string::npos);
}

TEST_F(SheetDialogs, CancelWritesNothing)
{
    whenShown([](QWidget *d) { click(d, "1002"); });
    exporting::EXPORT run(0);
    EXPECT_FALSE(run.dialogResult);
    // The missing file shows that the output is not created before the dialog is confirmed.
    EXPECT_FALSE(std::filesystem::exists(env.out() + "releves.txt"));
}

TEST_F(SheetDialogs, ClipboardHoldsTheSheet)
{
    // No EXPORT run opens a database here, so the test does it; the assertion stops the test
    // before a sheet is read without one.
    ASSERT_TRUE(database::_OPENDATABASE(env.global().aDbfNames.front(), false, true));
    // The expected text comes from the sheet function itself, so two empty strings would also
    // match. The starts_with check below rules that out.
    const std::string sheet = exporting::CURRENTRELEVESHEET(false);
    exporting::ui::COPY2CLIP();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), sheet);
    EXPECT_TRUE(sheet.starts_with("=> RELEVE_NR label:      1\r\n"));
    database::CLOSEDATABASE();
}

TEST_F(SheetDialogs, PrintedSheetsFollowThePageLayout)
{
    for (size_t lines : {size_t(1), size_t(60), size_t(200)}) {
        SCOPED_TRACE(lines);
        std::string text;
        // The separator goes before each line but the first. A trailing one would add an empty
        // line and could shift the page count away from the layout's.
        for (size_t i = 0; i < lines; ++i)
            text += (i ? "\r\n" : "") + std::string("line ") + std::to_string(i + 1);
        const std::string pdf = env.out() + "sheet.pdf";
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        ASSERT_TRUE(exporting::ui::printSheet(printer, text));
        // Has to describe the same font that printSheet uses, or the line height and with it the
        // expected page count would differ.
        QFont font("Courier New");
        font.setStyleHint(QFont::Monospace);
        font.setPointSize(11);
        // Measuring against the printer gives the height in its device pixels, the unit of the
        // paint rectangle passed to the layout.
        const QFontMetricsF metrics(font, &printer);
        const auto placed = exporting::sheetPrintLayout(
            lines, printer.pageLayout().paintRectPixels(printer.resolution()).height(), metrics.height());
        // Pages are numbered from 0, so the page of the last line plus 1 is the page count.
        EXPECT_EQ(pdfPages(pdf), placed.back().page + 1);
        // Compares two conditions: one line must fit on one page, while 60 and 200 lines must each
        // need more.
        EXPECT_EQ(pdfPages(pdf) == 1, lines == 1);
    }
}

TEST_F(SheetDialogs, SdfDialogNamesItsFourFilesAndRuns)
{
    bool looked = false;
    whenShown([&](QWidget *d) {
        looked = true;
        drive::snapshot(d, "Dialog_Export_Sdf");
        EXPECT_EQ(d->objectName(), "Dialog_Export_Sdf");
        EXPECT_EQ(d->windowTitle(), "Export to SDF formatted (fixed length) database");
        const std::vector<std::pair<const char *, const char *>> files = {
            {"102", "pwexport.hab"}, {"103", "pwexport.abu"}, {"104", "pwexport.rem"}, {"105", "pwexport.str"}};
        for (const auto &[id, name] : files)
            EXPECT_EQ(child<QLineEdit>(d, id)->text().toStdString(), name) << id;
        // With an empty name the Export click must leave the dialog open, so the same callback can
        // fill in a name and click again.
        child<QLineEdit>(d, "104")->setText("");
        click(d, "1001");
        EXPECT_TRUE(d->isVisible());
        child<QLineEdit>(d, "104")->setText("plots.rem");
        click(d, "1001");
    });
    exporting::EXPORT run(6);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(run.dialogResult);
    // Comparing the whole list also proves that the second click raised no further alert.
    EXPECT_EQ(env.scripted().texts("alert"), std::vector<std::string>{"Empty file name"});
    EXPECT_EQ(ExportEnv::slurp(env.out() + "plots.rem"), "\r\n\r\n");
    EXPECT_TRUE(ExportEnv::slurp(env.out() + "pwexport.str").starts_with("Information on header data\r\n"));
}

TEST_F(SheetDialogs, SyntaxonDialogWritesTheTabDelimitedTable)
{
    bool looked = false;
    whenShown([&](QWidget *d) {
        looked = true;
        drive::snapshot(d, "Dialog_Export_Syntaxon");
        EXPECT_EQ(d->objectName(), "Dialog_Export_Syntaxon");
        EXPECT_EQ(d->windowTitle(), "Export to SYNTAXON input file");
        EXPECT_EQ(child<QLineEdit>(d, "102")->text(), "pwexport.csv");
        expectControls(d, {{"104", "Original codes", true, true},
                           {"105", "Percentages (0-100)", false, true},
                           {"106", "Ordinal (0-9)", false, true}});
        // Switches from original codes to percentages, where "r" is written as 1.00 and "+" as
        // 2.00.
        click(d, "105");
        click(d, "1001");
    });
    exporting::EXPORT run(11);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(run.dialogResult);
    // A row is name, layer, one cell for each releve and the species number. Poa annua is absent
    // from releve 2, which gives the two tabs in a row after 1.00.
    EXPECT_EQ(ExportEnv::slurp(env.out() + "pwexport.csv"),
              ExportEnv::crlf({"Table number\t\t1\t2\t", "Poa annua\thl\t1.00\t\t1\t",
                               "Phragmites australis\thl\t2.00\t1.00\t2\t"}));
}

TEST_F(SheetDialogs, CheckListDialogChoicesReachTheFile)
{
    bool looked = false;
    whenShown([&](QWidget *d) {
        looked = true;
        drive::snapshot(d, "Dialog_Export_CheckList");
        EXPECT_EQ(d->objectName(), "Dialog_Export_CheckList");
        EXPECT_EQ(d->windowTitle(), "Export to a species check list");
        EXPECT_NE(child<QWidget>(d, "115"), nullptr);
        EXPECT_EQ(child<QLineEdit>(d, "102")->text(), "checklst.txt");
        expectControls(d, {{"105", "Alphabetically", true, true},
                           {"106", "Systematically", false, true},
                           {"107", "Semi colon delimited", true, true},
                           {"108", "SDF (fixed length)", false, true},
                           {"109", "Include reference to the releve numbers", false, true}});
        click(d, "106");
        click(d, "109");
        click(d, "1001");
    });
    exporting::EXPORT run(18);
    EXPECT_TRUE(looked);
    // Alphabetical order would put Phragmites before Poa, so this order shows that 106 took
    // effect. The numbers after the name are the releves of 109: species 2 occurs in 1 and 2.
    EXPECT_EQ(ExportEnv::slurp(env.out() + "checklst.txt"),
              ExportEnv::crlf({"Species no;Species name", "1;Poa annua;1;", "2;Phragmites australis;1;2;"}));
}

TEST_F(SheetDialogs, KetlonShowsItsMessageOnceAndCloses)
{
    // A directory's time changes when an entry is added or removed, so an equal time afterwards
    // means that no file was created in it.
    const auto before = std::filesystem::last_write_time(env.out());
    bool looked = false;
    whenShown([&](QWidget *d) {
        looked = true;
        drive::snapshot(d, "Dialog_Export_Ketlon");
        EXPECT_EQ(d->objectName(), "Dialog_Export_Ketlon");
        EXPECT_EQ(d->windowTitle(), "Export naar Ketlon");
        for (const char *id : {"101", "102", "103", "104", "105", "107", "112", "1001", "1002", "998"})
            EXPECT_NE(child<QWidget>(d, id), nullptr) << id;
        EXPECT_TRUE(child<QLineEdit>(d, "101")->isReadOnly());
        EXPECT_EQ(child<QWidget>(d, "112")->toolTip(), "Selecteer een bestand");
        // A project without sub-projects leaves the project field empty.
        env.scripted().paths = {"/tmp/project.mdb"};
        click(d, "112");
        EXPECT_TRUE(child<QLineEdit>(d, "101")->text().isEmpty());
        click(d, "1001");
    });
    // The constructor can return only after the dialog has closed, so reaching the next line
    // already shows that Export ended it.
    exporting::EXPORT run(21);
    EXPECT_TRUE(looked);
    EXPECT_EQ(env.scripted().texts("stop"),
              std::vector<std::string>{"Deze functie is nog niet aangepast voor Plotwise versie 2"});
    EXPECT_EQ(std::filesystem::last_write_time(env.out()), before);
}
