// The header browse's tests: a database of the dictionary's layouts opened as the program
// opens it, the browse shown in an MDI area of its own, a selection table "sel" with the
// selection's layout and key, and readers of what the browse shows.
#pragma once

#include "mainwin/test_browse_ops_env.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <QTableView>

#include <fstream>
#include <sstream>
#include <tuple>

#include "core_ui/drive.h"
#include "database/catalogue.h"
#include "database/releve_save.h"
#include "mainwin/browse.h"
#include "mainwin/browse_model.h"
#include "mainwin/browse_window.h"
#include "mainwin/selection.h"
#include "xbase/cdx_tag.h"

namespace browse_test
{

using namespace browse_ops_test;

// A selection entry: relevé number, database, grouping folder.
using SelEntry = std::tuple<long, std::string, std::string>;

class BrowseEnv : public OpsEnv
{
  public:
    BrowseEnv()
    {
        mainwin::installHeaderBrowse();
        database::installDatabaseRoutines();
        EXPECT_TRUE(g().GetTempDir()); // the private temporary folder the temporary tags go to
        mdi.resize(1400, 900);
    }
    ~BrowseEnv()
    {
        closeBrowse();
        database::installHeaderBrowseOpener(nullptr);
        database::setReleveViewRefresh(nullptr);
        core::installDatabasePort(nullptr);
        core::closeAreaQuietly(mainwin::kSelAlias);
    }

    // Opens the database with the relevés (F2 "h<n>", F3 "x<n % 7>") and shows its browse.
    mainwin::BROWSE *show(const std::vector<Releve> &releves, const std::vector<SpeciesRow> &species = {})
    {
        open(releves, species);
        return showOpen();
    }
    mainwin::BROWSE *showOpen()
    {
        mainwin::BROWSE *b = mainwin::WBROWSE();
        b->OpenHab(&mdi);
        return b;
    }
    void closeBrowse()
    {
        if (mainwin::BROWSE *b = mainwin::OBROWSE()) b->end();
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }

    // selected.dbf in the local data folder with the entries, open as "sel" with its key.
    void select(const std::vector<SelEntry> &entries)
    {
        core::closeAreaQuietly(mainwin::kSelAlias);
        const std::string path = access().cLocPwDir + "selected.dbf";
        std::filesystem::remove(path);
        std::filesystem::remove(access().cLocPwDir + "selected.cdx");
        xbase::DbfTable::create(path, mainwin::selectionStruct(false));
        {
            auto t = xbase::DbfTable::open(path, {false, false});
            for (const auto &[nr, db, folder] : entries) {
                t->appendBlank();
                t->put("RELEVE_NR", Value::number(double(nr), 6));
                t->put("DATABASE", Value::character(db));
                t->put("FOLDER", Value::character(folder));
            }
            t->close();
        }
        core::IndexDefinition all;
        all.tag = "all_fields";
        all.key = "Str(releve_nr, 6, 0)+folder+database";
        all.forText = "! Deleted()";
        ASSERT_TRUE(core::OPENDBASE(path, mainwin::kSelAlias, true, false, false, {all}));
    }
    // The selection's entries in key order.
    static std::vector<SelEntry> selection()
    {
        std::vector<SelEntry> out;
        xbase::WorkArea &sel = core::workspace().area(mainwin::kSelAlias);
        for (sel.goTop(); !sel.eof(); sel.skip(1))
            out.emplace_back(long(sel.get("RELEVE_NR").num()),
                             std::string(platform::rtrimBlanks(sel.get("DATABASE").str())),
                             std::string(platform::rtrimBlanks(sel.get("FOLDER").str())));
        return out;
    }

    // The relevé numbers of the browse's rows in order.
    static std::vector<long> rows(mainwin::BROWSE &b)
    {
        std::vector<long> out;
        mainwin::BrowseModel *m = b.model();
        for (int r = 0; r < m->rowCount(); ++r)
            out.push_back(long(m->data(m->index(r, 3), mainwin::BrowseModel::ReleveRole).toLongLong()));
        return out;
    }
    static long current()
    {
        xbase::WorkArea &hab = core::workspace().area("hab");
        return hab.eof() ? -1 : long(hab.get("RELEVE_NR").num());
    }
    // The controlling tag of "hab": its name, key and FOR condition.
    static std::tuple<std::string, std::string, std::string> tagInForce()
    {
        xbase::WorkArea &hab = core::workspace().area("hab");
        xbase::CdxTag *tag = hab.controllingTag();
        if (!tag) return {"", "", ""};
        return {platform::asciiLower(tag->name()), tag->keyExpr(), tag->forExpr()};
    }
    // Chooses a sort item by its text, as the user does.
    static void sortOn(mainwin::BROWSE &b, const std::string &label)
    {
        b.oSort->setCurrentIndex(b.oSort->findText(QString::fromStdString(label)));
        b.Order();
    }
    static std::string fileBytes(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    QMdiArea mdi;
};

} // namespace browse_test
