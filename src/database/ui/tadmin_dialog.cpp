// The "Meta data" dialog of a relevé's provenance record.
#include "database/ui/tadmin_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/ui/ansi_text.h"
#include "database/ui/db_dialog_parts.h"

namespace database::ui
{

// Shows the rows as a read-only table of two columns and returns when the dialog is closed.
// Nothing is handed back, and an empty `rows` gives a table with headings only.
void showAdminData(const std::vector<AdminDataRow> &rows, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName("ADMIN_DATA");
    dialog.setWindowTitle("Meta data");
    auto *layout = new QVBoxLayout(&dialog);
    auto *browse = new QTableWidget(int(rows.size()), 2, &dialog);
    browse->setObjectName("101");
    browse->setHorizontalHeaderLabels({"Parameter", "Value"});
    browse->setColumnWidth(0, 150);
    browse->setColumnWidth(1, 250);
    browse->verticalHeader()->hide();
    browse->setEditTriggers(QAbstractItemView::NoEditTriggers);
    browse->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The table was created with `rows.size()` rows, so each index has its place; the table takes
    // ownership of the items.
    for (size_t i = 0; i < rows.size(); ++i) {
        browse->setItem(int(i), 0, new QTableWidgetItem(core::ui::fromAnsi(rows[i].parameter)));
        browse->setItem(int(i), 1, new QTableWidgetItem(core::ui::fromAnsi(rows[i].value)));
    }
    browse->setMinimumWidth(420);
    layout->addWidget(browse);
    layout->addLayout(closingRow(dialog, "&Oke"));
    dialog.exec();
}

void installAdminDataWindow(QWidget *parent)
{
    // The stored function keeps a guarded pointer. If the parent is destroyed first,
    // `owner.data()` gives null and the dialog opens without a parent instead of using a dangling
    // one.
    QPointer<QWidget> owner(parent);
    setAdminDataWindow([owner](const std::vector<AdminDataRow> &rows) { showAdminData(rows, owner.data()); });
}

} // namespace database::ui
