// "Modify_Attributes" and "View_Attributes": the catalogue's databases with their species
// list, dictionary, map and allowed range of relevé numbers.
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "database/ui/db_dialog_parts.h"
#include "database/ui/db_dialogs.h"

namespace database::ui
{

namespace
{

// Shows the databases in a table and, in the modify dialog, the attributes of the selected one
// beside it. Selecting a row calls the form's load callback and fills the controls; Save gathers
// them and hands them to the save callback for the row last loaded. The form's row index ties the
// two steps together, so it has to follow what the controls show. The view dialog uses the same
// table builder for a plain listing.
QTableWidget *browse(QWidget *parent, const std::vector<std::pair<const char *, int>> &columns, int rows)
{
    auto *table = new QTableWidget(rows, int(columns.size()), parent);
    table->setObjectName("101");
    QStringList headings;
    for (const auto &[heading, width] : columns) headings << heading;
    table->setHorizontalHeaderLabels(headings);
    for (size_t i = 0; i < columns.size(); ++i) table->setColumnWidth(int(i), columns[i].second);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    return table;
}

void setCell(QTableWidget &table, int row, int column, const std::string &text)
{
    // The table takes ownership of the item and deletes one that was in the cell before.
    table.setItem(row, column, new QTableWidgetItem(core::ui::fromAnsi(text)));
}

void choose(QComboBox &combo, const std::vector<std::string> &items, const std::string &value)
{
    // The first match wins. A value that is not in the list selects the first item, and an empty
    // list selects nothing.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == value) {
            combo.setCurrentIndex(int(i));
            return;
        }
    combo.setCurrentIndex(items.empty() ? -1 : 0);
}

std::string chosen(const QComboBox &combo, const std::vector<std::string> &items)
{
    const int at = combo.currentIndex();
    // Takes the string from the vector the combo was filled from, not from its caption, so the
    // original bytes return without a conversion. The combo must therefore keep the order of that
    // vector; no selection gives an empty string.
    return at >= 0 && size_t(at) < items.size() ? items[size_t(at)] : std::string();
}

} // namespace

bool QtCommandWindows::modifyAttributes(AttributesForm &form)
{
    QDialog dialog(parent_);
    dialog.setObjectName("Modify_Attributes");
    dialog.setWindowTitle("Modify database attributes");
    auto *layout = new QHBoxLayout(&dialog);
    QTableWidget *rows = browse(&dialog, {{"Database name", 100}, {"Folder", 80}, {"Area", 80}}, int(form.rows.size()));
    for (size_t i = 0; i < form.rows.size(); ++i) {
        setCell(*rows, int(i), 0, form.rows[i].name);
        setCell(*rows, int(i), 1, form.rows[i].folder);
        setCell(*rows, int(i), 2, form.rows[i].area);
        // The items must exist before they are coloured, because item() returns null for a cell
        // that was never set.
        if (form.rowLocked)
            for (int c = 0; c < 3; ++c) rows->item(int(i), c)->setForeground(Qt::gray);
    }
    layout->addWidget(rows);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    QComboBox *flora = numberedCombo(&dialog, "102", form.floras, "");
    QComboBox *dict = numberedCombo(&dialog, "109", form.dicts, "");
    QComboBox *map = numberedCombo(&dialog, "108", form.maps, "");
    // With one entry or none there is nothing to choose, so the combo is only shown.
    flora->setEnabled(form.floras.size() > 1);
    dict->setEnabled(form.dicts.size() > 1);
    map->setEnabled(form.maps.size() > 1);
    auto *first = new QLabel(&dialog);
    first->setObjectName("1010");
    auto *last = new QLabel(&dialog);
    last->setObjectName("1020");
    QLineEdit *min = numberedEdit(&dialog, "103", "", "999999");
    QLineEdit *max = numberedEdit(&dialog, "104", "", "999999");
    int row = 0;
    labelledRow(*grid, row++, "Species list", flora);
    labelledRow(*grid, row++, "Dictionary", dict);
    labelledRow(*grid, row++, "Distribution map", map);
    labelledRow(*grid, row++, "First releve", first);
    labelledRow(*grid, row++, "Last releve", last);
    labelledRow(*grid, row++, "Min. releve number", min);
    labelledRow(*grid, row++, "Max. releve number", max);
    auto *save = core::ui::namedButton(&dialog, "106", "&Save attributes");
    auto *view = core::ui::namedButton(&dialog, "107", "&View all");
    auto *close = core::ui::namedButton(&dialog, "1", "&Close");
    auto *help = core::ui::namedButton(&dialog, "998", "&Help");
    auto *buttons = new QHBoxLayout;
    for (auto *b : {save, view, close, help}) buttons->addWidget(b);
    grid->addLayout(buttons, row, 0, 1, 2);

    // Fills every control from the database at this row, replacing text that was typed but not
    // saved. A negative row, which Qt reports when no cell is current, or a form without a load
    // callback leaves everything as it is.
    const auto load = [&](int at) {
        if (at < 0 || !form.load) return;
        const AttributeValues values = form.load(size_t(at));
        choose(*flora, form.floras, values.flora);
        choose(*dict, form.dicts, values.dict);
        choose(*map, form.maps, values.map);
        first->setText(QString::number(values.found.low));
        last->setText(QString::number(values.found.high));
        min->setText(core::ui::fromAnsi(values.min));
        max->setText(core::ui::fromAnsi(values.max));
        // Records which row the controls now describe; Save uses this index and not the table's
        // current cell.
        form.row = size_t(at);
    };
    // Connected before the first row is selected below, so that selection also runs load and the
    // controls don't start empty.
    QObject::connect(rows, &QTableWidget::currentCellChanged, &dialog, [&](int r) { load(r); });
    // The row is limited to the last one: a stored row 7 in a list of 3 selects row 2. The test
    // for an empty list comes first because size() - 1 would wrap round to a huge number there.
    if (!form.rows.empty()) rows->setCurrentCell(int(std::min(form.row, form.rows.size() - 1)), 0);
    // A locked form keeps the row selected above, since the user can't pick another in a disabled
    // table; the grey text set earlier shows this.
    rows->setEnabled(!form.rowLocked);
    // Focus 1 starts in the species list and 2 in the map; other values leave the focus to Qt.
    if (form.focus == 1) flora->setFocus();
    if (form.focus == 2) map->setFocus();

    QObject::connect(save, &QPushButton::clicked, &dialog, [&] {
        const auto lo = editText(*min), hi = editText(*max);
        // Both limits must be readable as ANSI, and there must be a row and a callback to save to;
        // otherwise nothing is stored.
        if (!lo || !hi || form.rows.empty() || !form.save) return;
        // Only the five editable attributes are filled in; the found range shown in the labels is
        // not copied from the dialog.
        AttributeValues values;
        values.flora = chosen(*flora, form.floras);
        values.dict = chosen(*dict, form.dicts);
        values.map = chosen(*map, form.maps);
        values.min = *lo;
        values.max = *hi;
        // The dialog stays open after saving, so several databases can be changed one after
        // another.
        form.save(form.row, values);
    });
    QObject::connect(view, &QPushButton::clicked, &dialog, [&] {
        if (form.viewAll) form.viewAll();
    });
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { core::ui::MYHELPTOPIC(3); });
    dialog.exec();
    // Returns true however the dialog was closed, because changes were already handed over by each
    // Save and there is nothing left to accept or cancel.
    return true;
}

void QtCommandWindows::viewAttributes(const std::vector<RangeRow> &rows)
{
    QDialog dialog(parent_);
    dialog.setObjectName("View_Attributes");
    dialog.setWindowTitle("View database attributes");
    auto *layout = new QVBoxLayout(&dialog);
    QTableWidget *table =
        browse(&dialog, {{"Database name", 90}, {"Folder", 90}, {"Min.", 40}, {"Max.", 40}}, int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        setCell(*table, int(i), 0, rows[i].name);
        setCell(*table, int(i), 1, rows[i].folder);
        setCell(*table, int(i), 2, std::to_string(rows[i].min));
        setCell(*table, int(i), 3, std::to_string(rows[i].max));
    }
    layout->addWidget(table);
    // The only button is OK, as the table is read-only and gives nothing back.
    layout->addLayout(closingRow(dialog, "&OK"));
    dialog.exec();
}

} // namespace database::ui
