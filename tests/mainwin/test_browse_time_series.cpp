// The time-series analysis of the header browse: the relevés it shows in its order and
// filter, labelled by the field it is sorted by, in a window of the client area.
#include "mainwin/test_browse_env.h"

#include <QMdiSubWindow>

#include "analysis/ui/time_series_window.h"

using namespace browse_test;

namespace
{

struct BrowseSeries : ::testing::Test, BrowseEnv {
};

TEST_F(BrowseSeries, ShownRelevesInTheBrowsesOrderAndFilter)
{
    std::vector<Releve> releves;
    for (long n = 12; n >= 1; --n) releves.push_back({n});
    mainwin::BROWSE *b = show(releves);
    select({{3, "Ops", ""}, {5, "Ops", ""}, {8, "Ops", ""}, {10, "Ops", ""}});
    sortOn(*b, "F3 label");
    b->Filter();
    analysis::ui::TimeSeriesWindow *window = nullptr;
    analysis::ui::setSeriesWindowPlacer([&](QWidget *w) {
        window = static_cast<analysis::ui::TimeSeriesWindow *>(w);
        mdi.addSubWindow(w)->showMaximized();
    });
    b->TimeSeriesAnalysis();
    ASSERT_NE(window, nullptr);
    // F3 is "x<n % 7>": 8 (x1), 3 (x3), 10 (x3), 5 (x5), the ties in record order.
    EXPECT_EQ(window->table().labels, (std::vector<std::string>{"x1  ", "x3  ", "x3  ", "x5  "})); // the field as shown
    EXPECT_EQ(window->windowTitle(), "Time series analysis");
    EXPECT_EQ(rows(*b), (std::vector<long>{8, 10, 3, 5}));
    analysis::ui::setSeriesWindowPlacer(nullptr);
    // One relevé shown is refused.
    select({{3, "Ops", ""}});
    b->Filter();
    b->Filter();
    EXPECT_EQ(rows(*b).size(), 1u);
    b->TimeSeriesAnalysis();
    EXPECT_EQ(alerts().back(), analysis::kTooFewReleves);
}

} // namespace
