// The forms of table entry offscreen, driven as a user would: "Add_Table_Dialog" creates the
// work table, the table window's grid takes covers cell by cell and moves on by row or by
// column, its buttons sort, delete, close, save and cancel, and the written relevés are read
// back from the database's tables.
#include "mainwin/test_browse_ops_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>

#include <deque>

#include "core/dictionary.h"
#include "mainwin/table_entry_dialogs.h"

using namespace browse_ops_test;

namespace
{

using Window = mainwin::TableEntryDialog;

QDialog *shownDialog(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return qobject_cast<QDialog *>(w);
    return nullptr;
}

Window *shownTable()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<Window *>(w); d && d->isVisible()) return d;
    return nullptr;
}

QPushButton *button(QWidget &d, const char *id)
{
    return d.findChild<QPushButton *>(id);
}

// A species row of the picker: {number, layer, name}.
Value pick(long nr, long layer, const std::string &name)
{
    return Value::array({Value::number(double(nr), 5), Value::number(double(layer), 1), Value::character(name)});
}

struct TableDialogs : ::testing::Test, OpsEnv {
    TableDialogs()
    {
        open({{38}, {40}}, {});
        g().nWinWidth = 1000;
        mainwin::setTableEntryWindows(&dialogs);
        mainwin::setSpeciesTablePicker([this]() -> std::optional<xbase::Array> {
            if (picks.empty()) return std::nullopt;
            xbase::Array rows = picks.front();
            picks.pop_front();
            return rows;
        });
        scripted().log.clear();
    }
    ~TableDialogs()
    {
        core::closeAreaQuietly(mainwin::kTableAlias);
        mainwin::setSpeciesTablePicker({});
        mainwin::setTableEntryWindows(nullptr);
    }

    std::string workFile() { return mainwin::workTableFile(*entry, access().cLocPwDir); }

    // Runs "Add a table": `create` on "Add_Table_Dialog" (none: it must not show), then
    // `work` on the table window (none: it must not show), which must leave it closed.
    void addTable(const std::function<void(QDialog &)> &create, const std::function<void(Window &)> &work)
    {
        bool tableSeen = false;
        auto onTable = [&] {
            QTimer::singleShot(0, [&] {
                Window *w = shownTable();
                tableSeen = w != nullptr;
                if (!w) return;
                if (work) work(*w);
                if (w->isVisible()) {
                    ADD_FAILURE() << "the table window stayed open";
                    w->done(0);
                }
            });
        };
        bool createSeen = false;
        if (create) {
            QTimer::singleShot(0, [&] {
                QDialog *d = shownDialog("Add_Table_Dialog");
                createSeen = d != nullptr;
                if (!d) return;
                if (work) onTable();
                create(*d);
                if (d->isVisible()) d->reject();
            });
        } else if (work) {
            onTable();
        }
        mainwin::ADDTABLE();
        QApplication::processEvents(); // the steps of a window that never showed
        EXPECT_EQ(createSeen, bool(create)) << "Add_Table_Dialog";
        EXPECT_EQ(tableSeen, bool(work)) << "the table window";
    }

    // The count and the scale (by name) chosen, then Create.
    static std::function<void(QDialog &)> choose(int count, const QString &scale, bool copy = false)
    {
        return [=](QDialog &d) {
            d.findChild<QSpinBox *>("101")->setValue(count);
            auto *scales = d.findChild<QComboBox *>("102");
            scales->setCurrentIndex(scales->findText(scale));
            if (copy) d.findChild<QCheckBox *>("103")->setChecked(true);
            button(d, "1")->click();
        };
    }

    // Types `text` into a cell and leaves it with `key`; the cell the cursor went to.
    static std::pair<int, int> type(Window &w, int row, int column, const QString &text,
                                    Qt::Key key = Qt::Key_Return)
    {
        mainwin::TableEntryGrid *grid = w.grid();
        const QModelIndex index = w.model()->index(row, column);
        grid->setCurrentIndex(index);
        grid->edit(index);
        auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(index));
        if (!editor) {
            ADD_FAILURE() << "no cell editor at " << row << "," << column;
            return {-1, -1};
        }
        editor->setText(text);
        QKeyEvent leave(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(editor, &leave);
        QApplication::processEvents();
        return {grid->currentIndex().row(), grid->currentIndex().column()};
    }

    // Every shown row: the name, then the covers joined by "|".
    static std::vector<std::string> shown(Window &w)
    {
        std::vector<std::string> out;
        const QAbstractItemModel *m = w.model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QString line = m->index(r, 0).data().toString();
            for (int c = 1; c < m->columnCount() - 1; ++c)
                line += "|" + m->index(r, c).data().toString();
            out.push_back(line.toStdString());
        }
        return out;
    }

    // The species rows of a written relevé: "species/cover/layer".
    std::vector<std::string> written(long releve)
    {
        std::vector<std::string> out;
        for (const std::string &line : records("pwabund.dbf"))
            if (value(line, "RELEVE_NR") == std::to_string(releve))
                out.push_back(value(line, "SPECIES_NR") + "/" + value(line, "COVER_CODE") + "/" +
                              value(line, "LAYER"));
        return out;
    }

    mainwin::TableEntryDialogs dialogs;
    std::deque<xbase::Array> picks;
};

const xbase::Array kThree = {pick(30, 0, "Quercus robur"), pick(10, 0, "Acer campestre"),
                                         pick(20, 1, "Fagus sylvatica")};

} // namespace

TEST_F(TableDialogs, CreatesTheTableTakesCoversAndSavesOneReleveAColumn)
{
    picks = {kThree};
    addTable(
        [](QDialog &d) {
            EXPECT_EQ(d.windowTitle(), "Add table");
            auto *scales = d.findChild<QComboBox *>("102");
            QStringList names;
            for (int i = 0; i < scales->count(); ++i)
                names << scales->itemText(i);
            EXPECT_EQ(names, (QStringList{"Percentage", "Two classes", "Braun-Blanquet", "Numbers (< 65025)",
                                          "Numbers (< 24000)"}));
            EXPECT_EQ(scales->currentIndex(), 0);
            EXPECT_FALSE(d.findChild<QCheckBox *>("103")->isEnabled()); // no earlier table
            choose(3, "Braun-Blanquet")(d);
        },
        [&](Window &w) {
            EXPECT_EQ(w.objectName(), "Add_Table_Big");
            EXPECT_EQ(w.windowTitle(), "Add table to database OPS, coverscale is 'Braun-Blanquet'");
            QStringList heads;
            for (int c = 0; c < w.model()->columnCount(); ++c)
                heads << w.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            EXPECT_EQ(heads.mid(1, 3), (QStringList{"1", "2", "3"}));
            EXPECT_EQ(heads.size(), 5);
            EXPECT_EQ(w.grid()->columnWidth(1), 25);
            EXPECT_EQ(w.grid()->columnWidth(0), 150);
            for (const char *id : {"102", "103", "104"})
                EXPECT_FALSE(button(w, id)->isEnabled()) << id << " without rows";
            button(w, "101")->click();
            for (const char *id : {"102", "103", "104"})
                EXPECT_TRUE(button(w, id)->isEnabled()) << id;
            // Each typed value: the cell shows it (or keeps its old one) and the cursor moves on.
            struct Case {
                int row, column;
                const char *typed, *stored;
                std::pair<int, int> next;
            } cases[] = {
                {0, 1, "r", "r", {0, 2}},
                {0, 2, "=", "+", {0, 3}},   // "=" is "+"
                {0, 3, "x", "", {1, 1}},    // not a code of the scale: refused, the next row
                {1, 1, "+", "+", {1, 2}},
                {2, 3, "r", "r", {2, 3}},   // the last cell stays
                {1, 1, "zz", "+", {1, 2}},  // a refused code leaves the old one
            };
            for (const Case &c : cases) {
                EXPECT_EQ(type(w, c.row, c.column, c.typed), c.next) << c.typed;
                EXPECT_EQ(w.model()->index(c.row, c.column).data().toString().toStdString(), c.stored) << c.typed;
            }
            EXPECT_EQ(shown(w), (std::vector<std::string>{"Quercus robur|r|+|", "Acer campestre|+||",
                                                          "Fagus sylvatica|||r"}));
            scripted().answers = {true};
            button(w, "103")->click();
        });
    EXPECT_EQ(scripted().texts("yesno"),
              std::vector<std::string>{"Are you sure you have finish the data entry and want to save the table?"});
    EXPECT_EQ(numbersOf(database::dbFile(folder, "pwhabita.dbf")), (std::vector<long>{38, 40, 41, 42, 43}));
    EXPECT_EQ(written(41), (std::vector<std::string>{"30/r/0", "10/+/0"}));
    EXPECT_EQ(written(42), (std::vector<std::string>{"30/+/0"}));
    EXPECT_EQ(written(43), (std::vector<std::string>{"20/r/1"}));
    EXPECT_FALSE(std::filesystem::exists(workFile() + ".dbf"));
    EXPECT_TRUE(std::filesystem::exists(workFile() + ".dbs"));

    // The next table may copy the species list of the one written.
    addTable(
        [](QDialog &d) {
            EXPECT_TRUE(d.findChild<QCheckBox *>("103")->isEnabled());
            choose(2, "Two classes", true)(d);
        },
        [](Window &w) {
            EXPECT_EQ(w.windowTitle(), "Add table to database OPS, coverscale is 'Two classes'");
            EXPECT_EQ(shown(w), (std::vector<std::string>{"Quercus robur||", "Acer campestre||",
                                                          "Fagus sylvatica||"}));
            button(w, "104")->click();
        });
}

TEST_F(TableDialogs, RowAndColumnEditMoveDifferently)
{
    picks = {kThree};
    addTable(choose(2, "Braun-Blanquet"), [](Window &w) {
        button(w, "101")->click();
        QPushButton *mode = button(w, "106");
        EXPECT_EQ(mode->text(), "C&olumn edit");
        EXPECT_EQ(mode->toolTip(), "Switch Row edit/Column edit ");
        struct Case {
            bool rowEdit;
            int row, column;
            std::pair<int, int> next;
        } cases[] = {
            {true, 0, 1, {0, 2}},  {true, 0, 2, {1, 1}},  {true, 2, 2, {2, 2}},
            {false, 0, 1, {1, 1}}, {false, 2, 1, {0, 2}}, {false, 2, 2, {2, 2}},
        };
        for (const Case &c : cases) {
            if ((mode->text() == "C&olumn edit") != c.rowEdit) mode->click();
            EXPECT_EQ(mode->text(), c.rowEdit ? "C&olumn edit" : "R&ow edit");
            EXPECT_EQ(type(w, c.row, c.column, "+"), c.next) << c.rowEdit << " " << c.row << "," << c.column;
        }
        button(w, "104")->click();
    });
}

TEST_F(TableDialogs, SortAndTypedSearchFollowTheNames)
{
    picks = {kThree};
    addTable(choose(1, "Braun-Blanquet"), [](Window &w) {
        button(w, "101")->click();
        QPushButton *sort = button(w, "107");
        EXPECT_EQ(sort->text(), "S&ort");
        const std::vector<std::string> entry = {"Quercus robur|", "Acer campestre|", "Fagus sylvatica|"};
        const std::vector<std::string> sorted = {"Acer campestre|", "Fagus sylvatica|", "Quercus robur|"};
        sort->click();
        EXPECT_EQ(sort->text(), "Unsort");
        EXPECT_EQ(shown(w), sorted);
        sort->click();
        EXPECT_EQ(sort->text(), "Sort");
        EXPECT_EQ(shown(w), entry);
        // A click on the header of a name column sorts as well.
        emit w.grid()->frozenView()->horizontalHeader()->sectionClicked(0);
        EXPECT_EQ(shown(w), sorted);
        EXPECT_EQ(sort->text(), "Unsort");

        // Typing on a name column searches the names in capitals, on from the current row:
        // "F", "FA" (Fagus still), "FAX" and "X" (nothing: it stays), "Q", "QA" missing, so "A".
        struct Case {
            const char *typed;
            int row; // in the sorted order
        } cases[] = {{"f", 1}, {"a", 1}, {"x", 1}, {"q", 2}, {"a", 0}};
        w.grid()->setCurrentIndex(w.model()->index(0, 0));
        for (const Case &c : cases) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A + (c.typed[0] - 'a'), Qt::NoModifier, c.typed);
            QApplication::sendEvent(w.grid(), &key);
            EXPECT_EQ(w.grid()->currentIndex().row(), c.row) << c.typed;
            EXPECT_EQ(w.grid()->currentIndex().column(), 0) << c.typed;
        }
        button(w, "104")->click();
    });
}

TEST_F(TableDialogs, DeleteAsksWithNoFirst)
{
    picks = {kThree};
    addTable(choose(1, "Braun-Blanquet"), [this](Window &w) {
        button(w, "101")->click();
        w.grid()->setCurrentIndex(w.model()->index(1, 1));
        scripted().answers = {false, true};
        button(w, "102")->click();
        EXPECT_EQ(w.model()->rowCount(), 3);
        button(w, "102")->click();
        EXPECT_EQ(shown(w), (std::vector<std::string>{"Quercus robur|", "Fagus sylvatica|"}));
        EXPECT_EQ(scripted().texts("noyes"), (std::vector<std::string>{"Delete ACER CAMPESTRE", "Delete ACER CAMPESTRE"}));
        button(w, "104")->click();
    });
}

TEST_F(TableDialogs, CloseKeepsTheCoversForTheNextTimeAndCancelErases)
{
    picks = {kThree};
    addTable(choose(2, "Braun-Blanquet"), [](Window &w) {
        button(w, "101")->click();
        type(w, 0, 2, "r");
        type(w, 2, 1, "=");
        // Escape leaves the cell as it was and the cursor on it.
        EXPECT_EQ(type(w, 1, 1, "r", Qt::Key_Escape), std::make_pair(1, 1));
        // Neither Escape nor the title bar closes the window.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&w, &escape);
        w.close();
        EXPECT_TRUE(w.isVisible());
        button(w, "104")->click();
    });
    EXPECT_TRUE(std::filesystem::exists(workFile() + ".dbf"));
    // Resumed without asking for a new table.
    addTable(nullptr, [this](Window &w) {
        EXPECT_EQ(shown(w), (std::vector<std::string>{"Quercus robur||r", "Acer campestre||", "Fagus sylvatica|+|"}));
        scripted().answers = {false, true};
        button(w, "2")->click(); // No: stays
        EXPECT_TRUE(w.isVisible());
        button(w, "2")->click();
    });
    EXPECT_EQ(scripted().texts("yesno"), (std::vector<std::string>{"Are you sure you want to quit without saving",
                                                                  "Are you sure you want to quit without saving"}));
    EXPECT_FALSE(std::filesystem::exists(workFile() + ".dbf"));
    EXPECT_EQ(numbersOf(database::dbFile(folder, "pwhabita.dbf")), (std::vector<long>{38, 40}));

    // An empty table is cancelled without a question.
    scripted().log.clear();
    addTable(choose(1, "Percentage"), [](Window &w) {
        // 25 pixels, or more where "100" needs it in the browse font.
        const int width = w.grid()->columnWidth(1);
        EXPECT_GE(width, 25);
        EXPECT_LE(QFontMetrics(w.grid()->font()).horizontalAdvance("100") + 3, width);
        button(w, "2")->click();
    });
    EXPECT_TRUE(scripted().texts("yesno").empty());
    EXPECT_FALSE(std::filesystem::exists(workFile() + ".dbf"));
}

TEST_F(TableDialogs, TheCountIsCheckedAndTheWindowFollowsDesktopAndScale)
{
    // 0 relevés is refused and the dialog stays; Cancel creates nothing.
    addTable(
        [this](QDialog &d) {
            d.findChild<QSpinBox *>("101")->setValue(0);
            button(d, "1")->click();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(scripted().texts("alert"), std::vector<std::string>{"Number of releves must be > than 0"});
            EXPECT_EQ(d.findChild<QSpinBox *>("101")->maximum(), 99);
            button(d, "2")->click();
        },
        nullptr);
    EXPECT_FALSE(std::filesystem::exists(workFile() + ".dbf"));

    // The window by the desktop's width, the cover columns by the scale.
    struct Case {
        int desktop;
        const char *scale, *window;
        int columnWidth;
        const char *typed, *stored, *widest;
    } cases[] = {{900, "Two classes", "Add_Table_Small", 25, "1", "1", "1"},
                 {901, "Numbers (< 65025)", "Add_Table_Big", 45, "12345", "12345", "99999"}};
    for (const Case &c : cases) {
        g().nWinWidth = c.desktop;
        picks = {xbase::Array{kThree[0]}};
        addTable(choose(1, c.scale), [&](Window &w) {
            EXPECT_EQ(w.objectName(), c.window);
            // The design's width, widened where the font needs more: the widest code is never cut.
            const int width = w.grid()->columnWidth(1);
            EXPECT_GE(width, c.columnWidth);
            const int margin =
                2 * (w.grid()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w.grid()) + 1) + 1;
            EXPECT_LE(QFontMetrics(w.grid()->font()).horizontalAdvance(c.widest) + margin, width) << c.widest;
            button(w, "101")->click();
            type(w, 0, 1, c.typed);
            EXPECT_EQ(shown(w), std::vector<std::string>{"Quercus robur|" + std::string(c.stored)});
            scripted().answers = {true};
            button(w, "2")->click();
        });
    }
}

TEST_F(TableDialogs, WithoutEditRightsNothingShows)
{
    access().nLevel = 3;
    access().lIsNetwork = false;
    addTable(nullptr, nullptr);
    EXPECT_EQ(scripted().texts("alert"),
              std::vector<std::string>{"You have NO permission to add releves to the database OPS"});
    EXPECT_FALSE(std::filesystem::exists(workFile() + ".dbf"));
}
