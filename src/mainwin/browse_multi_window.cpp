// The dialog "Open_Multiple_Databases", which runs the check as it opens, and the summary
// window of several databases.
#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "database/opendb.h"
#include "mainwin/browse.h"
#include "mainwin/browse_multi.h"
#include "mainwin/toolbar.h"

namespace mainwin
{

namespace
{

// Runs the check of the chosen databases inside a modal dialog and then shows its rows in a
// summary window. A timer starts the check once the dialog's event loop runs; after each database
// the callback refills the table and lets waiting events through, so that Cancel can set the abort
// flag. Rows, total and flag live outside the dialog, and the window is built from them after the
// dialog is gone.
QTableWidget *rowsTable(QWidget *parent, int width)
{
    auto *table = new QTableWidget(0, 3, parent);
    table->setHorizontalHeaderLabels({"Database", "# of releves", "Status"});
    for (int c = 0; c < 3; ++c)
        table->setColumnWidth(c, width);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    return table;
}

// The whole table is filled again on each call. setItem takes ownership and deletes the item it
// replaces, so repeated filling leaves nothing behind.
void fillRows(QTableWidget &table, const std::vector<CheckRow> &rows)
{
    table.setRowCount(int(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string texts[] = {rows[r].name, rows[r].count, rows[r].status};
        for (int c = 0; c < 3; ++c)
            table.setItem(int(r), c, new QTableWidgetItem(core::ui::fromAnsi(texts[c])));
    }
}

// Closing the summary window closes the databases.
class SummaryWindow : public QMdiSubWindow
{
  protected:
    // Both the toolbar button and the window frame end here.
    void closeEvent(QCloseEvent *event) override
    {
        database::CLOSEDATABASE();
        QMdiSubWindow::closeEvent(event);
    }
};

} // namespace

QMdiSubWindow *OpenMultipleDbfs(QMdiArea *mdi)
{
    std::vector<CheckRow> rows;
    long total = 0;
    bool abort = false;
    {
        QDialog dialog(mdi);
        dialog.setObjectName("Open_Multiple_Databases");
        dialog.setWindowTitle("Checking databases");
        auto *layout = new QVBoxLayout(&dialog);
        QTableWidget *table = rowsTable(&dialog, 100);
        table->setObjectName("101");
        table->horizontalHeader()->setStyleSheet("color: blue");
        layout->addWidget(table);
        auto *sum = new QLabel(&dialog);
        sum->setObjectName("1010");
        layout->addWidget(sum);
        auto *cancel = new QPushButton("&Cancel", &dialog);
        cancel->setObjectName("2");
        layout->addWidget(cancel, 0, Qt::AlignRight);
        // Cancel does not close the dialog itself. The check sees the flag before its next
        // database and returns, and the accept after it ends the dialog.
        QObject::connect(cancel, &QPushButton::clicked, &dialog, [&abort] { abort = true; });
        // The zero delay puts the check off until exec has started, so the dialog can be seen
        // while the databases are read.
        QTimer::singleShot(0, &dialog, [&] {
            CHECKDATABASES(rows, total, abort, [&](const std::vector<CheckRow> &shown, long sofar) {
                fillRows(*table, shown);
                table->scrollToBottom();
                sum->setText(QString::number(sofar));
                core::prompt().processEvents();
            });
            dialog.accept();
        });
        dialog.exec();
    }
    // A Cancel during the last callback also ends here, even though each database was checked.
    if (abort) {
        database::CLOSEDATABASE();
        return nullptr;
    }
    const core::GLOBAL *global = core::OGLOBAL();
    auto *sub = new SummaryWindow;
    sub->setWindowIcon(bitmapIcon("browse"));
    sub->setObjectName("MultiDatabases");
    // The window deletes itself when closed, so the returned pointer must not be used after that.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(core::ui::fromAnsi(multiTitle(global ? global->aDbfSels.size() : rows.size(), total)));
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(body);
    bar->setIconSize(QSize(26, 26));
    QAction *query = bar->addAction(bitmapIcon("_query"), "Build query");
    query->setObjectName("_query");
    // The button's state is set once, when the window is built; the slot tests the command again
    // at each click.
    query->setEnabled(bool(browseCommands().query));
    QObject::connect(query, &QAction::triggered, bar, [] {
        if (browseCommands().query) browseCommands().query();
    });
    bar->addSeparator();
    QAction *close = bar->addAction(bitmapIcon("_close"), "Close database");
    close->setObjectName("_close");
    QObject::connect(close, &QAction::triggered, sub, [sub] { sub->close(); });
    layout->addWidget(bar);
    QTableWidget *table = rowsTable(body, 80);
    table->setObjectName("MultiRows");
    table->setColumnWidth(2, 100);
    table->verticalHeader()->setDefaultSectionSize(17);
    table->setShowGrid(false);
    fillRows(*table, rows);
    layout->addWidget(table);
    sub->setWidget(body);
    if (mdi) {
        mdi->addSubWindow(sub);
        // A main window height of 600 gives 600 - 130 - 5 = 465, and below 235 the minimum of 100
        // holds.
        if (global && global->nWinHeigth > 0) sub->setGeometry(5, 5, 250, std::max(100, global->nWinHeigth - 130 - 5));
    }
    sub->show();
    return sub;
}

QMdiSubWindow *BROWSE::OpenMultipleDbfs(QMdiArea *mdi)
{
    // Without an area given, the one that holds the header browse is used, if that window exists.
    return mainwin::OpenMultipleDbfs(mdi ? mdi : (oWndHab ? oWndHab->mdiArea() : nullptr));
}

} // namespace mainwin
