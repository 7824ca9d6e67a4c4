// The input box, list picker, range and list editors: accept and cancel paths and the
// messages they give.
#include "core/prompt.h"
#include "core/ui/help_topic.h"
#include "core/ui/shared_dialogs.h"
#include "drive.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using namespace core::ui;
using drive::child;
using drive::click;
using drive::type;
using drive::whenShown;

namespace
{

// Reads the texts in row order; without a list box of that name the result is empty.
std::vector<std::string> listTexts(QWidget *dialog, const char *name)
{
    std::vector<std::string> out;
    if (auto *list = child<QListWidget>(dialog, name))
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->item(i)->text().toStdString());
    return out;
}

} // namespace

TEST(MsgGet, OkPutsTheEditedValueBackAtItsWidth)
{
    core::ScopedPrompt p;
    // The length of the value passed in, here 10, is the width the result is padded to.
    std::string value = "old       ";
    whenShown([](QWidget *d) {
        EXPECT_EQ(d->objectName(), "MSGGET");
        EXPECT_EQ(d->windowTitle(), "Name");
        EXPECT_EQ(child<QLabel>(d, "prompt")->text(), "Give a name");
        EXPECT_EQ(child<QLineEdit>(d, "value")->text(), "old");
        EXPECT_EQ(child<QPushButton>(d, "ok")->text(), "&Ok");
        EXPECT_EQ(child<QPushButton>(d, "cancel")->text(), "&Cancel");
        // Typing through the helper replaces what the field holds: "old" is gone from the result.
        type(d, "value", QString::fromUtf8("Caf\u00e9"));
        click(d, "ok");
    });
    EXPECT_TRUE(MSGGET("Name", "Give a name", value));
    // One byte for the accented letter makes 4 characters and 6 blanks; a UTF-8 result would take
    // 5 bytes for the text.
    EXPECT_EQ(value, "Caf\xe9      "); // ANSI, padded to the former width of 10
}

TEST(MsgGet, CancelKeepsTheValue)
{
    core::ScopedPrompt p;
    std::string value = "old";
    whenShown([](QWidget *d) {
        type(d, "value", "new");
        click(d, "cancel");
    });
    // On cancel the result is false and the variable is not written, though the field already held
    // "new".
    EXPECT_FALSE(MSGGET("Name", "", value));
    EXPECT_EQ(value, "old");
}

TEST(MsgGet, CharacterWithoutAnsiFormIsRefusedAndTheBoxStaysOpen)
{
    core::ScopedPrompt p;
    // An empty value sets no width, so "x" comes back below without padding.
    std::string value;
    whenShown([&](QWidget *d) {
        // U+0416 is a Cyrillic letter with no place in the ANSI code page; the message names its
        // code point instead of showing it.
        type(d, "value", QString::fromUtf8("\u0416x"));
        click(d, "ok");
        // Ok did not close the box, so the same callback can correct the text and press it again.
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(p.scripted.texts("alert"),
                  std::vector<std::string>{"The character U+0416 can not be stored in this text"});
        type(d, "value", "x");
        click(d, "ok");
    });
    EXPECT_TRUE(MSGGET("T", "", value));
    EXPECT_EQ(value, "x");
}

TEST(MsgList, ReturnsTheHighlightedItemOrEmptyOnCancel)
{
    core::ScopedPrompt p;
    const std::vector<std::string> items = {"alpha", "b\xe9ta", "gamma"};
    whenShown([](QWidget *d) {
        EXPECT_EQ(d->objectName(), "MSGLIST");
        EXPECT_EQ(d->windowTitle(), "Delete a dictionary");
        EXPECT_EQ(child<QPushButton>(d, "choose")->text(), "&Delete");
        auto *list = child<QListWidget>(d, "list");
        EXPECT_EQ(list->currentRow(), 0); // preset with the first item
        EXPECT_EQ(list->item(1)->text(), QString::fromUtf8("b\u00e9ta"));
        list->setCurrentRow(1);
        click(d, "choose");
    });
    // The button caption is the caller's, and the item comes back in its ANSI bytes although the
    // list showed it decoded.
    EXPECT_EQ(MSGLIST(items, "Delete a dictionary", 9, 9, 22, 50, "&Delete"), "b\xe9ta");

    whenShown([](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), "Array list");
        EXPECT_EQ(child<QPushButton>(d, "choose")->text(), "&Close");
        click(d, "cancel");
    });
    // With title and caption left out, "Array list" and "&Close" are used. Cancel gives an empty
    // string, which is not the same as the missing value for a call without items.
    EXPECT_EQ(MSGLIST(items), "");
    EXPECT_TRUE(p.scripted.log.empty());
}

TEST(MsgList, WithoutItemsGivesTheMessageAndNothing)
{
    core::ScopedPrompt p;
    // No dialog opens for an empty list, so there is no callback to set up; the alert and the
    // missing value are all that happens.
    EXPECT_EQ(MSGLIST({}), std::nullopt);
    EXPECT_EQ(p.scripted.texts("alert"),
              std::vector<std::string>{"Incorrect parameter passed to function MsgList"});
}

TEST(ItemRange, BuiltWithItsResourceNamesAndCaptions)
{
    core::ScopedPrompt p;
    whenShown([](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Range_of_items");
        EXPECT_EQ(d->windowTitle(), "Define range for items to be selected");
        EXPECT_EQ(child<QPushButton>(d, "1")->text(), "&OK");
        EXPECT_EQ(child<QPushButton>(d, "2")->text(), "&Cancel");
        const QStringList labels = drive::labels(d);
        EXPECT_TRUE(labels.contains("Lower limit"));
        EXPECT_TRUE(labels.contains("Upper limit"));
        // A missing range starts as {0, 0}.
        EXPECT_EQ(child<QLineEdit>(d, "101")->text(), "0");
        EXPECT_EQ(child<QLineEdit>(d, "102")->text(), "0");
        click(d, "2");
    });
    // Cancel hands back the starting range, which for a missing one is {0, 0}.
    EXPECT_EQ(ITEM_RANGE(std::optional<NumberRange>{}, "@ 999999"), NumberRange(0, 0));
}

// The range a dialog returns after the user typed two limits and pressed a button.
struct RangeCase {
    const char *name;
    NumberRange given;
    const char *lower, *upper, *button;
    // What the call returns: the typed limits when they are accepted, otherwise the range the
    // dialog started from.
    NumberRange expected;
    const char *message; // "" for none
};

TEST(ItemRange, NumberPaths)
{
    // Equal limits pass because only an upper limit below the lower is refused. 50 and 40 give the
    // alert and the call returns {10, 20}, without a second try. In the last case the lower limit
    // given is 0, which resets both, so cancel returns {0, 0} and not {0, 20}.
    const RangeCase cases[] = {
        {"accepted", {10, 20}, "5", "500", "1", {5, 500}, ""},
        {"equal limits", {10, 20}, "7", "7", "1", {7, 7}, ""},
        {"cancelled", {10, 20}, "5", "500", "2", {10, 20}, ""},
        {"upper below lower",
         {10, 20},
         "50",
         "40",
         "1",
         {10, 20},
         "Upper limit value is smaller than lower limit"},
        {"empty bound starts at zero", {0, 20}, "3", "4", "2", {0, 0}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        core::ScopedPrompt p;
        // Capturing the case by reference is fine here, as the dialog opens and closes inside the
        // ITEM_RANGE call of the same round.
        whenShown([&](QWidget *d) {
            type(d, "101", c.lower);
            type(d, "102", c.upper);
            click(d, c.button);
        });
        EXPECT_EQ(ITEM_RANGE(std::optional<NumberRange>(c.given), "@ 999999"), c.expected);
        std::vector<std::string> expected;
        // An empty message leaves the expected list empty, so the check below also catches an
        // alert nobody asked for.
        if (*c.message) expected.push_back(c.message);
        EXPECT_EQ(p.scripted.texts("alert"), expected);
    }
}

TEST(ItemRange, PictureLimitsTheDigits)
{
    core::ScopedPrompt p;
    whenShown([](QWidget *d) {
        auto *lower = child<QLineEdit>(d, "101");
        // Characters go in one at a time through insert, which obeys the validator of the edit;
        // setText would bypass it.
        auto typeKeys = [lower](const char *keys) {
            lower->clear();
            for (const char *k = keys; *k; ++k)
                lower->insert(QString(QChar(*k)));
            return lower->text();
        };
        // The 7 and the 8 are refused and the first six digits stay. In the next line the letter
        // and the point are dropped, so "1a2.5" leaves "125".
        EXPECT_EQ(typeKeys("12345678"), "123456"); // the picture takes six digits
        EXPECT_EQ(typeKeys("1a2.5"), "125");
        click(d, "2");
    });
    ITEM_RANGE(std::optional<NumberRange>{}, "@ 999999");
}

TEST(ItemRange, TextsStartAsBlanksAndKeepTheirWidth)
{
    core::ScopedPrompt p;
    whenShown([](QWidget *d) {
        EXPECT_EQ(child<QLineEdit>(d, "101")->text(), "");
        type(d, "101", "Abies");
        type(d, "102", "Carex");
        click(d, "1");
    });
    TextRange r = ITEM_RANGE(std::optional<TextRange>{});
    // A missing text range starts as blanks of width 30: five letters and 25 blanks.
    EXPECT_EQ(r.first, "Abies" + std::string(25, ' '));
    EXPECT_EQ(r.second, "Carex" + std::string(25, ' '));

    whenShown([](QWidget *d) {
        type(d, "101", "Carex");
        type(d, "102", "Abies");
        click(d, "1");
    });
    // "Abies" sorts before "Carex", so the limits are refused and the range of the first call
    // comes back unchanged.
    EXPECT_EQ(ITEM_RANGE(std::optional<TextRange>(r)), r);
    // The log covers both calls, so this one entry also shows that the accepted range gave no
    // alert.
    EXPECT_EQ(p.scripted.texts("alert"),
              std::vector<std::string>{"Upper limit value is smaller than lower limit"});
}

TEST(ItemList, BuiltWithItsResourceNamesAndCaptions)
{
    core::ScopedPrompt p;
    whenShown([](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Define_List");
        EXPECT_EQ(d->windowTitle(), "Create list of items");
        const std::pair<const char *, const char *> buttons[] = {
            {"102", "&Add >>"}, {"103", "&Remove <<"}, {"1", "&OK"}, {"2", "&Cancel"}, {"998", "&Help"}};
        for (auto [id, caption] : buttons)
            EXPECT_EQ(child<QPushButton>(d, id)->text(), caption) << id;
        EXPECT_NE(child<QListWidget>(d, "104"), nullptr);
        const QStringList labels = drive::labels(d);
        EXPECT_TRUE(labels.contains("Item"));
        EXPECT_EQ(listTexts(d, "104"), (std::vector<std::string>{"12", "7.5"})); // numbers shown as text
        click(d, "2");
    });
    // Cancel gives back the numbers, not their texts, so 7.5 keeps its decimal.
    EXPECT_EQ(ITEM_LIST(std::vector<double>{12, 7.5}), (std::vector<double>{12, 7.5}));
}

TEST(ItemList, EmptyListEnablesRemoveOnceAnItemIsAdded)
{
    core::ScopedPrompt p;
    whenShown([](QWidget *d) {
        // One pointer serves the whole callback: the button is switched on and off, not built
        // anew.
        auto *remove = child<QPushButton>(d, "103");
        EXPECT_FALSE(remove->isEnabled());
        // Zero counts as the empty value of a number list, so Add leaves the list empty and Remove
        // stays disabled.
        type(d, "101", "0"); // the empty value is not added
        click(d, "102");
        EXPECT_FALSE(remove->isEnabled());
        type(d, "101", "123");
        click(d, "102");
        EXPECT_TRUE(remove->isEnabled());
        EXPECT_EQ(child<QLineEdit>(d, "101")->text(), ""); // reset for the next item
        type(d, "101", "45");
        click(d, "102");
        EXPECT_EQ(listTexts(d, "104"), (std::vector<std::string>{"123", "45"}));
        // Remove works on the current row, so 123 goes and OK returns 45 alone.
        child<QListWidget>(d, "104")->setCurrentRow(0);
        click(d, "103");
        click(d, "1");
    });
    EXPECT_EQ(ITEM_LIST(std::vector<double>{}, "@ 999999"), std::vector<double>{45});
}

TEST(ItemList, RemovingTheLastItemDisablesRemove)
{
    core::ScopedPrompt p;
    whenShown([](QWidget *d) {
        // The row is chosen explicitly, so the test does not depend on which one is preset.
        child<QListWidget>(d, "104")->setCurrentRow(0);
        click(d, "103");
        EXPECT_FALSE(child<QPushButton>(d, "103")->isEnabled());
        click(d, "1");
    });
    // An emptied list is a valid answer to OK and is returned as such, not replaced by the list
    // given.
    EXPECT_EQ(ITEM_LIST(std::vector<double>{9}), std::vector<double>{});
}

TEST(ItemList, CancelReturnsTheGivenList)
{
    core::ScopedPrompt p;
    whenShown([](QWidget *d) {
        type(d, "101", "Poa");
        click(d, "102");
        click(d, "2");
    });
    const std::vector<std::string> given = {"Carex"};
    // "Poa" was added to the dialog's own rows; cancel drops them.
    EXPECT_EQ(ITEM_LIST(given), given);
}

TEST(ItemList, TextsAreAddedAtWidthAndBlanksAreNot)
{
    core::ScopedPrompt p;
    whenShown([](QWidget *d) {
        // Blanks are the empty value of a text, as 0 is for a number, so this Add has no effect
        // and the list ends with one item.
        type(d, "101", "   ");
        click(d, "102");
        type(d, "101", "poa");
        click(d, "102");
        click(d, "1");
    });
    // The picture "@!" turns "poa" into "POA", and the item is stored at width 30: 3 letters and
    // 27 blanks.
    EXPECT_EQ(ITEM_LIST(std::vector<std::string>{}, "@!"),
              std::vector<std::string>{"POA" + std::string(27, ' ')});
}

TEST(ItemList, HelpOpensTopic91)
{
    core::ScopedPrompt p;
    // Collects the pages asked for, so the test can compare the path.
    drive::HelpPages help;
    whenShown([](QWidget *d) {
        // Help leaves the dialog open, so Cancel still has to be pressed to let the call return.
        click(d, "998");
        click(d, "2");
    });
    ITEM_LIST(std::vector<double>{});
    EXPECT_EQ(help.pages, std::vector<std::string>{PLOTDESK_SOURCE_DIR "/resources/help/topic_91.html"});
    EXPECT_TRUE(p.scripted.log.empty());
}
