// The catalogue dialogs offscreen: resource names, control ids and captions, the tree of
// area, species list and folder, the picker's accept and cancel paths, and action mode.
#include "database/opendb_env.h"

#include "database/catalogue.h"
#include "database/ui/select_db.h"

#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

namespace
{

using namespace opendb_test;

// Drives the database selection dialog without a user. The fixture puts three databases on disk
// and reads them into the global catalogue, each test builds dialogs over that catalogue, and the
// helpers find widgets by object name and flatten the tree and the list into strings that can be
// compared whole. Results are read from the global selection `aDbfSels`, from the scripted log of
// alerts or from the names an action received. The selection and the log outlive a dialog, so a
// test that opens several clears what it checks again.
template <class T> T *control(QDialog &dialog, const char *id)
{
    T *widget = dialog.findChild<T *>(id);
    // A missing id is reported by name and null is still returned, because gtest's fatal
    // assertions only work in void functions. Callers dereference the result at once, so the id
    // has to exist.
    EXPECT_TRUE(widget) << id;
    return widget;
}

// Walks the tree depth first, parents before children, giving one line per node: two spaces per
// level, the text, then the string stored under `Qt::UserRole + 1` in brackets. A parent that is
// collapsed gets " closed", so comparing the lines also checks expansion.
std::vector<std::string> treeLines(QTreeWidget &tree)
{
    std::vector<std::string> out;
    // A `std::function` because the lambda calls itself through the captured name.
    std::function<void(QTreeWidgetItem *, std::string)> walk = [&](QTreeWidgetItem *item, std::string indent) {
        // A leaf is not reported as expanded by Qt, so nodes without children are exempt from the
        // " closed" mark.
        out.push_back(indent + item->text(0).toStdString() + " [" +
                      item->data(0, Qt::UserRole + 1).toString().toStdString() + "]" +
                      (item->isExpanded() || item->childCount() == 0 ? "" : " closed"));
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), indent + "  ");
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        walk(tree.topLevelItem(i), "");
    return out;
}

// Keeps the row order, so comparisons with it check sorting as well as content.
std::vector<std::string> listLines(QListWidget &list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.item(i)->text().toStdString());
    return out;
}

class SelectDb : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        t.makeDb("zeta", {{1}});
        t.makeDb("alpha", {{2}});
        // The only database in a subfolder and on the list "Heukels"; the other two appear under
        // "Floraned". This gives the tree a second list and a folder node.
        t.makeDb("group/beta", {{3}}, true, "Heukels");
        t.g().ReadDatabases();
        // Fatal on purpose: when it fails in SetUp, gtest skips the test body, which relies on
        // these three entries.
        ASSERT_EQ(t.g().aDbfNames.size(), 3u);
    }
    OpenEnv t;
};

TEST_F(SelectDb, NamesIdsAndCaptions)
{
    struct Case {
        bool multi;
        const char *name;
        const char *caption;
    };
    for (const Case &c : {Case{true, "Select_Multi_Dbfs32", "Select one or more databases"},
                          Case{false, "Select_Single_Dbf32", "Select a database"}}) {
        // The empty third argument is the action; without one the dialog works as a picker.
        database::ui::SelectDbDialog dialog({c.multi, true, {}, 9});
        EXPECT_EQ(dialog.objectName().toStdString(), c.name);
        EXPECT_EQ(dialog.windowTitle().toStdString(), c.caption);
        control<QTreeWidget>(dialog, "100");
        auto *list = control<QListWidget>(dialog, "102");
        // Comparing with `c.multi` tests both ways: the multi dialog must use MultiSelection and
        // the single one must not.
        EXPECT_EQ(list->selectionMode() == QAbstractItemView::MultiSelection, c.multi);
        const std::vector<std::pair<const char *, const char *>> buttons = {
            {"104", "&Select all"}, {"105", "&Deselect all"}, {"108", "&Rescan"},
            {"1", "&OK"},           {"2", "&Cancel"},         {"998", "&Help"}};
        for (const auto &[id, text] : buttons)
            EXPECT_EQ(control<QPushButton>(dialog, id)->text().toStdString(), text);
        EXPECT_EQ(control<QPushButton>(dialog, "104")->isEnabled(), c.multi);
        EXPECT_EQ(control<QPushButton>(dialog, "105")->isEnabled(), c.multi);
    }
}

TEST_F(SelectDb, TreeOfAreaListAndFolder)
{
    t.access().lIsNetwork = true;
    t.access().cRemPwDir = t.env.root.path() + "central/";
    // All three entries go to one area, so "Private" holds everything and "Common" stays an empty
    // node.
    for (auto &e : t.g().aDbfNames)
        e->area = "P";
    database::ui::SelectDbDialog dialog({true, true, {}, 9});
    auto *tree = control<QTreeWidget>(dialog, "100");
    // "Heukels" has no database of its own but is listed as the parent of "Group", which holds
    // Beta. No line ends in " closed", so every parent must start expanded.
    EXPECT_EQ(treeLines(*tree), (std::vector<std::string>{"Common (" + t.access().cRemPwDir + ") [_computer]",
                                                          "Private (" + t.access().cLocPwDir + ") [_computer]",
                                                          "  Floraned [BookClose]", "  Heukels [BookClose]",
                                                          "    Group [FoldClose]"}));
    // The first node is chosen and has no databases: OK is off until a node with some is.
    EXPECT_FALSE(control<QPushButton>(dialog, "1")->isEnabled());
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    EXPECT_EQ(listLines(*control<QListWidget>(dialog, "102")), (std::vector<std::string>{"Alpha", "Zeta"}));
    EXPECT_TRUE(control<QPushButton>(dialog, "1")->isEnabled());
    // Private, then Heukels, then Group: the list must now show that folder's database alone.
    tree->setCurrentItem(tree->topLevelItem(1)->child(1)->child(0));
    EXPECT_EQ(listLines(*control<QListWidget>(dialog, "102")), std::vector<std::string>{"Beta"});
}

TEST_F(SelectDb, PickerAcceptAndCancel)
{
    {
        database::ui::SelectDbDialog dialog({true, true, {}, 9});
        auto *list = control<QListWidget>(dialog, "102");
        ASSERT_EQ(listLines(*list), (std::vector<std::string>{"Alpha", "Zeta"}));
        // Shown rather than run with exec(), which would block; the visibility check below needs
        // it too.
        dialog.show();
        // Nothing chosen: the message, and the dialog stays.
        control<QPushButton>(dialog, "105")->click();
        control<QPushButton>(dialog, "1")->click();
        EXPECT_EQ(t.scripted().texts("alert"), std::vector<std::string>{"Select a database(s) first"});
        EXPECT_TRUE(dialog.isVisible());
        control<QPushButton>(dialog, "104")->click();
        control<QPushButton>(dialog, "1")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // "Select all" covers the listed rows only: Alpha and Zeta of the current node, 2 of the 3
        // in the catalogue.
        ASSERT_EQ(t.g().aDbfSels.size(), 2u);
        EXPECT_EQ(t.g().aDbfSels[0]->name, "Alpha");
    }
    {
        // The accepted dialog above left two entries here, which would spoil the check for an
        // empty selection.
        t.g().aDbfSels.clear();
        database::ui::SelectDbDialog dialog({false, true, {}, 9});
        dialog.show();
        control<QPushButton>(dialog, "2")->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(t.g().aDbfSels.empty());
    }
}

// A database chosen in the tree (a node holding only it) or in the list opens with OK, and a
// double click opens at once.
TEST_F(SelectDb, ChoosingInTheTreeOrTheListOpens)
{
    struct Case {
        const char *name;
        bool multi;
        std::function<void(QTreeWidget &, QListWidget &, QPushButton &ok)> choose;
        std::vector<std::string> opened;
    };
    // The tree: Floraned (Alpha, Zeta), Heukels (nothing in its root), Group (Beta).
    const auto group = [](QTreeWidget &tree) { return tree.topLevelItem(1)->child(0); };
    // Emitting the signal moves neither the current row nor the selection, so getting Zeta from
    // row 1 shows that the item passed along decides what opens.
    const auto doubleClick = [](QListWidget &list, int row) { emit list.itemDoubleClicked(list.item(row)); };
    const std::vector<Case> cases = {
        {"tree node of one, multi",
         true,
         [&](QTreeWidget &tree, QListWidget &, QPushButton &ok) {
             // Beta is the node's only database, so OK needs no choice in the list, even in the
             // multi dialog.
             tree.setCurrentItem(group(tree));
             ok.click();
         },
         {"Beta"}},
        {"tree node of one, single",
         false,
         [&](QTreeWidget &tree, QListWidget &, QPushButton &ok) {
             tree.setCurrentItem(group(tree));
             ok.click();
         },
         {"Beta"}},
        {"highlighted in a single list",
         false,
         [](QTreeWidget &, QListWidget &list, QPushButton &ok) {
             list.setCurrentRow(1);
             ok.click();
         },
         {"Zeta"}},
        {"first of a single list",
         false,
         [](QTreeWidget &, QListWidget &, QPushButton &ok) { ok.click(); },
         {"Alpha"}},
        {"picked in a multi list",
         true,
         [](QTreeWidget &, QListWidget &list, QPushButton &ok) {
             // Only row 1 is selected, so Alpha must stay out of the result.
             list.item(1)->setSelected(true);
             ok.click();
         },
         {"Zeta"}},
        {"double click, multi",
         true,
         [&](QTreeWidget &, QListWidget &list, QPushButton &) { doubleClick(list, 1); },
         {"Zeta"}},
        {"double click, single",
         false,
         [&](QTreeWidget &, QListWidget &list, QPushButton &) { doubleClick(list, 1); },
         {"Zeta"}},
        {"double click on a tree node of one",
         true,
         [&](QTreeWidget &tree, QListWidget &, QPushButton &) {
             tree.setCurrentItem(group(tree));
             emit tree.itemDoubleClicked(group(tree), 0);
         },
         {"Beta"}},
    };
    for (const Case &c : cases) {
        t.g().aDbfSels.clear();
        t.scripted().log.clear();
        database::ui::SelectDbDialog dialog({c.multi, true, {}, 9});
        dialog.show();
        auto *tree = control<QTreeWidget>(dialog, "100");
        auto *list = control<QListWidget>(dialog, "102");
        c.choose(*tree, *list, *control<QPushButton>(dialog, "1"));
        // The streamed text is evaluated only when the check fails, so `front()` is never called
        // on an empty log.
        EXPECT_TRUE(t.scripted().log.empty()) << c.name << ": " << t.scripted().log.front().text;
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
        std::vector<std::string> opened;
        for (const auto &entry : t.g().aDbfSels)
            opened.push_back(entry->name);
        EXPECT_EQ(opened, c.opened) << c.name;
    }
    // A node of several in the multi dialog still needs a choice.
    t.g().aDbfSels.clear();
    // Starts on Floraned with Alpha and Zeta. A single dialog would fall back to the first row, as
    // in the case above, but the multi one must ask.
    database::ui::SelectDbDialog dialog({true, true, {}, 9});
    dialog.show();
    control<QPushButton>(dialog, "1")->click();
    EXPECT_EQ(t.scripted().texts("alert"), std::vector<std::string>{"Select a database(s) first"});
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(SelectDb, ActionModeStaysOpenAndRereadsTheCatalogue)
{
    std::vector<std::string> acted;
    // Records the name before removing the folder, so the reread that follows has a real change to
    // find.
    database::CatalogueAction action = [&](const core::DbfEntryPtr &entry) {
        acted.push_back(entry->name);
        std::filesystem::remove_all(entry->path); // as a delete would
        return true;
    };
    database::ui::SelectDbDialog dialog({false, true, action, 3});
    dialog.show();
    auto *list = control<QListWidget>(dialog, "102");
    list->setCurrentRow(1);
    // The action runs inside the click, so its effects can be checked on the next line.
    control<QPushButton>(dialog, "1")->click();
    EXPECT_EQ(acted, std::vector<std::string>{"Zeta"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(listLines(*list), std::vector<std::string>{"Alpha"});
    // Three less Zeta: Beta is still in the catalogue though this node does not list it.
    EXPECT_EQ(t.g().aDbfNames.size(), 2u);
    // Rescan finds a database made meanwhile.
    t.makeDb("new", {{9}});
    control<QPushButton>(dialog, "108")->click();
    EXPECT_EQ(listLines(*list), (std::vector<std::string>{"Alpha", "New"}));
}

} // namespace
