// The header browse's rows against the table under them: an action on a row acts on the relevé
// the row shows after another process added keys before it (or refuses when that relevé is
// gone), the temporary tags of two instances of one user stay apart, a saved new relevé shows
// at once and current, Space marks in both edit modes, empty values show empty, and table
// editing runs the dictionary's own rules on the row's stored record; a whole date fits its column.
#include "mainwin/test_browse_env.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

#include <cstdlib>

#include "core/dictionary.h"
#include "core/geo.h"
#include "core/ui/picture_edit.h"
#include "database/ui/headerform.h"
#include "database/validators.h"
#include "xbase/runtime.h"

using namespace browse_test;

namespace
{

struct BrowseRows : ::testing::Test, BrowseEnv {
    BrowseRows() { database::registerFieldValidators(); }

    // The dictionary again with the header rows changed by `change` (before a database is made).
    void redefine(const std::function<void(dict_test::DicRow &)> &change)
    {
        for (dict_test::DicRow &row : dictionary.dic)
            if (row.file == 2) change(row);
        dictionary.write(popup());
        ASSERT_TRUE(load());
    }
    // A database of its own (`name`) with the relevés, shown in the edit mode.
    mainwin::BROWSE *shown(const std::vector<long> &numbers, bool tableEdit, const std::string &name = "ops")
    {
        ini("Browse", "TableEdit", tableEdit ? "1" : "0");
        std::vector<Releve> releves;
        for (long n : numbers)
            releves.push_back({n});
        mdi.show();
        open(releves, {}, {1, 1000}, name);
        mainwin::BROWSE *b = showOpen();
        EXPECT_EQ(b->lTableEdit, tableEdit);
        b->oWndHab->resize(900, 500);
        QApplication::processEvents();
        return b;
    }
    static int columnOf(mainwin::BROWSE &b, const std::string &name)
    {
        const auto &columns = b.model()->columns();
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c].name == name) return int(c);
        ADD_FAILURE() << "no column " << name;
        return 0;
    }
    static long shownAt(mainwin::BROWSE &b, int row)
    {
        mainwin::BrowseModel *m = b.model();
        return long(m->data(m->index(row, 3), mainwin::BrowseModel::ReleveRole).toLongLong());
    }
    static QString cell(mainwin::BROWSE &b, int row, const std::string &name)
    {
        mainwin::BrowseModel *m = b.model();
        return m->data(m->index(row, columnOf(b, name)), Qt::DisplayRole).toString();
    }
    static void key(QWidget *to, int k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
        QApplication::processEvents();
    }
    // Types `text` into the field's cell of the current row and leaves it with Enter.
    static void type(mainwin::BROWSE &b, const std::string &field, const QString &text)
    {
        const QModelIndex index = b.model()->index(b.oBrwHab->currentIndex().row(), columnOf(b, field));
        b.oBrwHab->setCurrentIndex(index);
        b.oBrwHab->edit(index);
        auto *editor = b.oBrwHab->findChild<core::ui::PictureEdit *>(QString::fromStdString(field));
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        QApplication::processEvents();
    }
    // A field of a relevé as python3-dbfread reads the header table.
    std::string stored(long releve, const std::string &field)
    {
        for (const std::string &line : records("pwhabita.dbf"))
            if (value(line, "RELEVE_NR") == std::to_string(releve)) return value(line, field);
        return "<none>";
    }
};

// Another process with the database's own index: appends relevés, or deletes one.
bool appendInChild(const std::string &folder, std::vector<long> numbers)
{
    return inChild([&] {
        xbase::Workspace ws;
        xbase::WorkArea &hab = ws.open(database::dbFile(folder, "pwhabita.dbf"), "hab", {true, false});
        hab.addIndex(database::dbFile(folder, "pwhabita.cdx"));
        if (!hab.lockFile()) return false;
        for (long n : numbers) {
            hab.appendBlank();
            hab.replace("RELEVE_NR", Value::number(double(n), 6));
            hab.replace("COVERSCALE", Value::character("02"));
        }
        hab.unlock();
        return true;
    });
}
bool deleteInChild(const std::string &folder, long releve)
{
    return inChild([&] {
        xbase::Workspace ws;
        xbase::WorkArea &hab = ws.open(database::dbFile(folder, "pwhabita.dbf"), "hab", {true, false});
        hab.addIndex(database::dbFile(folder, "pwhabita.cdx"));
        hab.setOrder(size_t{1});
        if (!hab.seek(Value::character(xbase::Str(double(releve), 6))) || !hab.lockFile()) return false;
        hab.deleteRecord();
        hab.unlock();
        return true;
    });
}

std::vector<long> range(long from, long to)
{
    std::vector<long> out;
    for (long n = from; n <= to; ++n)
        out.push_back(n);
    return out;
}

} // namespace

// Relevés 10..50: the row showing 30 is chosen, then another process appends 1..5, whose keys
// come before every row; or it deletes 30 after the row was chosen.
TEST_F(BrowseRows, ActionsOnARowActOnTheReleveItShows)
{
    enum class Other { Appends, Deletes30 };
    enum class Action { Edit, Del, Space };
    struct Case {
        const char *name;
        Other other;
        Action action;
        long acted; // the relevé acted on, 0 none (refused with the message)
    };
    const std::vector<Case> cases = {
        {"edit after an append", Other::Appends, Action::Edit, 30},
        {"Del after an append", Other::Appends, Action::Del, 30},
        {"Space after an append", Other::Appends, Action::Space, 30},
        {"edit of a deleted relevé", Other::Deletes30, Action::Edit, 0},
        {"Del of a deleted relevé", Other::Deletes30, Action::Del, 0},
        {"Space of a deleted relevé", Other::Deletes30, Action::Space, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        mainwin::BROWSE *b = shown(range(10, 50), c.action == Action::Edit, "rows" + std::to_string(i));
        select({});
        scripted().log.clear();
        ASSERT_EQ(rows(*b), range(10, 50)); // every row read and shown
        ASSERT_EQ(shownAt(*b, 20), 30);
        QTableView *view = b->oBrwHab;
        if (c.other == Other::Appends) {
            ASSERT_TRUE(appendInChild(folder, {1, 2, 3, 4, 5}));
            // The user picks the row that shows 30, as painted before the append.
            view->setCurrentIndex(b->model()->index(20, 4));
        } else {
            view->setCurrentIndex(b->model()->index(20, 4));
            ASSERT_TRUE(deleteInChild(folder, 30));
        }
        QApplication::processEvents();
        if (c.acted) {
            // The rows are read again: the current one still shows 30, now below the new five.
            EXPECT_EQ(rows(*b).size(), 46u);
            EXPECT_EQ(shownAt(*b, view->currentIndex().row()), 30);
            EXPECT_EQ(current(), 30);
        }
        switch (c.action) {
        case Action::Edit:
            type(*b, "F2", "zz");
            break;
        case Action::Del:
            key(view, Qt::Key_Delete);
            break;
        case Action::Space:
            key(view, Qt::Key_Space);
            break;
        }
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        const std::vector<long> none, acted = {c.acted};
        // dbfread leaves deleted records out.
        const std::string f2 = c.other == Other::Deletes30 ? "<none>"
                               : c.action == Action::Edit  ? "zz"
                                                           : "h30";
        EXPECT_EQ(stored(30, "F2"), f2);
        for (long other : {20L, 25L})
            EXPECT_EQ(stored(other, "F2"), "h" + std::to_string(other));
        EXPECT_EQ(b->aDeleted, c.action == Action::Del && c.acted ? acted : none);
        const std::vector<SelEntry> selected = {{30, entry->name, ""}};
        EXPECT_EQ(selection(), c.action == Action::Space && c.acted ? selected : std::vector<SelEntry>{});
        EXPECT_EQ(scripted().texts("alert"),
                  c.acted ? std::vector<std::string>{} : std::vector<std::string>{mainwin::kReleveGone});
        closeBrowse();
    }
}

// Two instances of one user sort the same database on different fields. The other instance
// builds its sort tag while this one's is in force; after this one opened the database again
// its own order comes back, and its clean-up leaves the other's file while that one runs.
TEST_F(BrowseRows, TemporaryTagsBelongToTheirInstance)
{
    std::vector<Releve> releves;
    for (long n = 1; n <= 12; ++n)
        releves.push_back({n});
    mainwin::BROWSE *b = show(releves);
    sortOn(*b, "F3 label");
    const std::vector<long> byF3 = rows(*b);
    ASSERT_EQ(std::get<1>(tagInForce()), "F3");
    const std::string mine = b->tempBag("order") + ".cdx";
    ASSERT_TRUE(std::filesystem::exists(mine));
    {
        std::string theirs;
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        // The other instance: the same steps as its browse takes for a sort on F2 (built
        // beside, then put in place), in a process of its own that runs until released.
        ChildHold other([&](xbase::Workspace &ws) {
            xbase::WorkArea &hab = ws.open(database::dbFile(folder, "pwhabita.dbf"), "hab", {true, false});
            const std::string fresh = b->tempBag("order_new") + ".cdx", target = b->tempBag("order") + ".cdx";
            std::filesystem::remove(fresh);
            if (!hab.createTag(fresh, {"order", "F2", "", false, false})) return false;
            hab.closeIndexes();
            std::filesystem::rename(fresh, target);
            (void)!::write(pipeEnds[1], target.data(), target.size());
            return true;
        });
        ASSERT_TRUE(other.held());
        ::close(pipeEnds[1]);
        char buffer[4096];
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        ::close(pipeEnds[0]);
        ASSERT_GT(n, 0);
        theirs.assign(buffer, size_t(n));
        EXPECT_NE(theirs, mine);

        // This instance opens the database again and puts its order back.
        const std::any state = b->filter();
        const int position = b->sortOrder();
        ASSERT_TRUE(database::_OPENDATABASE(entry));
        b = mainwin::OBROWSE();
        ASSERT_NE(b, nullptr);
        b->restoreFilter(state, position);
        b->RestFilter();
        EXPECT_EQ(std::get<1>(tagInForce()), "F3");
        EXPECT_EQ(rows(*b), byF3);

        g().CleanTempDir();
        EXPECT_TRUE(std::filesystem::exists(theirs)) << "the other instance's sort tag went";
    }
}

// The header form saves a new relevé through the start-up wiring (the browse's refresh after
// a save): the browse shows it at once, current, on an empty and on a filled table.
TEST_F(BrowseRows, ASavedNewReleveShowsCurrent)
{
    for (const std::vector<long> &before : {std::vector<long>{}, std::vector<long>{3, 7, 9}}) {
        SCOPED_TRACE(before.size());
        mainwin::BROWSE *b = shown(before, false, "saved" + std::to_string(before.size()));
        scripted().log.clear();
        ASSERT_EQ(b->model()->rowCount(), int(before.size()));
        // The range new numbers come from, and the form of a wide screen.
        global_test::GlobalEnv::writeSettings(
            folder, global_test::GlobalEnv::settingsArray("Floraned", 1, 1000, 0, 0, "", std::string()));
        g().nWinWidth = 1024;
        if (!before.empty()) scripted().answers = {false}; // no copy of the current header data
        drive::whenShown([&](QWidget *d) {
            for (const auto &[name, text] : {std::pair{"COVERSCALE", "2"}, std::pair{"F2", "new"}}) {
                auto *edit = d->findChild<QLineEdit *>(name);
                ASSERT_NE(edit, nullptr) << name;
                edit->setText(text);
                edit->setModified(true);
            }
            drive::click(d, "Save");
        });
        ASSERT_TRUE(database::EDITHEADER(true)) << ::testing::PrintToString(scripted().texts("alert"));
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        EXPECT_EQ(b->model()->rowCount(), int(before.size()) + 1);
        const int row = b->oBrwHab->currentIndex().row();
        ASSERT_GE(row, 0);
        const long added = shownAt(*b, row);
        EXPECT_EQ(std::find(before.begin(), before.end(), added), before.end()) << added;
        EXPECT_EQ(stored(added, "F2"), "new");
        EXPECT_EQ(b->oRecordHab->text().toStdString(),
                  std::to_string(row + 1) + "/" + std::to_string(before.size() + 1));
        closeBrowse();
    }
}

// Space is the menu's shortcut for "(De)select current releve" in both edit modes.
TEST_F(BrowseRows, SpaceMarksTheCurrentReleveInBothModes)
{
    for (bool tableEdit : {false, true}) {
        SCOPED_TRACE(tableEdit ? "table edit" : "form edit");
        mainwin::BROWSE *b = shown(range(1, 5), tableEdit, tableEdit ? "table" : "form");
        select({});
        b->oBrwHab->setCurrentIndex(b->model()->index(1, 4));
        key(b->oBrwHab, Qt::Key_Space);
        EXPECT_EQ(selection(), (std::vector<SelEntry>{{2, entry->name, ""}}));
        EXPECT_EQ(current(), 3);
        closeBrowse();
    }
}

// An empty value shows empty whatever its picture; a filled one through the picture.
TEST_F(BrowseRows, EmptyValuesShowEmpty)
{
    redefine([](dict_test::DicRow &row) {
        if (row.name == "F4") row = {2, "F4", 'C', 8, 0, "", "@R 9999-99-99"};
    });
    mainwin::BROWSE *b = shown({1, 2}, false);
    ASSERT_TRUE(core::workspace().area("hab").lockFile());
    go(2);
    core::workspace().area("hab").replace("F4", Value::character("20240131"));
    core::workspace().area("hab").unlock();
    b->refreshHab();
    EXPECT_EQ(cell(*b, 0, "F4"), "");
    EXPECT_EQ(cell(*b, 1, "F4"), "2024-01-31");
    EXPECT_EQ(cell(*b, 0, "F3").trimmed(), "x1");
}

// A date or a template with literals fits its column in the browse's font even while the
// table is empty, so the first relevé added shows its value whole.
TEST_F(BrowseRows, AWholeDateFitsItsColumn)
{
    struct Case {
        const char *what;
        dict_test::DicRow row;
        const char *shown;
    };
    const Case cases[] = {
        {"template", {2, "F4", 'C', 8, 0, "", "@R 9999-99-99"}, "2024-01-31"},
        {"date", {2, "F4", 'D', 8}, "31/01/2024"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        redefine([&](dict_test::DicRow &row) {
            if (row.name == "F4") row = c.row;
        });
        mainwin::BROWSE *b = shown({}, false, c.what);
        QTableView *view = b->oBrwHab;
        const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        EXPECT_GE(view->columnWidth(columnOf(*b, "F4")),
                  view->fontMetrics().horizontalAdvance(c.shown) + margins);
        closeBrowse();
    }
}

// Table editing runs the dictionary's rules as the program registers them, on the row's
// stored record: a refused value is not stored and the rule's message shows; a UTM zone
// fills longitude and latitude from the stored coordinates.
TEST_F(BrowseRows, TableEditingRunsTheFieldRules)
{
    redefine([](dict_test::DicRow &row) {
        if (row.name == "F2") row = {2, "F2", 'C', 4, 0, "CHECK_4('abc')"};
        if (row.name == "F30") row = {2, "UTM_X", 'N', 9, 1};
        if (row.name == "F31") row = {2, "UTM_Y", 'N', 10, 1};
        if (row.name == "F32") row = {2, "UTM_ZONE", 'C', 3, 0, "CHECK_UTM()"};
        if (row.name == "F33") row = {2, "LONGITUDE", 'C', 12};
        if (row.name == "F34") row = {2, "LATITUDE", 'C', 12};
    });
    mainwin::BROWSE *b = shown({1, 2, 3}, true);
    xbase::WorkArea &hab = core::workspace().area("hab");
    ASSERT_TRUE(hab.lockFile());
    for (long n = 1; n <= 3; ++n) {
        go(n);
        hab.replace("UTM_X", Value::number(700000, 9, 1));
        hab.replace("UTM_Y", Value::number(5800000, 10, 1));
    }
    hab.unlock();
    b->refreshHab();
    scripted().log.clear();
    b->oBrwHab->setCurrentIndex(b->model()->index(1, 4));

    type(*b, "F2", "xyz");
    EXPECT_EQ(stored(2, "F2"), "h2");
    EXPECT_EQ(cell(*b, 1, "F2").trimmed(), "h2");
    EXPECT_EQ(scripted().texts("alert"), std::vector<std::string>{"Illegal character 'x'"});

    scripted().log.clear();
    type(*b, "UTM_ZONE", "31");
    double lng = 0, lat = 0;
    ASSERT_TRUE(core::UTMXYTOLNGLAT(700000, 5800000, "31", lng, lat));
    const auto degrees = [](double v) { return xbase::AllTrim(xbase::Str(v, 12, 6)); };
    EXPECT_EQ(stored(2, "UTM_ZONE"), "31");
    EXPECT_EQ(stored(2, "LONGITUDE"), degrees(lng));
    EXPECT_EQ(stored(2, "LATITUDE"), degrees(lat));
    EXPECT_EQ(stored(1, "LONGITUDE"), "");
    EXPECT_TRUE(scripted().texts("alert").empty());
}

// The browse on a real display for the developers to look at (run under a virtual X server
// with PLOTDESK_SCREENSHOT naming the PNG): dates with empty ones, marks, table editing.
TEST_F(BrowseRows, DISABLED_ScreenshotOfTheBrowse)
{
    const char *out = std::getenv("PLOTDESK_SCREENSHOT");
    ASSERT_NE(out, nullptr) << "PLOTDESK_SCREENSHOT names the PNG to write";
    redefine([](dict_test::DicRow &row) {
        if (row.name == "F4") row = {2, "F4", 'C', 8, 0, "", "@R 9999-99-99"};
    });
    mainwin::BROWSE *b = shown(range(1, 30), true);
    xbase::WorkArea &hab = core::workspace().area("hab");
    ASSERT_TRUE(hab.lockFile());
    for (long n = 1; n <= 30; n += 3) {
        go(n);
        hab.replace("F4", Value::character("202401" + std::to_string(10 + n / 3)));
    }
    hab.unlock();
    select({});
    b->refreshHab();
    b->oBrwHab->setCurrentIndex(b->model()->index(4, 4));
    key(b->oBrwHab, Qt::Key_Space);
    key(b->oBrwHab, Qt::Key_Space);
    b->KeyDown(mainwin::kKeyDel);
    mdi.showMaximized();
    b->oWndHab->showMaximized();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QPixmap shot = mdi.screen()->grabWindow(0);
    ASSERT_TRUE(shot.save(QString::fromLocal8Bit(out), "PNG"));
}
