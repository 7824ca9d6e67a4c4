// The tool-bar dictionary chooser offscreen: what it offers and when it is enabled, that the
// user's choice (and only that) loads a dictionary, and the "Delete a dictionary" pick list.
#include "core/test_dict_env.h"
#include "core/ui/dict_chooser.h"
#include "drive.h"

#include <QListWidget>
#include <QPushButton>

using drive::child;
using drive::click;
using drive::whenShown;

namespace
{

std::vector<std::string> items(const QComboBox &box)
{
    std::vector<std::string> out;
    for (int i = 0; i < box.count(); ++i)
        out.push_back(box.itemText(i).toStdString());
    return out;
}

TEST(DictChooser, OffersTheDictionariesAndIsEnabledWithMoreThanOne)
{
    core::ui::DictChooserBox box;
    EXPECT_EQ(box.toolTip(), "Select a database dictionary");
    EXPECT_EQ(items(box), std::vector<std::string>{"Default dictionary"});
    EXPECT_FALSE(box.isEnabled());

    box.setDictionaries({"Qrn", "Veg"});
    EXPECT_EQ(items(box), (std::vector<std::string>{"Default dictionary", "Qrn", "Veg"}));
    EXPECT_TRUE(box.isEnabled());
    box.select("VEG");
    EXPECT_EQ(box.currentIndex(), 2);
    EXPECT_EQ(box.dictionaryAt(2), "Veg");
    box.select("gone");
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.dictionaryAt(0), "");

    box.remove("Qrn");
    box.remove("Veg");
    EXPECT_EQ(items(box), std::vector<std::string>{"Default dictionary"});
    EXPECT_FALSE(box.isEnabled());
}

// Choosing an item makes that dictionary current; the code's own selections load nothing.
TEST(DictChooser, TheUsersChoiceLoadsTheDictionary)
{
    dict_test::DictEnv t;
    dict_test::SmallDictionary().write(t.popup());
    dict_test::SmallDictionary qrn;
    qrn.lists[2] = dict_test::listSource("authors", 4, {{"0009", "Zomer"}});
    qrn.write(t.popup() + "Qrn/");

    core::ui::DictChooserBox box;
    core::GLOBAL &g = t.g();
    g.oComboDict = &box;
    g.ReadDictDirs();
    ASSERT_EQ(items(box), (std::vector<std::string>{"Default dictionary", "Qrn"}));
    ASSERT_TRUE(t.load());

    box.setCurrentIndex(1); // as the code would: nothing happens
    EXPECT_EQ(g.cDefDict, "");
    emit box.activated(1);
    EXPECT_EQ(g.cDefDict, "Qrn");
    EXPECT_EQ(dict_test::codes(g.aHelpLst[1]), std::vector<std::string>{"0009"});
    EXPECT_EQ(box.currentIndex(), 1);
    emit box.activated(0);
    EXPECT_EQ(g.cDefDict, "");
    EXPECT_EQ(box.currentIndex(), 0);
    g.oComboDict = nullptr;
}

TEST(DictChooser, DeletePickList)
{
    core::ScopedPrompt p;
    core::ui::QtDictWindows windows;
    whenShown([](QWidget *d) {
        EXPECT_EQ(d->objectName(), "MSGLIST");
        EXPECT_EQ(d->windowTitle(), "Delete a dictionary");
        EXPECT_EQ(child<QPushButton>(d, "choose")->text(), "&Delete");
        child<QListWidget>(d, "list")->setCurrentRow(1);
        click(d, "choose");
    });
    EXPECT_EQ(windows.pickDictionary({"Qrn", "Veg"}), "Veg");
    whenShown([](QWidget *d) { click(d, "cancel"); });
    EXPECT_EQ(windows.pickDictionary({"Qrn", "Veg"}), std::nullopt);
    // Without further dictionaries the list tells so and nothing is chosen.
    EXPECT_EQ(windows.pickDictionary({}), std::nullopt);
    EXPECT_EQ(p.scripted.texts("alert"),
              std::vector<std::string>{"Incorrect parameter passed to function MsgList"});
}

} // namespace
