// "IMPORT_XML_CE" offscreen through the installed dialog: its controls and captions, 101
// offered only when the header table holds relevés, 103 never, "&Oke" takes the options and
// sets the coordinate option, Cancel takes nothing.
#include "core/program_env.h"
#include "core/prompt.h"
#include "core_ui/drive.h"
#include "import/ui/xml_dialogs.h"
#include "import/xml_ce.h"

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

using drive::child;
using drive::click;
using drive::whenShown;

namespace
{

// DIALOG blocks until the window closes, so each case queues its handler first and compares the
// options after the call returns. The options are handed over by reference and show what the
// dialog took.
class XmlCeImportDialog : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        env.newAccess().nLevel = 0;
        env.newGlobal();
        importing::ui::registerImporters(nullptr);
    }
    void TearDown() override { importing::ui::removeImporters(); }
    ProgramEnv env;
    core::ScopedPrompt prompt;
};

} // namespace

TEST_F(XmlCeImportDialog, ControlsOkeAndCancel)
{
    struct Case {
        bool emptyTable;
        bool accept;
    };
    // An empty table is tried with acceptance alone; a filled one is tried with both acceptance
    // and Cancel.
    for (const Case c : {Case{true, true}, Case{false, true}, Case{false, false}}) {
        importing::XmlCeOptions options;
        // With an empty table the overwrite box starts ticked but disabled; with relevés present
        // it starts clear and the user decides.
        options.overwrite = c.emptyTable;
        options.overwriteEnabled = !c.emptyTable;
        whenShown([&](QWidget *d) {
            EXPECT_EQ(d->objectName(), "IMPORT_XML_CE");
            EXPECT_EQ(d->windowTitle(), "Import PlotwiseCE XML file");
            drive::snapshot(d, "IMPORT_XML_CE");
            const std::vector<std::tuple<const char *, const char *, bool, bool>> boxes = {
                {"101", "Overwrite existing releves", c.emptyTable, !c.emptyTable},
                {"102", "Automatically scan the PDA for export files", true, true},
                {"103", "XY-coordinates are according to the Dutch system", false, false}};
            for (const auto &[id, caption, checked, enabled] : boxes) {
                auto *b = child<QCheckBox>(d, id);
                EXPECT_EQ(b->text(), caption) << id;
                EXPECT_EQ(b->isChecked(), checked) << id;
                EXPECT_EQ(b->isEnabled(), enabled) << id;
            }
            EXPECT_EQ(child<QPushButton>(d, "1")->text(), "&Oke");
            EXPECT_EQ(child<QPushButton>(d, "2")->text(), "&Cancel");
            EXPECT_EQ(child<QPushButton>(d, "998")->text(), "&Help");
            // The box is ticked only where a user could do it. Scanning is always unticked, so
            // accepting and cancelling leave different values behind.
            if (!c.emptyTable) child<QCheckBox>(d, "101")->setChecked(true);
            child<QCheckBox>(d, "102")->setChecked(false);
            click(d, c.accept ? "1" : "2");
        });
        EXPECT_EQ(importing::DIALOG(options), c.accept);
        // Filled and accepted gives true, from the tick. Filled and cancelled gives false,
        // although the box was ticked.
        EXPECT_EQ(options.overwrite, c.emptyTable || c.accept);
        // Accepting takes the cleared box; Cancel leaves the starting value, true.
        EXPECT_EQ(options.scan, !c.accept);
        // Accepting sets this even though box 103 is disabled and unticked.
        EXPECT_EQ(options.addXY, c.accept);
    }
}
