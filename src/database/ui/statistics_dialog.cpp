// "Statistics": the item and the grouping chosen, "&Calculate" runs under the dialog's own bar
// (with "C&lose" stopping the run), the rows shown in the result browse and written by "&Export".
#include "database/ui/statistics_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "database/ui/db_dialog_parts.h"
#include "xbase/runtime.h"

namespace database::ui
{

namespace
{

// The rows keep the order of `fields`, so a row number can be used as an index into the form's
// vector. The first row is made current, which leaves a list without a current row only when there
// are no fields.
QListWidget *fieldList(QDialog &dialog, const char *id, const std::vector<StatisticsForm::Field> &fields)
{
    auto *list = new QListWidget(&dialog);
    list->setObjectName(id);
    for (const auto &field : fields)
        list->addItem(core::ui::fromAnsi(field.label));
    if (list->count() > 0) list->setCurrentRow(0);
    return list;
}

// The picture pads the figure with blanks; they are trimmed because the cell's right alignment
// lines the figures up.
QTableWidgetItem *figure(double value, const char *picture)
{
    auto *item = new QTableWidgetItem(
        QString::fromStdString(xbase::Transform(xbase::Value::number(value), picture)).trimmed());
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// The row count is set first, since an item placed outside the table's size is not taken. It also
// drops leftovers: going from eight rows to three removes the last five, and the other cells are
// replaced.
void showRows(QTableWidget &table, const std::vector<StatisticsRow> &rows)
{
    table.setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const StatisticsRow &row = rows[size_t(r)];
        table.setItem(r, 0, new QTableWidgetItem(core::ui::fromAnsi(row.name)));
        table.setItem(r, 1, figure(double(row.number), "@E 9,999,999,999"));
        // The five figures fill columns 2 to 6, so their order in the loop must match the headings
        // set in `show`.
        int c = 2;
        for (double value : {row.minimum, row.maximum, row.sum, row.average, row.deviation})
            table.setItem(r, c++, figure(value, "@E 9,999,999,999.99"));
    }
}

} // namespace

// Builds the dialog and stays in `exec` until it is closed. The handlers share `rows`, `meter` and
// `running` by reference, which holds because these locals live until `exec` has returned.
void QtStatisticsWindow::show(StatisticsForm &form)
{
    QDialog dialog(parent_);
    dialog.setObjectName("Statistics");
    dialog.setWindowTitle("Calculating simple statistics");
    auto *grid = new QGridLayout(&dialog);
    QListWidget *items = fieldList(dialog, "104", form.items);
    QListWidget *groups = fieldList(dialog, "105", form.groups);
    auto *group = new QCheckBox("Group", &dialog);
    group->setObjectName("109");
    QLineEdit *characters = numberedEdit(&dialog, "106", "0", "@ 99");
    grid->addWidget(new QLabel("Select item", &dialog), 0, 0);
    grid->addWidget(group, 0, 1);
    grid->addWidget(new QLabel("Grouped by...", &dialog), 0, 2);
    grid->addWidget(items, 1, 0);
    grid->addWidget(groups, 1, 1, 1, 2);
    auto *charRow = new QHBoxLayout;
    charRow->addWidget(new QLabel("Read first", &dialog));
    charRow->addWidget(characters);
    charRow->addWidget(new QLabel("characters", &dialog));
    charRow->addStretch();
    grid->addLayout(charRow, 2, 1, 1, 2);

    auto *results = new QTableWidget(0, 7, &dialog);
    results->setObjectName("102");
    results->setHorizontalHeaderLabels(
        {"Name", "    Number", "    Minimum", "    Maximum", "        Sum", "    Average", "Stand. dev."});
    results->setColumnWidth(0, 100);
    for (int c = 1; c < 7; ++c)
        results->setColumnWidth(c, 80); // wide enough for the headings
    results->verticalHeader()->hide();
    results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The columns take 100 + 6 * 80 = 580 pixels; with the extra 24 the table is at least 604
    // wide.
    results->setMinimumWidth(100 + 6 * 80 + 24);
    grid->addWidget(results, 3, 0, 1, 3);
    auto *bar = new QProgressBar(&dialog);
    bar->setObjectName("103");
    grid->addWidget(bar, 4, 0, 1, 3);

    auto *exportButton = core::ui::namedButton(&dialog, "101", "&Export");
    exportButton->setToolTip("Write results to file");
    auto *calculate = core::ui::namedButton(&dialog, "1", "&Calculate");
    auto *close = core::ui::namedButton(&dialog, "2", "C&lose");
    auto *help = core::ui::namedButton(&dialog, "998", "&Help");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(exportButton);
    buttons->addStretch();
    for (QPushButton *b : {calculate, close, help})
        buttons->addWidget(b);
    grid->addLayout(buttons, 5, 0, 1, 3);

    std::vector<StatisticsRow> rows;
    // The calculation receives this meter; it is tied to the bar and carries the `stop` flag that
    // the Close button sets.
    DialogMeter meter(bar, nullptr);
    bool running = false;
    // Gives the grouping field of the current row, or null when there is none, as with an empty
    // list where the row is -1.
    const auto groupField = [&]() -> const StatisticsForm::Field * {
        const int at = groups->currentRow();
        return at >= 0 && size_t(at) < form.groups.size() ? &form.groups[size_t(at)] : nullptr;
    };
    // The character count can be edited only when grouping is on, a character field is current and
    // no run is going. It reads `running`, so that must be set before each call.
    const auto enableGroup = [&] {
        groups->setEnabled(!running && group->isChecked());
        const StatisticsForm::Field *field = groupField();
        characters->setEnabled(!running && group->isChecked() && field && field->character);
    };
    QObject::connect(group, &QCheckBox::toggled, &dialog, enableGroup);
    QObject::connect(groups, &QListWidget::currentRowChanged, &dialog, enableGroup);
    enableGroup();
    // There is nothing to export until a calculation has returned rows.
    exportButton->setEnabled(false);

    QObject::connect(calculate, &QPushButton::clicked, &dialog, [&] {
        const int at = items->currentRow();
        if (at < 0 || size_t(at) >= form.items.size() || !form.calculate) return;
        // Starts as a request without grouping; the name and the character count are filled in
        // only when the box is ticked and a field is current.
        StatisticsRequest request{form.items[size_t(at)].name, {}, 0};
        if (group->isChecked())
            if (const StatisticsForm::Field *field = groupField()) {
                request.group = field->name;
                // Text that is no number converts to 0 and negative numbers are raised to 0: "4"
                // gives 4, "-3" gives 0.
                request.characters = std::max(0, characters->text().trimmed().toInt());
            }
        // Set before the controls are locked, because both `enableGroup` and the Close handler go
        // by it.
        running = true;
        // Close is left out on purpose of this list: it must stay usable to stop the run. The
        // group list and the character edit are locked by `enableGroup`.
        for (QWidget *w : {static_cast<QWidget *>(items), static_cast<QWidget *>(group),
                           static_cast<QWidget *>(exportButton), static_cast<QWidget *>(calculate),
                           static_cast<QWidget *>(help)})
            w->setEnabled(false);
        enableGroup();
        // A stopped run leaves the flag set, and without this reset the next run would start with
        // a stop already requested.
        meter.stop = false;
        // When no result comes back, the rows of the previous run stay in the table and can still
        // be exported.
        if (auto computed = form.calculate(request, meter)) {
            rows = std::move(*computed);
            showRows(*results, rows);
        }
        running = false;
        for (QWidget *w : {static_cast<QWidget *>(items), static_cast<QWidget *>(group),
                           static_cast<QWidget *>(calculate), static_cast<QWidget *>(help)})
            w->setEnabled(true);
        // Export is kept out of the loop above because it depends on there being rows, not merely
        // on the run having ended.
        exportButton->setEnabled(!rows.empty());
        group->setChecked(false);
        characters->setText("0");
        // Unticking the box sends `toggled` only if it was ticked, so the state is refreshed here
        // in either case.
        enableGroup();
    });
    // During a run "C&lose" stops it; otherwise it closes.
    QObject::connect(close, &QPushButton::clicked, &dialog, [&] {
        // The calculation runs inside the click handler of Calculate, so this click gets through
        // during a run only when events are processed meanwhile. It just sets the flag; the dialog
        // stays open and a further click after the run closes it.
        if (running)
            meter.stop = true;
        else
            dialog.accept();
    });
    QObject::connect(exportButton, &QPushButton::clicked, &dialog, [&] {
        if (form.exportRows) form.exportRows(rows);
    });
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { core::ui::MYHELPTOPIC(103); });
    dialog.exec();
}

void installStatisticsDialog(QWidget *parent)
{
    // The installed pointer refers to this object, so it has to outlive the function; calling
    // again only changes its parent.
    static QtStatisticsWindow window;
    window = QtStatisticsWindow(parent);
    installStatisticsWindow(&window);
}

} // namespace database::ui
