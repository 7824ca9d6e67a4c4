// "Statistics" offscreen: the group list and the characters enabled only with "Group" (the
// characters only for a character field), "&Calculate" passing the request and showing the rows,
// "C&lose" stopping a run without closing, "&Export" handing the rows on, and "C&lose" closing.
#include "core_ui/drive.h"

#include "database/ui/statistics_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

namespace
{

using database::StatisticsForm;
using database::StatisticsRequest;
using database::StatisticsRow;

TEST(StatisticsDialog, GroupCalculateStopExportAndClose)
{
    StatisticsForm form;
    form.items = {{"Altitude", "ALTITUDE", false}, {"Number of species", "", false}};
    form.groups = {{"Altitude", "ALTITUDE", false}, {"Country", "COUNTRY", true}};
    std::vector<StatisticsRequest> requests;
    QWidget *shown = nullptr;
    bool stopNext = false;
    form.calculate = [&](const StatisticsRequest &request,
                         core::Progress &meter) -> std::optional<std::vector<StatisticsRow>> {
        requests.push_back(request);
        // Every control but "C&lose" is out of use during the run.
        EXPECT_FALSE(drive::child<QWidget>(shown, "1")->isEnabled());
        EXPECT_TRUE(drive::child<QWidget>(shown, "2")->isEnabled());
        if (stopNext) {
            drive::click(shown, "2");
            EXPECT_TRUE(meter.cancelled());
            return std::nullopt;
        }
        StatisticsRow be{"BE", 2, 10, 30, 40, 20, 14.14};
        return std::vector<StatisticsRow>{be};
    };
    std::vector<std::string> exported;
    form.exportRows = [&](const std::vector<StatisticsRow> &rows) {
        for (const auto &row : rows)
            exported.push_back(row.name);
    };
    database::ui::QtStatisticsWindow window;
    drive::whenShown([&](QWidget *d) {
        shown = d;
        EXPECT_EQ(d->objectName(), "Statistics");
        EXPECT_EQ(d->windowTitle(), "Calculating simple statistics");
        EXPECT_EQ(drive::child<QAbstractButton>(d, "101")->toolTip(), "Write results to file");
        EXPECT_FALSE(drive::child<QWidget>(d, "105")->isEnabled());
        EXPECT_FALSE(drive::child<QWidget>(d, "106")->isEnabled());
        EXPECT_FALSE(drive::child<QWidget>(d, "101")->isEnabled());
        drive::child<QCheckBox>(d, "109")->setChecked(true);
        EXPECT_TRUE(drive::child<QWidget>(d, "105")->isEnabled());
        EXPECT_FALSE(drive::child<QWidget>(d, "106")->isEnabled()); // a numeric group field
        drive::child<QListWidget>(d, "105")->setCurrentRow(1);
        EXPECT_TRUE(drive::child<QWidget>(d, "106")->isEnabled());
        drive::type(d, "106", "2");
        drive::click(d, "1");
        auto *table = drive::child<QTableWidget>(d, "102");
        EXPECT_EQ(table->rowCount(), 1);
        EXPECT_EQ(table->item(0, 0)->text(), "BE");
        // Afterwards "Group" is cleared and the characters are 0 again.
        EXPECT_FALSE(drive::child<QCheckBox>(d, "109")->isChecked());
        EXPECT_EQ(drive::child<QLineEdit>(d, "106")->text(), "0");
        drive::snapshot(d, "Statistics");
        drive::click(d, "101");
        stopNext = true;
        drive::click(d, "1");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(table->rowCount(), 1); // the stopped run leaves the rows shown
        drive::click(d, "2");
    });
    window.show(form);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].field, "ALTITUDE");
    EXPECT_EQ(requests[0].group, "COUNTRY");
    EXPECT_EQ(requests[0].characters, 2);
    EXPECT_EQ(requests[1].group, "");
    EXPECT_EQ(exported, std::vector<std::string>{"BE"});
}

} // namespace
