// The popup-list editor: its columns, who may edit, what edited cells store, what closing
// does to the table, its index and the loaded lists, the text export and the observers import.
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

#include "child_hold.h"
#include "core/table_swap.h"
#include "core_ui/drive.h"
#include "mainwin/test_popup_edit_env.h"
#include "xbase/runtime.h"

using popup_test::PopupEnv;
using xbase::Value;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Texts = std::vector<std::string>;

namespace
{

// Opens the editor of `name`, runs `step` in its dialog and leaves it through Close.
void inEditor(const std::string &name, const std::function<void(QDialog &, QTableView &)> &step)
{
    // Set by the callback, so a dialog that never appears fails the test rather than silently
    // skipping the expectations inside `step`.
    bool shown = false;
    // Registered before the editor is opened, because the callback must already have run when
    // OPENMRUPOPUP returns: `shown` is checked straight after it.
    drive::whenShown([&](QWidget *w) {
        shown = true;
        auto *dialog = qobject_cast<QDialog *>(w);
        auto *view = drive::child<QTableView>(w, "101");
        if (dialog && view) step(*dialog, *view);
        // Leaving through Close here means that the packing, index and reload work done on closing
        // is finished when inEditor returns, so callers can read the table from disk right after
        // it.
        drive::click(w, "2");
    });
    mainwin::OPENMRUPOPUP(name);
    EXPECT_TRUE(shown);
}

Texts headers(const QTableView &view)
{
    Texts out;
    for (int c = 0; c < view.model()->columnCount(); ++c)
        out.push_back(view.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    return out;
}

// Judged by the first row alone, so the list needs at least one record. A cell without a
// background yields an invalid QColor, which does not equal the grey.
std::vector<int> greyColumns(const QTableView &view)
{
    std::vector<int> out;
    for (int c = 0; c < view.model()->columnCount(); ++c)
        if (view.model()->index(0, c).data(Qt::BackgroundRole).value<QColor>() == QColor(239, 239, 239))
            out.push_back(c);
    return out;
}

// Three label columns followed by the classes: with ranges 3 + 3 * 4 = 15 headers, with means
// alone 3 + 2 * 2 = 7.
Texts coverHeaders(bool ranges)
{
    Texts out = {"CODE label", "DESCRIPTIO label", "IDENTITY label"};
    for (int n = 1; n <= (ranges ? 3 : 2); ++n)
        for (const std::string &h : ranges ? Texts{"Code ", "Mean ", "Min ", "Max "} : Texts{"Code ", "Mean "})
            out.push_back(h + std::to_string(n));
    return out;
}

} // namespace

// One list and the look its editor must have. `ranges` picks the kind of cover scale table the
// environment sets up, and `grey` holds column numbers counted from 0.
struct ColumnCase {
    const char *name;
    bool ranges;
    const char *list;
    Texts headers;
    std::vector<int> grey;
    int fixedPixels; // every column this wide; 0 none
};

class PopupColumns : public testing::TestWithParam<ColumnCase>
{
};

TEST_P(PopupColumns, HeadersShadesAndWidths)
{
    const ColumnCase &c = GetParam();
    PopupEnv env(c.ranges);
    inEditor(c.list, [&](QDialog &dialog, QTableView &view) {
        EXPECT_EQ(dialog.objectName(), "Edit_Popups32");
        EXPECT_EQ(headers(view), c.headers);
        EXPECT_EQ(greyColumns(view), c.grey);
        // A width of 0 ends the loop before its first turn, so those cases leave the widths
        // unchecked.
        for (int col = 0; c.fixedPixels && col < view.model()->columnCount(); ++col)
            EXPECT_EQ(view.columnWidth(col), c.fixedPixels);
    });
}

// The shading falls on every second column from 3 on: with ranges these are the Code and Min
// columns (3 is "Code 1", 5 is "Min 1", 7 is "Code 2"), with means alone just the Code columns 3
// and 5. "cover SCALES" also shows that a list is found whatever the case of its name.
INSTANTIATE_TEST_SUITE_P(
    Lists, PopupColumns,
    testing::Values(ColumnCase{"CoverScalesWithRanges", true, "Cover scales", coverHeaders(true), {3, 5, 7, 9, 11, 13}, 0},
                    ColumnCase{"CoverScalesWithMeans", false, "cover SCALES", coverHeaders(false), {3, 5}, 0},
                    ColumnCase{"UndescribedFieldByName", true, "Habitat types", {"CODE label", "Descriptio"}, {}, 0},
                    ColumnCase{"Dictionary", true, "Database dictionary",
                               {"Long description", "Short description"}, {}, 350}),
    [](const auto &info) { return std::string(info.param.name); });

// The access level and edition flags, with what they must allow. In the rows below `imports` holds
// exactly where both `edits` and `kvd` do: the KVD edition alone does not open the import to
// someone who may only view.
struct EditionCase {
    const char *name;
    int level;
    bool qrn, network, kvd;
    bool edits, imports;
};

class PopupEditions : public testing::TestWithParam<EditionCase>
{
};

TEST_P(PopupEditions, WhoMayEditAndImport)
{
    const EditionCase &c = GetParam();
    PopupEnv env;
    // The rights are set before the editor opens, since the title, the buttons and the cell flags
    // are all checked on the dialog as it first appears.
    env.access().nLevel = c.level;
    env.access().lIsNetwork = c.network;
    env.g().lQrnVersion = c.qrn;
    env.g().lKvdVersion = c.kvd;
    inEditor("Observers", [&](QDialog &dialog, QTableView &view) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), std::string(c.edits ? "Edit" : "View") + " popup list 'Observers'");
        for (const char *id : {"102", "103"})
            EXPECT_EQ(drive::child<QWidget>(&dialog, id)->isEnabled(), c.edits) << id;
        EXPECT_EQ(drive::child<QWidget>(&dialog, "105")->isEnabled(), c.imports);
        EXPECT_TRUE(drive::child<QWidget>(&dialog, "104")->isEnabled());
        EXPECT_EQ(bool(view.model()->flags(view.model()->index(0, 1)) & Qt::ItemIsEditable), c.edits);
        // A viewer selects whole rows, an editor single cells, which have to be current to be
        // changed.
        EXPECT_EQ(view.selectionBehavior(),
                  c.edits ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
        dialog.reject(); // Escape or the close box: Close is the only way out
        EXPECT_TRUE(dialog.isVisible());
    });
}

// Level 0 edits except in the QRN edition without a network; level 1 does not edit, even with the
// KVD flag set.
INSTANTIATE_TEST_SUITE_P(Editions, PopupEditions,
                         testing::Values(EditionCase{"Manager", 0, false, false, false, true, false},
                                         EditionCase{"KvdManager", 0, false, false, true, true, true},
                                         EditionCase{"QrnSingleUser", 0, true, false, true, false, false},
                                         EditionCase{"QrnNetwork", 0, true, true, false, true, false},
                                         EditionCase{"FullEditingUser", 1, false, false, true, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The import replaces the whole list with observers: it is offered for the observers list
// by the list's own name, wherever the list is kept, and never for another list or the
// dictionary kept in a folder of that name.
TEST(PopupEdit, ImportIsOfferedByTheListsOwnName)
{
    // The first three rows vary the folder, the letter case and the file name of the observers
    // list; the others put a different list on a path that contains the same word, so a test on
    // the path alone would fail them.
    struct Case {
        const char *name;
        int file;
        const char *path;
        bool offered;
    } cases[] = {
        {"Observers", 8, "wncodes", true},
        {"Observers", 8, "/data/kvd/WnCodes", true},
        {"Observers", 8, "C:\\KVD\\wncodes2010", true},
        {"Authors", 2, "/data/WNCODES/authors", false},
        {"Cover scales", 6, "C:\\KVD\\WNCODES\\pwscale", false},
        {"Database dictionary", mainwin::kDictionaryFile, "/data/WNCODES/dbasedic", false},
        {"Database dictionary", mainwin::kDictionaryFile, "/data/kvd/wncodes", false},
    };
    PopupEnv env;
    // With the KVD flag on, a refusal can come only from the list itself.
    env.g().lKvdVersion = true;
    for (const Case &c : cases) {
        // The editor is built but not opened, so the paths need not exist; canImport has to decide
        // from the description of the list.
        const mainwin::PopupEditor editor({c.name, c.file, c.path, 0});
        EXPECT_EQ(editor.canImport(), c.offered) << c.name << " " << c.path;
    }
}

// The dictionary can be edited, as its title says, yet buttons 102 and 103 are off: its rows stand
// for fields, so labels may change but the set of rows may not.
TEST(PopupEdit, DictionaryLabelsAreEditedInPlaceOnly)
{
    PopupEnv env;
    inEditor("Database dictionary", [&](QDialog &dialog, QTableView &view) {
        EXPECT_EQ(dialog.windowTitle(), "Edit popup list 'Database dictionary'");
        EXPECT_EQ(view.model()->rowCount(), 36); // the header fields only
        EXPECT_FALSE(drive::child<QWidget>(&dialog, "102")->isEnabled());
        EXPECT_FALSE(drive::child<QWidget>(&dialog, "103")->isEnabled());
        drive::HelpPages help;
        drive::click(&dialog, "998");
        EXPECT_EQ(help.pages, Texts{core::ui::helpPage(53)});
        // The literal is split after \xa9 because the "c" that follows is a hex digit and would be
        // read as part of the escape. Row 5 here is the entry at(5) checked below, where the
        // reloaded text holds the single byte \xe9 for the accented letter.
        EXPECT_TRUE(view.model()->setData(view.model()->index(5, 0), QString::fromUtf8("Couverture \xc3\xa9" "chelle"),
                                          Qt::EditRole));
    });
    // Written in OEM, and the dictionary loaded again.
    EXPECT_EQ(core::dictText(env.g().aDict.at(1).at(5), core::kDicDesc), "Couverture \xe9" "chelle");
}

// `column` serves both as the column in the view and as the field number in the table, so it must
// mean the same in both. `stored` includes the blanks that fill the field.
struct WriteCase {
    const char *name;
    const char *list;
    int column;
    QString typed;
    std::string stored; // the field's bytes afterwards
};

class PopupWrites : public testing::TestWithParam<WriteCase>
{
};

TEST_P(PopupWrites, EditedCellIsStoredInTheTablesForm)
{
    const WriteCase &c = GetParam();
    PopupEnv env;
    // The two orders differ on purpose: authors holds 0002, 0001, 0003 and wncodes 0012, 0003, so
    // row 0 of the view is the second record in both. An edit written by row number would land in
    // the wrong record.
    uint32_t recno = 0;
    inEditor(c.list, [&](QDialog &, QTableView &view) {
        // The first row in code order is record 2 in both lists.
        recno = 2;
        EXPECT_TRUE(view.model()->setData(view.model()->index(0, c.column), c.typed, Qt::EditRole));
    });
    // The table is opened anew after the editor has closed, so the check reads what reached the
    // disk and not what the model remembers.
    auto t = xbase::DbfTable::open(env.table(c.list == std::string("Observers") ? "wncodes" : "authors"), {true, true});
    t->go(recno);
    // The raw bytes show padding and code page, which a converted value could hide.
    EXPECT_EQ(std::string(t->raw(c.column)), c.stored);
}

// For a list with a code rule the typed text is trimmed and then filled with zeros to four places,
// " 7 " becoming "0007". An empty code must stay blank and not turn into "0000". Authors has no
// such rule, so "7" is just padded with blanks. The u-umlaut is \x81 in OEM.
INSTANTIATE_TEST_SUITE_P(
    Cells, PopupWrites,
    testing::Values(WriteCase{"RuledCodePaddedWithZeros", "Observers", 0, " 7 ", "0007"},
                    WriteCase{"RuledCodeEmptyStaysEmpty", "Observers", 0, "", "    "},
                    WriteCase{"CodeWithoutRuleAsTyped", "Authors", 0, "7", "7   "},
                    WriteCase{"TextStoredInOem", "Authors", 1, QString::fromUtf8("M\xc3\xbcller"),
                              xbase::PadR("M\x81ller", 30)}),
    [](const auto &info) { return std::string(info.param.name); });

// A key pressed while a cell is being edited, and the description the record must hold afterwards.
struct KeyCase {
    const char *name;
    int key;
    const char *stored;
};

class PopupCellKeys : public testing::TestWithParam<KeyCase>
{
};

TEST_P(PopupCellKeys, LeavingTheCellWritesEscapeDoesNot)
{
    const KeyCase &c = GetParam();
    PopupEnv env;
    inEditor("Authors", [&](QDialog &, QTableView &view) {
        const QModelIndex cell = view.model()->index(0, 1);
        view.setCurrentIndex(cell);
        view.edit(cell);
        // The line edit exists only once view.edit has run, as a child of the viewport. If it is
        // missing, the ASSERT leaves just this lambda, and inEditor still closes the dialog.
        auto *edit = view.viewport()->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), "Abels");
        edit->setText("Abeel");
        // Sent to the line edit itself, so that it passes through the event filter of the view's
        // delegate, which decides between committing and dropping the text.
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(edit, &press);
        QApplication::processEvents(); // Return commits through a queued call
    });
    // records() lists in record order, so the edited first row, code 0001, is found at index 1.
    EXPECT_EQ(popup_test::records(env.table("authors")).at(1).second, c.stored);
}

INSTANTIATE_TEST_SUITE_P(Keys, PopupCellKeys,
                         testing::Values(KeyCase{"Return", Qt::Key_Return, "Abeel"},
                                         KeyCase{"Tab", Qt::Key_Tab, "Abeel"},
                                         KeyCase{"Escape", Qt::Key_Escape, "Abels"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PopupEdit, LogicalCellOffersYesAndNo)
{
    PopupEnv env;
    // files.dbf has logical columns; the dictionary lists it as "Files".
    env.g().aFiles[0][core::kFilesDesc] = Value::character("Files");
    // The first dictionary entry is pointed at the files table itself, which makes it open as a
    // list under the name "Files".
    env.g().aFiles[0][core::kFilesName] = Value::character(env.popup() + "files");
    inEditor("Files", [&](QDialog &, QTableView &view) {
        const QModelIndex menu = view.model()->index(1, 4);
        // The text is filled to three characters, hence the blank after "No".
        EXPECT_EQ(menu.data().toString(), "No ");
        view.setCurrentIndex(menu);
        view.edit(menu);
        auto *choice = view.findChild<QComboBox *>();
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->count(), 2);
        choice->setCurrentIndex(0);
        // QComboBox emits activated for a choice by the user, not for setCurrentIndex, so the test
        // has to emit it to have the choice taken over.
        emit choice->activated(0);
        EXPECT_EQ(view.model()->index(1, 4).data().toString(), "Yes");
    });
    // Row 1 of the view is record 2, and column 4 is field 4, read back from disk as a logical
    // value.
    auto t = xbase::DbfTable::open(env.popup() + "files.dbf", {true, true});
    t->go(2);
    EXPECT_TRUE(t->get(4).logical());
}

// Both failures must make open() return false, give one message each and leave no work area
// behind.
TEST(PopupEdit, OpenAndLockFailuresEndTheEditor)
{
    PopupEnv env;
    // Without the extension, as the messages name the table.
    const std::string path = env.popup() + "habtypes";
    {
        // Another user holds the whole table: the retry question is answered No.
        ChildHold other([&](xbase::Workspace &ws) {
            return ws.open(env.table("habtypes"), "other", {true, false}).lockFile();
        });
        // held() reports whether the other side got its lock; without it the editor would open
        // normally and the case would prove nothing.
        ASSERT_TRUE(other.held());
        env.scripted().answers.push_back(false);
        mainwin::PopupEditor editor(*mainwin::findPopupList("Habitat types"));
        EXPECT_FALSE(editor.open());
    }
    // The block above has ended, so the other user's lock is gone and the missing table is the one
    // cause left for the second failure.
    std::filesystem::rename(env.table("habtypes"), env.table("moved"));
    mainwin::PopupEditor editor(*mainwin::findPopupList("Habitat types"));
    EXPECT_FALSE(editor.open());
    EXPECT_EQ(env.scripted().texts("alert"), (Texts{"Unable to lock " + path, "Unable to open " + path}));
    // "pop" is the alias the editor works under; an area left open after a failure would still be
    // found here.
    EXPECT_EQ(core::workspace().find("pop"), nullptr);
}

// What is done in the editor and what closing must leave behind. `reloads` tells whether the lists
// in memory are read again.
struct CloseCase {
    const char *name;
    const char *list;
    const char *table;
    int deletions;
    const char *edit; // a new description for the first row, its time stamp then set back
    Pairs onDisk;     // the table's records afterwards
    bool indexKept;
    bool reloads;
};

class PopupClose : public testing::TestWithParam<CloseCase>
{
};

TEST_P(PopupClose, PacksErasesTheIndexAndReloads)
{
    const CloseCase &c = GetParam();
    PopupEnv env;
    // Puts a mark on the loaded lists that a reload wipes out, so marked() afterwards tells
    // whether one took place.
    env.markLoaded();
    const mainwin::FileStamp before = mainwin::fileStamp(env.table(c.table));
    inEditor(c.list, [&](QDialog &dialog, QTableView &view) {
        // Each deletion asks a question, so a Yes is queued before each click. The deleted row
        // leaves the view, which makes row 0 the next record: two rounds on the habitat types
        // remove H1 and H2 and leave H3.
        for (int i = 0; i < c.deletions; ++i) {
            env.scripted().answers.push_back(true);
            view.setCurrentIndex(view.model()->index(0, 0));
            drive::click(&dialog, "103");
        }
        if (c.edit) {
            EXPECT_TRUE(view.model()->setData(view.model()->index(0, 1), c.edit, Qt::EditRole));
            // Same size and time stamp as when opened: only the write itself tells.
            popup_test::setStamp(env.table(c.table), before);
        }
    });
    EXPECT_EQ(env.scripted().texts("yesno").size(), size_t(c.deletions));
    // A record that is merely marked as deleted would show up with a "*" before its code, so this
    // comparison also proves that the table was packed.
    EXPECT_EQ(popup_test::records(env.table(c.table)), c.onDisk);
    // A reload is expected to leave an index in place too, so of these cases only
    // UnloadedListDeletions ends without one.
    EXPECT_EQ(std::filesystem::exists(env.index(c.table)), c.indexKept || c.reloads);
    EXPECT_EQ(env.marked(), !c.reloads);
    if (c.reloads && std::string(c.table) == "authors") {
        Pairs expected = c.onDisk;
        // In memory the authors are ordered by name, not by record: 0002 Bakker, 0001 Abelsen,
        // 0003 Claes on disk become Abelsen, Bakker, Claes.
        std::sort(expected.begin(), expected.end(), [](auto &a, auto &b) { return a.second < b.second; });
        EXPECT_EQ(env.loaded(2), expected);
    }
    if (c.indexKept) {
        // A kept index lists the records as they now stand.
        xbase::Workspace ws;
        xbase::WorkArea &area = ws.open(env.table(c.table), "check", {true, true});
        area.addIndex(env.index(c.table));
        // Walking the table through the index reveals entries for packed records or a wrong order,
        // which reading it in record order would not.
        area.setOrder(size_t(1));
        Texts codes;
        for (area.goTop(); !area.eof(); area.skip())
            codes.push_back(xbase::RTrim(area.fieldValue(0).str()));
        Texts expected;
        for (const auto &[code, description] : c.onDisk)
            expected.push_back(code);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(codes, expected);
    }
    EXPECT_EQ(env.scripted().texts("alert"), Texts{});
}

// Deleting packs the table in each of the three lists. Authors is also held in memory and so
// reloads; the habitat types are not and just lose their index; the references keep theirs, which
// must then match the packed table. Opening and closing without a change must cause neither a pack
// nor a reload.
INSTANTIATE_TEST_SUITE_P(
    Lists, PopupClose,
    testing::Values(
        CloseCase{"LoadedListDeletions", "Authors", "authors", 2, nullptr, {{"0003", "Claes"}}, false, true},
        CloseCase{"LoadedListEditInTheSameSecond", "Authors", "authors", 0, "Abelsen",
                  {{"0002", "Bakker"}, {"0001", "Abelsen"}, {"0003", "Claes"}}, true, true},
        CloseCase{"UnloadedListDeletions", "Habitat types", "habtypes", 2, nullptr, {{"H3", "Bog"}}, false, false},
        CloseCase{"ReferencesKeepTheirIndex", "REFERENCES", "pwrefenc", 2, nullptr, {{"R3", "Brown 2010"}}, true,
                  false},
        CloseCase{"OpenedWithoutChange", "Authors", "authors", 0, nullptr,
                  {{"0002", "Bakker"}, {"0001", "Abels"}, {"0003", "Claes"}}, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PopupEdit, DeletionRefusedWithoutExclusiveAccess)
{
    PopupEnv env;
    // Declared outside the step so that it stays open while the editor closes, which is when
    // exclusive access is asked for.
    std::unique_ptr<xbase::DbfTable> other;
    inEditor("Habitat types", [&](QDialog &dialog, QTableView &view) {
        env.scripted().answers.push_back(true);
        view.setCurrentIndex(view.model()->index(0, 0));
        drive::click(&dialog, "103");
        // Opened after the deletion, so marking the record still succeeds and just the packing is
        // refused.
        other = xbase::DbfTable::open(env.table("habtypes"), {true, true});
    });
    EXPECT_EQ(env.scripted().texts("yesno"), Texts{"Delete 'Heath' ?"});
    EXPECT_EQ(env.scripted().texts("alert"),
              Texts{"Unable to open " + env.popup() + "habtypes.dbf in exclusive mode"});
    // Released before the table is read again.
    other.reset();
    // The refused pack loses nothing: H1 is still there, marked as deleted, and the other records
    // are unchanged.
    EXPECT_EQ(popup_test::records(env.table("habtypes")),
              (Pairs{{"*H1", "Heath"}, {"H2", "Dunes"}, {"H3", "Bog"}}));
}

// ---- Export ---------------------------------------------------------------------------

struct ExportCase {
    // A list and the text its export must give. `ranges` again picks the kind of cover scale
    // table.
    const char *name;
    bool ranges;
    const char *list;
    std::string expected; // after the date line; "golden:<file>" for a file of tests/data
};

class PopupExport : public testing::TestWithParam<ExportCase>
{
};

TEST_P(PopupExport, WritesAnsiLinesEndingCrLf)
{
    const ExportCase &c = GetParam();
    PopupEnv env(c.ranges);
    const auto list = mainwin::findPopupList(c.list);
    ASSERT_TRUE(list);
    mainwin::PopupEditor editor(*list);
    ASSERT_TRUE(editor.open());
    const std::string file = env.env.root.path() + "Scales.TXT";
    // Queued as the answer to the file question. Its capitals matter: the file is written under
    // the name as given, while the heading and the progress text show it in lower case.
    env.scripted().paths.push_back(file);
    editor.exportList();
    editor.close();
    std::string expected = c.expected;
    // 7 is the length of "golden:"; the rest is the file name.
    if (expected.starts_with("golden:")) expected = popup_test::bytesOf(PLOTDESK_TEST_DIR "/data/" + expected.substr(7));
    const std::string head = "File: scales.txt\r\nDate: " + xbase::DToC(xbase::Today()) + "\r\n\r\n";
    EXPECT_EQ(popup_test::bytesOf(file), head + expected);
    EXPECT_EQ(env.scripted().texts("meter").back(), "Export to scales.txt");
}

// A cover scale gives a heading, one line per class and a blank line; a scale without classes,
// such as 00, has the heading and the blank line alone. Other lists give one line per record, each
// field at its full width with two blanks after it.
INSTANTIATE_TEST_SUITE_P(
    Lists, PopupExport,
    testing::Values(ExportCase{"ScaleWithRanges", true, "Cover scales", "golden:popup_scale_ranges.txt"},
                    ExportCase{"ScaleWithMeans", false, "Cover scales",
                               "00 Percentage\r\n\r\n01 Two classes\r\n   1 -> 5.0\r\n\r\n"
                               "02 Braun-Blanquet\r\n   r -> 1.0\r\n   + -> 2.0\r\n\r\n"},
                    ExportCase{"OtherList", true, "Habitat types",
                               "H1   " + xbase::PadR("Heath", 30) + "  \r\nH2   " + xbase::PadR("Dunes", 30) +
                                   "  \r\nH3   " + xbase::PadR("Bog", 30) + "  \r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PopupEdit, ExportConvertsToAnsi)
{
    PopupEnv env;
    const auto list = mainwin::findPopupList("Observers");
    mainwin::PopupEditor editor(*list);
    ASSERT_TRUE(editor.open());
    // The name goes in as ANSI \xfc, is kept in the table in OEM and must come out as \xfc again;
    // an export that copied the stored bytes would write \x81.
    ASSERT_TRUE(editor.write(0, 1, Value::character("M\xfcller")));
    const std::string file = env.env.root.path() + "observers.txt";
    env.scripted().paths.push_back(file);
    editor.exportList();
    editor.close();
    EXPECT_NE(popup_test::bytesOf(file).find("0003  " + xbase::PadR("M\xfcller", 30) + "  \r\n"), std::string::npos);
}

// ---- Import ---------------------------------------------------------------------------

namespace
{

// Answers the import from memory and notes each request in `queries`, so a test can check both the
// requests and their order.
struct FakeAccess : platform::QueryConnection {
    std::optional<bool> table = true;
    std::vector<platform::QueryRow> rows;
    // The default lies beyond any row number, so no fetch fails unless a test asks for it.
    size_t failAt = SIZE_MAX; // the fetch of this row fails
    // Borrowed from the test. It must be set before the connection is used and outlive it, because
    // the connection itself is handed over to the import.
    std::vector<std::string> *queries = nullptr;
    std::vector<std::string> errs;

    std::optional<bool> hasTable(const std::string &name) override
    {
        queries->push_back("table " + name);
        return table;
    }
    bool query(const std::string &sql, const std::function<bool(const platform::QueryRow &)> &row) override
    {
        queries->push_back(sql);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i == failAt) {
                // The rows before this one have already been passed on, so with failAt 2 the
                // import holds two good rows when the failure arrives.
                errs = {"[MDBTools] Fetch failed", "Connection lost"};
                return false;
            }
            // A callback that returns false ends the reading early, but the query itself still
            // counts as successful; the reason is then the caller's to report.
            if (!row(rows[i])) return true;
        }
        return true;
    }
    std::vector<std::string> errors() const override { return errs; }
};

} // namespace

// One source to import from. `connects`, `table` and `failAt` each break a different stage: the
// session, the check for the table, and the reading of the rows.
struct ImportCase {
    const char *name;
    const char *file;
    bool connects;
    std::optional<bool> table;
    size_t failAt;
    std::vector<platform::QueryRow> rows;
    Pairs records;           // empty: the list stays byte for byte as it was
    Texts messages;          // alert and stop texts
};

class PopupImport : public testing::TestWithParam<ImportCase>
{
};

// In the column order of kSelect: name, initials, code. The text is UTF-8. The blanks after
// "Jansen" must be trimmed, and empty initials still leave the comma, as in "Jansen, P." beside
// "M\xfcller,".
const std::vector<platform::QueryRow> kObservers = {
    {"Jansen   ", "P.", "0012"}, {"de Vries", "A.B.", "0007"}, {"M\xc3\xbcller", "", "0020"}};
const char *kSelect = "SELECT [achternaam],[initialen],[waarnemerscode] FROM [ADRESSEN VAN WAARNEMERS]";

TEST_P(PopupImport, ReplacesTheListOnlyWhenEveryRowWasRead)
{
    const ImportCase &c = GetParam();
    PopupEnv env;
    env.g().lKvdVersion = true;
    const std::string dbf = env.table("wncodes"), cdx = env.index("wncodes");
    // Both files are read before the editor opens, so any byte touched by opening, a failed import
    // or closing would show.
    const std::string dbfBefore = popup_test::bytesOf(dbf), cdxBefore = popup_test::bytesOf(cdx);
    std::vector<std::string> queries;
    std::vector<std::string> connections;
    // The opener is global and refers to local variables of this test, so it has to be reset
    // before they go out of scope.
    mainwin::setQueryOpener([&](const std::string &text) {
        connections.push_back(text);
        platform::QueryConnect result;
        if (!c.connects) {
            result.errors = {"[unixODBC][Driver Manager]Can't open lib 'MDBTools' : file not found"};
            return result;
        }
        auto fake = std::make_unique<FakeAccess>();
        fake->table = c.table;
        fake->rows = c.rows;
        fake->failAt = c.failAt;
        fake->queries = &queries;
        result.connection = std::move(fake);
        return result;
    });
    const auto list = mainwin::findPopupList("Observers");
    mainwin::PopupEditor editor(*list);
    ASSERT_TRUE(editor.open());
    ASSERT_TRUE(editor.canImport());
    const std::string file = env.env.root.path() + c.file;
    env.scripted().paths.push_back(file);
    EXPECT_EQ(editor.importList(), !c.records.empty());
    EXPECT_TRUE(editor.editing());
    // After a refusal the editor shows the two records it started with, and in either case it goes
    // on editing.
    EXPECT_EQ(editor.rowCount(), c.records.empty() ? 2u : c.records.size());
    editor.close();
    mainwin::setQueryOpener(nullptr);

    // Alerts come first and stops after them, whatever order they were shown in; each case expects
    // one message at most.
    Texts messages = env.scripted().texts("alert");
    for (const std::string &t : env.scripted().texts("stop"))
        messages.push_back(t);
    EXPECT_EQ(messages, c.messages);
    for (const auto &entry : env.scripted().log) {
        if (entry.kind == "stop") {
            EXPECT_EQ(entry.title, "ODBC session not successfully initialized, aborting...");
        }
    }
    if (c.records.empty()) {
        EXPECT_EQ(popup_test::bytesOf(dbf), dbfBefore);
        EXPECT_EQ(popup_test::bytesOf(cdx), cdxBefore);
        return;
    }
    EXPECT_EQ(connections, Texts{"DRIVER={MDBTools};DBQ=" + file});
    // The table is looked for before it is read, and each request is made once.
    EXPECT_EQ(queries, (Texts{"table ADRESSEN VAN WAARNEMERS", kSelect}));
    // On disk the records keep the order in which they were read, in OEM (\x81); the loaded list
    // below is sorted by code and in ANSI (\xfc).
    EXPECT_EQ(popup_test::records(dbf), c.records);
    // Reloaded: list 3 in code order.
    EXPECT_EQ(env.loaded(3), (Pairs{{"0007", "de Vries, A.B."}, {"0012", "Jansen, P."}, {"0020", "M\xfcller,"}}));
}

// The width checks apply to the finished text: "Vandenbroucke-Oosterhuis" has 24 characters and
// would fit, but with ", J.P.M." it comes to 32, over the 30 allowed. When two codes are too long,
// 00031 and 00032, just the first is reported. A single bad row refuses the whole import, even
// after good ones.
INSTANTIATE_TEST_SUITE_P(
    Sources, PopupImport,
    testing::Values(
        ImportCase{"EveryRowRead", "kvd.mdb", true, true, SIZE_MAX, kObservers,
                   {{"0012", "Jansen, P."}, {"0007", "de Vries, A.B."}, {"0020", "M\x81ller,"}}, {}},
        ImportCase{"FailsMidway", "kvd.mdb", true, true, 2, kObservers, {}, {"[MDBTools] Fetch failed\nConnection lost"}},
        ImportCase{"NoSession", "kvd.mdb", false, true, SIZE_MAX, kObservers, {},
                   {"[unixODBC][Driver Manager]Can't open lib 'MDBTools' : file not found"}},
        ImportCase{"TableMissing", "kvd.mdb", true, false, SIZE_MAX, kObservers, {},
                   {"De tabel 'ADRESSEN VAN WAARNEMERS' ontbreekt in de database"}},
        ImportCase{"CharacterTheListCannotStore", "kvd.mdb", true, true, SIZE_MAX,
                   {{"Jansen", "P.", "0012"}, {"\xc5\x81ukasz", "", "0030"}}, {},
                   {"The observer '0030' holds a character the list cannot store (U+0141)"}},
        ImportCase{"CodeWiderThanTheList", "kvd.mdb", true, true, SIZE_MAX,
                   {{"Jansen", "P.", "0012"}, {"Bakker", "J.", "00031"}, {"Claes", "", "00032"}}, {},
                   {"The observer '00031' has a code longer than the list holds (4 characters)"}},
        ImportCase{"NameWiderThanTheList", "kvd.mdb", true, true, SIZE_MAX,
                   {{"Jansen", "P.", "0012"}, {"Vandenbroucke-Oosterhuis", "J.P.M.", "0040"}}, {},
                   {"The observer '0040' has a name longer than the list holds (30 characters)"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PopupEdit, ImportThatCannotSwapShowsTheListAsTheEditorHadIt)
{
    PopupEnv env;
    env.g().lKvdVersion = true;
    std::vector<std::string> queries;
    mainwin::setQueryOpener([&](const std::string &) {
        auto fake = std::make_unique<FakeAccess>();
        fake->rows = kObservers;
        fake->queries = &queries;
        return platform::QueryConnect{std::move(fake), {}};
    });
    // Returning false at the "journal" step makes the swap fail after every row has been read and
    // accepted. The hook is global too, so it is cleared right after the import.
    core::setTableSwapHook([](std::string_view step) { return step != "journal"; });
    mainwin::PopupEditor editor(*mainwin::findPopupList("Observers"));
    ASSERT_TRUE(editor.open());
    env.scripted().paths.push_back(env.env.root.path() + "kvd.mdb");
    EXPECT_FALSE(editor.importList());
    core::setTableSwapHook({});
    mainwin::setQueryOpener(nullptr);
    // Still in code order (record order is 0012, 0003), and held locked again.
    ASSERT_EQ(editor.rowCount(), 2u);
    // The view must be back in index order, not merely filled again, or the rows would have
    // changed places under the user.
    EXPECT_EQ((Texts{editor.text(0, 0), editor.text(1, 0)}), (Texts{"0003", "0012"}));
    {
        ChildHold other([&](xbase::Workspace &ws) {
            return ws.open(env.table("wncodes"), "other", {true, false}).lockFile();
        });
        // A lock that the other side could get would mean that the editor goes on without its hold
        // on the table.
        EXPECT_FALSE(other.held());
    }
    editor.close();
    EXPECT_EQ(popup_test::records(env.table("wncodes")), (Pairs{{"0012", "Jansen, P."}, {"0003", "Bakker, J."}}));
    EXPECT_EQ(env.scripted().texts("alert").size(), 1u); // the refused swap
}

TEST(PopupEdit, ImportRefusesAFileNameTheDriverCannotTake)
{
    PopupEnv env;
    env.g().lKvdVersion = true;
    // Shows that the name is refused before a connection is even tried.
    bool opened = false;
    mainwin::setQueryOpener([&](const std::string &) {
        opened = true;
        return platform::QueryConnect{};
    });
    mainwin::PopupEditor editor(*mainwin::findPopupList("Observers"));
    ASSERT_TRUE(editor.open());
    // A semicolon separates the settings of an ODBC connection string, so this name put after DBQ=
    // would end at "/data/kvd" and the rest would be read as a second DRIVER setting.
    env.scripted().paths.push_back("/data/kvd;DRIVER=other.mdb");
    EXPECT_FALSE(editor.importList());
    editor.close();
    mainwin::setQueryOpener(nullptr);
    EXPECT_FALSE(opened);
    EXPECT_EQ(env.scripted().texts("alert"),
              Texts{"The name of /data/kvd;DRIVER=other.mdb holds \";\", which the Access driver cannot read"});
}
