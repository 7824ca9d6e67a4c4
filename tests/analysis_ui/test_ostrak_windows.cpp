// The saline-marsh key's windows, offscreen: "_classify_ostrak" running the key over a real
// database on Execute, closing on Cancel before a run and stopping a run on Cancel, and
// "OSTRAK_RESULT" showing a relevé's species.
#include "analysis/identify_env.h"
#include "core_ui/drive.h"

#include "analysis/ui/ostrak_windows.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

using namespace identify_test;

TEST(OstrakWindows, DialogRunsStopsAndCloses)
{
    struct Case {
        const char *name;
        std::vector<const char *> clicks; // after the dialog shows
        bool cancelMidRun;
        int runs, stepsDone;
    };
    const Case cases[] = {
        {"execute", {"1"}, false, 1, 5},
        {"cancel before a run", {"2"}, false, 0, 0},
        {"cancel during a run", {"1"}, true, 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0, steps = 0;
        QWidget *shown = nullptr;
        // The callback captures by reference, because it runs inside exec() and needs the `shown`
        // pointer that the whenShown handler fills in before it clicks anything.
        analysis::ui::OstrakDialog dialog([&](core::Progress &meter, bool &cancel) {
            ++runs;
            meter.setTotal(5);
            meter.setText("Identifying...");
            for (int i = 1; i <= 5; ++i) {
                meter.set(i);
                // The click comes from inside the running callback, after set(2) and before the
                // stop test. Step 1 has been counted and step 2 breaks out before `++steps`, which
                // leaves steps at 1.
                if (c.cancelMidRun && i == 2) drive::click(shown, "2");
                if (meter.cancelled() || cancel) break;
                ++steps;
            }
        });
        // Registered before exec(), which does not return until the dialog ends; the clicks that
        // end it have to be waiting by then.
        drive::whenShown([&](QWidget *d) {
            shown = d;
            EXPECT_EQ(d->objectName(), "_classify_ostrak");
            EXPECT_EQ(d->windowTitle(), "OSTRAK-2008 identification");
            drive::snapshot(d, "_classify_ostrak");
            for (const char *id : c.clicks)
                drive::click(d, id);
        });
        dialog.exec();
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(steps, c.cancelMidRun ? 1 : c.stepsDone);
    }
}

TEST(OstrakWindows, ResultShowsTheSpecies)
{
    // The second species has an empty cover and an empty layer cell, so the row count of 2 also
    // shows that a row with blanks is kept.
    analysis::ui::OstrakResult result({{"Zoste mar", "1", "W, Z"}, {"Poa annua", "", ""}});
    drive::whenShown([](QWidget *d) {
        EXPECT_EQ(d->objectName(), "OSTRAK_RESULT");
        auto *table = drive::child<QTableWidget>(d, "101");
        EXPECT_EQ(table->rowCount(), 2);
        EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Bedekking (%)");
        EXPECT_EQ(table->item(0, 2)->text(), "W, Z");
        EXPECT_GE(table->columnWidth(0), 125);
        drive::snapshot(d, "OSTRAK_RESULT");
        drive::click(d, "1");
    });
    EXPECT_EQ(result.exec(), QDialog::Accepted);
}
