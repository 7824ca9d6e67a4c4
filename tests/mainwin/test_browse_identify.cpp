// The header browse with identification results: the text panel beside the browse shows the
// current relevé's SynDiaT results, and a "SYNDIAT_nn" cell's right-click menu starts with
// the syntaxon's name.
#include "mainwin/test_browse_env.h"

#include <QPlainTextEdit>

#include <cstdlib>

#include "analysis/identify.h"
#include "core/dictionary.h"
#include "mainwin/identify_port.h"
#include "xbase/workarea.h"

using namespace browse_test;

namespace
{

struct BrowseIdentify : ::testing::Test, BrowseEnv {
    // The dictionary is changed, written and loaded again before a test opens its tables, so that
    // these are made with a SYNDIAT_01 field of 8 characters in place of F4. Method 2 agrees with
    // the nProg the test gives its results table.
    BrowseIdentify()
    {
        for (dict_test::DicRow &row : dictionary.dic)
            if (row.file == 2 && row.name == "F4") row = {2, "SYNDIAT_01", 'C', 8};
        dictionary.write(popup());
        EXPECT_TRUE(load());
        mainwin::browseCommands().identify = [] { return mainwin::newIdentifyPort(); };
        g().nIdentMethod = 2;
    }
    // The command table outlives the fixture, so the identify entry is emptied again for the tests
    // that follow.
    ~BrowseIdentify() override { mainwin::browseCommands().identify = {}; }
};

// Gives the position in aBrwCols, or -1. Column values up to 3 have no dictionary entry; from 4 on
// they count the entries from the first, so 5 passes the bound as 2 and reads dict[1]. Names are
// compared without their trailing blanks.
int columnOfName(const std::string &name)
{
    const auto &dict = core::OGLOBAL()->aDictHab;
    const auto &cols = core::OGLOBAL()->aBrwCols;
    for (size_t c = 0; c < cols.size(); ++c)
        if (cols[c] > 3 && size_t(cols[c] - 3) <= dict.size() &&
            xbase::RTrim(core::dictText(dict[size_t(cols[c] - 4)], core::kDicName)) == name)
            return int(c);
    return -1;
}

} // namespace

TEST_F(BrowseIdentify, ResultsPanelAndSyntaxonName)
{
    open({{1}, {2}}, {});
    analysis::IDENTIFY syn;
    syn.nProg = 2;
    syn.cAssFile = folder + "syndiat";
    // The results table is made and filled before the browse is shown, because the browse must
    // find it open for the panel to exist. Both rows belong to relevé 1.
    syn.CreateAssDbf();
    {
        auto t = xbase::DbfTable::open(folder + "syndiat.dbf", {false, false});
        for (const auto &[code, name] : std::vector<std::pair<std::string, std::string>>{
                 {"09AA01", "Ruppietum maritimae"}, {"10BCRG", "Caricetum extensae"}}) {
            t->appendBlank();
            t->put("RELEVE_NR", Value::number(1, 6));
            t->put("SYNTAXON", Value::character(code));
            t->put("INDEX_1", Value::number(123, 4));
            t->put("SYNTAXNAME", Value::character(name));
        }
    }
    xbase::WorkArea &habArea = core::workspace().area("hab");
    habArea.goTo(1);
    // The record is locked for the replacement and released straight after, so the browse opens on
    // a header without a lock left from the test.
    ASSERT_TRUE(habArea.lockRecord());
    habArea.replace("SYNDIAT_01", Value::character("09AA01"));
    habArea.unlock();
    mainwin::BROWSE *b = showOpen();
    ASSERT_TRUE(b->oAssocia && b->oAssocia->lIsOpen());
    ASSERT_TRUE(b->oGet);
    xbase::WorkArea &hab = core::workspace().area("hab");
    // Moving the work area alone doesn't update the panel; refreshHab is called after it, with
    // relevé 1 as the current record.
    hab.goTop();
    b->refreshHab();
    QApplication::processEvents();
    const std::string expected = "   Gemeenschap  Diagn.  Verzadig.  Sim.\r\n   " + std::string(36, '-') +
                                 "\r\n   09AA01       123       0        0       Ruppietum maritimae\r\n"
                                 "   10BCRG       123       0        0       Caricetum extensae\r\n";
    EXPECT_EQ(b->oAssocia->Refresh(), expected);
    // The text widget returns its lines with a bare "\n", so the expected "\r\n" is converted
    // first.
    EXPECT_EQ(b->oGet->toPlainText().toStdString(),
              QString::fromStdString(expected).replace("\r\n", "\n").toStdString());

    // Runs only when the variable is set, and leaves a picture for a person to look at; no check
    // depends on it.
    if (const char *shots = std::getenv("PLOTDESK_SCREENSHOT_DIR")) {
        mdi.show();
        b->oWndHab->resize(900, 520);
        QApplication::processEvents();
        mdi.grab().save(QString::fromLocal8Bit(shots) + "/browse_identification.png");
    }

    const int column = columnOfName("SYNDIAT_01");
    ASSERT_GE(column, 0);
    const auto items = b->rightClickItems(column, "");
    ASSERT_FALSE(items.empty());
    // The cell holds only the code 09AA01; the name shown is the one stored with that code in the
    // results table.
    EXPECT_EQ(items.front(),
              (std::pair<std::string, bool>{"SYNDIAT_01 label 09AA01 =  Ruppietum maritimae", false}));
}
