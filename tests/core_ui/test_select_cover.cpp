// "Select_Cover" reached through TCOVER::SelectCover: built with its resource name, list box
// and buttons; "&Ok" and a double click hand back the highlighted code, "&Cancel" nothing.
#include "core/cover.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/select_cover.h"
#include "drive.h"
#include "platform/codepage.h"

#include <QListWidget>
#include <QPushButton>

using drive::child;
using drive::click;
using drive::whenShown;

namespace
{

xbase::Value C(std::string s)
{
    return xbase::Value::character(std::move(s));
}
xbase::Value N(double v)
{
    return xbase::Value::number(v, 5, 1);
}

class SelectCover : public ::testing::Test
{
  protected:
    core::GLOBAL global;
    core::ui::QtCoverWindows windows;
    core::ScopedPrompt prompt;
    core::TCOVER cover;

    void SetUp() override
    {
        platform::setOemCodePage(850);
        // Classes out of percentage order; 0x82 is e-acute in the OEM code page.
        global.aHelpLst.push_back({
            {C("00"), C("Percentages"), C("Percentage")},
            {C("01"), C("Braun-Blanquet"), C("Barkman"), C("2a"), N(8), C("r "), N(1), C("\x82 "), N(3)},
        });
        core::installGlobal(&global);
        core::setCoverWindows(&windows);
        ASSERT_TRUE(cover.Set("01"));
    }
    void TearDown() override
    {
        core::setCoverWindows(nullptr);
        core::installGlobal(nullptr);
        EXPECT_TRUE(prompt.scripted.log.empty());
    }
};

QListWidget *codeList(QWidget *dialog)
{
    return child<QListWidget>(dialog, "101");
}

TEST_F(SelectCover, OkHandsBackTheHighlightedCode)
{
    whenShown([](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Select_Cover");
        EXPECT_EQ(d->windowTitle(), "Select cover code");
        EXPECT_EQ(child<QPushButton>(d, "1")->text(), "&Ok");
        EXPECT_EQ(child<QPushButton>(d, "2")->text(), "&Cancel");
        auto *list = codeList(d);
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text(), "r"); // ascending by percentage, shown without blanks
        EXPECT_EQ(list->item(1)->text(), QString::fromUtf8("\u00e9"));
        EXPECT_EQ(list->item(2)->text(), "2a");
        EXPECT_EQ(list->currentRow(), 0); // preset with the first code
        list->setCurrentRow(1);
        click(d, "1");
    });
    std::string code = "2a"; // a code in the list does not move the preset
    EXPECT_TRUE(cover.SelectCover(code));
    EXPECT_EQ(code, "\xe9 "); // the ANSI class code with its width
}

TEST_F(SelectCover, DoubleClickTakesTheCode)
{
    whenShown([](QWidget *d) {
        auto *list = codeList(d);
        list->setCurrentRow(2); // a double click highlights the row it hits
        emit list->itemDoubleClicked(list->item(2));
    });
    std::string code;
    EXPECT_TRUE(cover.SelectCover(code));
    EXPECT_EQ(code, "2a");
}

TEST_F(SelectCover, CancelLeavesTheCode)
{
    whenShown([](QWidget *d) {
        codeList(d)->setCurrentRow(2);
        click(d, "2");
    });
    std::string code = "1 ";
    EXPECT_FALSE(cover.SelectCover(code));
    EXPECT_EQ(code, "1 ");
}

TEST_F(SelectCover, ScaleWithoutClassesGivesTwoBlanks)
{
    ASSERT_TRUE(cover.Set("00"));
    whenShown([](QWidget *d) {
        EXPECT_EQ(codeList(d)->count(), 0);
        click(d, "1");
    });
    std::string code = "5";
    EXPECT_TRUE(cover.SelectCover(code));
    EXPECT_EQ(code, "  ");
}

} // namespace
