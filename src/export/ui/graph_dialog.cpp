// "_Dialog_Export_Graphics": the X and Y items of the header-data analysis, drawn as a chart
// or saved to a file, as often as the user likes while the dialog stays open.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/dictionary.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/help_topic.h"
#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "export/driver/walk.h"
#include "export/graph_analysis.h"
#include "export/ui/graph_dialogs.h"
#include "graphics/ui/analysis_chart.h"
#include "graphics/ui/gra_wnd.h"
#include "xbase/runtime.h"

namespace exporting::ui
{

using core::ui::fromAnsi;

namespace
{

// The dialog is the writer's meter.
class GraphDialog : public QDialog, public core::Progress
{
  public:
    // Lets the user pick two header-data items and run the analysis repeatedly, either to a chart
    // window or to a file. The Draw and Export buttons both go through start, which closes the
    // previous chart, locks the controls, collects the options and calls the writer with this
    // dialog as its meter. A finished chart comes back through a callback that opens the window.
    // The dialog leaves only through reject, so ran carries the outcome to Graph.
    explicit GraphDialog(EXPORT &owner);
    ~GraphDialog() override { closeChart(); }

    // The bar counts in int, hence the cap at 1,073,741,824; a total of 0 turns it into a busy
    // bar.
    void setTotal(long long total) override { progress_->setRange(0, int(std::min<long long>(total, 1 << 30))); }
    void set(long long position) override { progress_->setValue(int(std::min<long long>(position, progress_->maximum()))); }
    void setText(const std::string &text) override { status_->setText(fromAnsi(text)); }
    bool cancelled() override
    {
        // Clicks on Cancel are delivered here while the writer holds the GUI thread, so the flag
        // must be read after the events have been processed.
        QApplication::processEvents();
        return lCancel_;
    }

    // True once one run has succeeded, and later failures do not take it back.
    bool ran = false;

  private:
    EXPORT &owner_;
    QListWidget *x_ = nullptr, *y_ = nullptr;
    QDoubleSpinBox *interval_ = nullptr;
    QCheckBox *sort_ = nullptr, *exclude_ = nullptr;
    QLineEdit *title_ = nullptr;
    QLabel *status_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPushButton *cancel_ = nullptr;
    // The user can close the chart window on their own. A QPointer turns null when the window is
    // deleted, so closeChart never reaches a dead object.
    QPointer<graphics::ui::GraWnd> chart_;
    bool running_ = false;
    bool lCancel_ = false;

    void closeChart()
    {
        if (chart_) chart_->close();
        chart_ = nullptr;
    }
    void start(bool draw);
};

QListWidget *itemList(QDialog *d, const char *id, const std::vector<core::DictRow> &items)
{
    auto *list = new QListWidget(d);
    list->setObjectName(id);
    // An entry without a description still gets a blank line. Leaving it out would shift the rows
    // against aComHabFlds, which start relies on for its item numbers.
    for (const auto &e : items)
        list->addItem(fromAnsi(xbase::RTrim(e.size() > core::kDicDesc ? e[core::kDicDesc].str() : "")));
    // Selecting the first row gives start a valid item on each axis when the user picks nothing.
    if (list->count()) list->setCurrentRow(0);
    return list;
}

GraphDialog::GraphDialog(EXPORT &owner) : owner_(owner)
{
    setObjectName("_Dialog_Export_Graphics");
    setWindowTitle("Define items for X and Y axis");
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *lists = new QGridLayout;
    lists->addWidget(new QLabel("X-axis", this), 0, 0);
    lists->addWidget(new QLabel("Y-axis", this), 0, 1);
    x_ = itemList(this, "101", owner.aComHabFlds);
    y_ = itemList(this, "102", owner.aComHabFlds);
    lists->addWidget(x_, 1, 0);
    lists->addWidget(y_, 1, 1);
    layout->addLayout(lists);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel("Interval", this));
    interval_ = new QDoubleSpinBox(this);
    interval_->setObjectName("108");
    interval_->setRange(0, 99999.99);
    interval_->setDecimals(2);
    interval_->setSingleStep(0.5);
    row->addWidget(interval_);
    sort_ = new QCheckBox("Sort labels", this);
    sort_->setObjectName("104");
    sort_->setChecked(true);
    exclude_ = new QCheckBox("Exclude empty entries", this);
    exclude_->setObjectName("105");
    exclude_->setChecked(true);
    row->addWidget(sort_);
    row->addWidget(exclude_);
    row->addStretch();
    layout->addLayout(row);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel("Title", this));
    title_ = new QLineEdit(this);
    title_->setObjectName("103");
    title_->setMaxLength(80);
    titleRow->addWidget(title_, 1);
    layout->addLayout(titleRow);
    status_ = new QLabel(this);
    status_->setObjectName("1010");
    layout->addWidget(status_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("114");
    progress_->setValue(0);
    layout->addWidget(progress_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *draw = new QPushButton("&Draw", this);
    draw->setObjectName("1");
    draw->setDefault(true);
    auto *save = new QPushButton("&Export", this);
    save->setObjectName("109");
    save->setToolTip("Save data to file");
    cancel_ = new QPushButton("&Cancel", this);
    cancel_->setObjectName("2");
    auto *help = new QPushButton("&Help", this);
    help->setObjectName("998");
    for (QPushButton *b : {draw, save, cancel_, help}) buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(draw, &QPushButton::clicked, this, [this] { start(true); });
    connect(save, &QPushButton::clicked, this, [this] { start(false); });
    // During a run the click only raises the flag, and the writer stops at its next check. Closing
    // at that point would pull the dialog away from a writer that still reports to it. When idle,
    // the chart goes along with the dialog.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        lCancel_ = true;
        if (running_) return;
        closeChart();
        reject();
    });
    connect(help, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(modeRow(17).help); });
}

void GraphDialog::start(bool draw)
{
    if (running_) return;
    // At most one chart is open at a time, and it closes on an export to file as well.
    closeChart();
    running_ = true;
    // Cleared before the writer starts, or an earlier stop request would end this run at once.
    lCancel_ = false;
    for (QWidget *w : findChildren<QWidget *>()) w->setEnabled(false);
    status_->setEnabled(true);
    progress_->setEnabled(true);
    cancel_->setEnabled(true);
    GraphOptions o;
    o.title = core::ui::toAnsi(title_->text()).value_or(std::string());
    // Items are numbered from 1 and rows from 0. An empty list has current row -1, which becomes
    // item 0.
    o.xItem = x_->currentRow() + 1;
    o.yItem = y_->currentRow() + 1;
    o.sortLabels = sort_->isChecked();
    o.excludeEmpty = exclude_->isChecked();
    o.interval = interval_->value();
    o.draw = draw;
    ExportRun run(*this, lCancel_);
    // The call must stand to the left of ||. Written as ran || GRAPHICS(...), a second run would
    // be skipped once the first had succeeded. As it stands, a success followed by a failure still
    // leaves ran true.
    ran = GRAPHICS(run, o, owner_.aComHabFlds, [this](const GraphChart &c) {
        graphics::ui::AnalysisChart chart;
        chart.caption = c.caption;
        chart.title = c.title;
        chart.subtitle = c.subtitle;
        // The labels lose their blanks on both sides, and the values become xbase numbers of width
        // 10 with 2 decimals.
        for (const GraphRow &r : c.rows)
            chart.rows.push_back({xbase::Value::character(xbase::AllTrim(r.x)), xbase::Value::number(r.y, 10, 2)});
        chart.step = c.step;
        chart.picture = c.picture;
        chart.columnsInView = 1;
        chart_ = graphics::ui::openAnalysisChart(chart);
    }) || ran;
    // Everything can be enabled without further rules, because no control in this dialog starts
    // out disabled.
    for (QWidget *w : findChildren<QWidget *>()) w->setEnabled(true);
    running_ = false;
    lCancel_ = false;
}

} // namespace

bool Graph(EXPORT &owner)
{
    // Comes before the dialog is built, because the constructor reads aComHabFlds once to fill
    // both lists. start later passes the same vector with the row numbers, so it must not change
    // while the dialog is open.
    owner.ComHabFlds(true);
    GraphDialog dlg(owner);
    dlg.exec();
    return dlg.ran;
}

// Mode 17 is also the row from which the Help button of the graph dialog takes its topic, so the
// two numbers belong together.
void registerAnalysisDialogs()
{
    registerModeDialog(17, [](EXPORT &e) { return Graph(e); });
    registerModeDialog(27, [](EXPORT &e) { return Spectra(e); });
}

} // namespace exporting::ui
