// The two-list selection: moving items, button states, popup menus and the three outcomes.
#include "core/prompt.h"
#include "core/ui/help_topic.h"
#include "core/ui/shared_dialogs.h"
#include "drive.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

using namespace core::ui;
using drive::child;
using drive::click;
using drive::whenShown;

namespace
{

using Items = std::vector<std::string>;

// Item texts from top to bottom. A list that is not found gives an empty result, because the loop
// condition tests the pointer first.
Items texts(QWidget *d, const char *name)
{
    Items out;
    auto *list = child<QListWidget>(d, name);
    for (int i = 0; list && i < list->count(); ++i)
        out.push_back(list->item(i)->text().toStdString());
    return out;
}

// Replaces the highlighting instead of adding to it. The rows must exist, since item() returns
// null beyond the end of the list.
void highlight(QWidget *d, const char *name, std::initializer_list<int> rows)
{
    auto *list = child<QListWidget>(d, name);
    list->clearSelection();
    for (int r : rows)
        list->item(r)->setSelected(true);
}

// Which of 103..106 are enabled, as "1010".
std::string enabled(QWidget *d)
{
    std::string s;
    // The order of the ids fixes the order of the digits: add, add all, remove, remove all. "0101"
    // therefore means that only the two "all" buttons can be used.
    for (const char *id : {"103", "104", "105", "106"})
        s += child<QPushButton>(d, id)->isEnabled() ? '1' : '0';
    return s;
}

} // namespace

TEST(MultiSelect, BuiltWithItsResourceNamesCaptionsAndMessages)
{
    core::ScopedPrompt p;
    whenShown([](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Multi_Select");
        EXPECT_EQ(d->windowTitle(), "Multiple select picklist");
        struct Button {
            const char *id, *caption, *message;
        };
        const Button buttons[] = {
            {"103", "> Add", "Copy highlighted item(s) to \"Selected\" list"},
            {"104", ">> Add all", "Copy all available items to \"Selected\" list"},
            {"105", "Remove <", "Remove highlighted item(s) from \"Selected\" list"},
            {"106", "Remove all <<", "Remove all items from \"Selected\" list"},
            {"107", "&Default", "Select default fields"},
            {"1", "&Save", "Save current selections and exit"},
            {"2", "&Cancel", "Cancel selections and exit"},
            {"998", "&Help", ""},
        };
        for (const auto &b : buttons) {
            auto *button = child<QPushButton>(d, b.id);
            EXPECT_EQ(button->text(), b.caption);
            EXPECT_EQ(button->statusTip(), b.message);
        }
        // Extended selection lets the user highlight several rows at once, which the add and
        // remove buttons for highlighted items rely on.
        for (const char *id : {"101", "102"})
            EXPECT_EQ(child<QListWidget>(d, id)->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_TRUE(drive::labels(d).contains("Available"));
        EXPECT_TRUE(drive::labels(d).contains("Selected"));
        EXPECT_FALSE(child<QPushButton>(d, "107")->isEnabled()); // not one database open
        click(d, "2");
    });
    MULTISELECT({"a"});
}

// Walks one dialog through all four moves. Add and remove need a highlighted row in their own
// list, the "all" buttons only a list that isn't empty, and moved items go to the end of the other
// list.
TEST(MultiSelect, MovesItemsAndRefreshesTheButtons)
{
    core::ScopedPrompt p;
    whenShown([](QWidget *d) {
        EXPECT_EQ(enabled(d), "0101"); // nothing highlighted, both lists filled
        // Rows 0 and 2 are "Altitude" and "Slope". They land behind "Date" in their old order, and
        // the move leaves nothing highlighted, so the add button is disabled again.
        highlight(d, "101", {0, 2});
        EXPECT_EQ(enabled(d), "1101");
        click(d, "103");
        EXPECT_EQ(texts(d, "101"), (Items{"Cover"}));
        EXPECT_EQ(texts(d, "102"), (Items{"Date", "Altitude", "Slope"}));
        EXPECT_EQ(enabled(d), "0101");

        highlight(d, "102", {0});
        EXPECT_EQ(enabled(d), "0111");
        // "Date" does not return to an earlier place; it is appended after "Cover".
        click(d, "105");
        EXPECT_EQ(texts(d, "101"), (Items{"Cover", "Date"}));
        EXPECT_EQ(texts(d, "102"), (Items{"Altitude", "Slope"}));

        click(d, "104");
        EXPECT_EQ(texts(d, "101"), Items{});
        EXPECT_EQ(texts(d, "102"), (Items{"Altitude", "Slope", "Cover", "Date"}));
        EXPECT_EQ(enabled(d), "0001");

        click(d, "106");
        EXPECT_EQ(texts(d, "101"), (Items{"Altitude", "Slope", "Cover", "Date"}));
        EXPECT_EQ(texts(d, "102"), Items{});
        EXPECT_EQ(enabled(d), "0100");

        // The rows are given as 3 and 0, but the items are added in list order, so the result is
        // "Altitude" before "Date".
        highlight(d, "101", {3, 0});
        click(d, "103");
        click(d, "1");
    });
    auto result = MULTISELECT({"Altitude", "Cover", "Slope"}, {"Date"}, "Compose header data form and table");
    EXPECT_EQ(result, (Items{"Altitude", "Date"}));
}

// "B" is in both lists at the start. Adding all empties the available list, yet "B" stays single
// and keeps its place, with "A" behind it.
TEST(MultiSelect, AddSkipsItemsAlreadySelected)
{
    core::ScopedPrompt p;
    whenShown([](QWidget *d) {
        click(d, "104");
        EXPECT_EQ(texts(d, "101"), Items{});
        click(d, "1");
    });
    EXPECT_EQ(MULTISELECT({"A", "B"}, {"B"}), (Items{"B", "A"}));
}

TEST(MultiSelect, OutcomesOfSaveCancelAndDefault)
{
    struct Case {
        const char *button;
        std::optional<Items> expected;
    };
    // The return value keeps three outcomes apart: Save gives the selected items, Cancel an empty
    // list, and Default no list at all. A caller must test for nullopt before it reads the items.
    const Case cases[] = {
        {"1", Items{"x\xe9"}},
        {"2", Items{}}, // not the list it was given
        {"107", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        core::ScopedPrompt p;
        whenShown([&](QWidget *d) {
            // The caller's ANSI byte \xe9 is shown as the accented letter, and the Save case
            // expects it back as the same byte.
            EXPECT_EQ(child<QListWidget>(d, "102")->item(0)->text(), QString::fromUtf8("x\u00e9"));
            click(d, c.button);
        });
        // The fourth argument is needed for the "107" case: in the call without it, in the first
        // test, that button is disabled.
        EXPECT_EQ(MULTISELECT({"a"}, {"x\xe9"}, "T", true), c.expected);
    }
}

TEST(MultiSelect, PopupMenusFollowTheButtons)
{
    core::ScopedPrompt p;
    struct Entry {
        QString caption, tip;
        bool enabled;
    };
    std::vector<Entry> seen;
    // Notes the next popup menu's entries, then triggers entry `pick` (none when -1).
    auto readMenu = [&seen](int pick) {
        // The inner handler runs only when the menu appears, after readMenu has returned. It
        // therefore copies pick, while seen is a reference to the test's own vector.
        whenShown(
            [&seen, pick](QWidget *w) {
                auto *menu = qobject_cast<QMenu *>(w);
                ASSERT_NE(menu, nullptr);
                // The entries are noted before one is triggered, because the trigger moves items
                // and so may change which entries are enabled.
                for (QAction *a : menu->actions())
                    seen.push_back({a->text(), a->statusTip(), a->isEnabled()});
                if (pick >= 0) menu->actions().at(pick)->trigger();
                // Closing is needed also when an entry was triggered from code, as that alone does
                // not close the menu.
                menu->close();
            },
            true);
    };
    whenShown([&](QWidget *d) {
        auto *available = child<QListWidget>(d, "101");
        highlight(d, "101", {1});
        // Must come before the signal below, which brings up the menu that this handler waits for.
        // Entry 0 then moves the highlighted "b".
        readMenu(0); // "> Add"
        emit available->customContextMenuRequested(QPoint(5, 5));
        // Only looks at the second menu. By now "b" is in the selected list but not highlighted,
        // so removing all is possible and removing highlighted items is not.
        readMenu(-1);
        emit child<QListWidget>(d, "102")->customContextMenuRequested(QPoint(5, 5));
        click(d, "1");
    });
    EXPECT_EQ(MULTISELECT({"a", "b"}), Items{"b"});
    // Two entries from each menu, in the order in which the menus were opened. This is asserted
    // first, as the lines below index into the vector.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].caption, "> Add");
    EXPECT_EQ(seen[0].tip, "Copy highlighted item(s) to \"Selected\" list");
    EXPECT_TRUE(seen[0].enabled);
    EXPECT_EQ(seen[1].caption, ">> Add all");
    EXPECT_EQ(seen[2].caption, "Remove <");
    EXPECT_FALSE(seen[2].enabled); // nothing highlighted in "Selected"
    EXPECT_EQ(seen[3].caption, "Remove all <<");
    EXPECT_TRUE(seen[3].enabled);
}

TEST(MultiSelect, HelpOpensTopic4)
{
    core::ScopedPrompt p;
    drive::HelpPages help;
    whenShown([](QWidget *d) {
        // Help leaves the dialog open, so a second click is needed to end it and let MULTISELECT
        // return.
        click(d, "998");
        click(d, "2");
    });
    MULTISELECT({"a"});
    EXPECT_EQ(help.pages, std::vector<std::string>{PLOTDESK_SOURCE_DIR "/resources/help/topic_4.html"});
}
