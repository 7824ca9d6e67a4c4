// The time-series table window (time_series_window.h).
#include "analysis/ui/time_series_window.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdio>

#include "analysis/ui/time_series_dialog.h"
#include "core/access.h"
#include "core/globals.h"
#include "core/office.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/appearance.h"
#include "core/ui/bar_button.h"
#include "core/ui/frozen_table_view.h"
#include "xbase/runtime.h"

namespace analysis::ui
{

namespace
{

// Shows a time-series table in a window where rows can be marked, sorted, analysed and saved.
// ShowTable builds the table and moves it into a TimeSeriesWindow, which owns it; the model works
// on that same table by reference. Marks and sort order are therefore changes to the data itself,
// and both the analysis and the saved file see them. Columns run in a fixed order that the model,
// the sorting and the file export share: mark, key, name, one per label, then the six groups
// headed here.
const char *const kGroupHeadings[] = {"SocGroep1", "SocGroep2", "SocGroep3", "SocGroep Natte duinvalleien",
                                      "SocGroep Droge graslanden", "Rode Lijst"};

SeriesWindowPlacer &placer()
{
    static SeriesWindowPlacer p;
    return p;
}

} // namespace

// Only a reference to the table is kept, so toggle and sortOn change the owner's rows, and the
// table must exist as long as the model is in use.
SeriesTableModel::SeriesTableModel(SeriesTable &table, std::string sortName, QObject *parent)
    : QAbstractTableModel(parent), table_(table), sortName_(std::move(sortName))
{
}

// The table is flat: a valid parent is a cell, and cells have no children.
int SeriesTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(table_.rows.size()); }

int SeriesTableModel::columnCount(const QModelIndex &parent) const
{
    // Three fixed columns, the labels and the six groups. With 4 labels that makes 13: labels in
    // columns 3 to 6, groups in 7 to 12. The 6 must match the number of kGroupHeadings.
    return parent.isValid() ? 0 : 3 + int(table_.labels.size()) + 6;
}

std::string SeriesTableModel::cell(int row, int column) const
{
    // Column 0 has no text and must not be asked for, because column - 3 would wrap to a huge
    // index; data answers it beforehand and Write2File starts at 2.
    const SeriesTable::Row &r = table_.rows[size_t(row)];
    if (column == 1) return r.key;
    if (column == 2) return r.name;
    const size_t c = size_t(column - 3);
    // With 4 labels, column 5 reads codes[2] and column 8 reads eco[1]. A row with fewer codes
    // than labels yields empty cells.
    if (c < table_.labels.size()) return c < r.codes.size() ? r.codes[c] : std::string();
    return r.eco[c - table_.labels.size()];
}

QVariant SeriesTableModel::data(const QModelIndex &index, int role) const
{
    const SeriesTable::Row &r = table_.rows[size_t(index.row())];
    // Tested before the column, so that a marked row is yellow across its full width, the mark
    // column included.
    if (role == Qt::BackgroundRole && r.marked) return QColor(255, 255, 0);
    if (index.column() == 0) {
        if (role == Qt::DecorationRole && r.marked) return core::ui::bitmapIcon("on_3");
        // The mark is drawn as an icon only, so this text makes its state available to
        // accessibility tools.
        if (role == Qt::AccessibleTextRole) return r.marked ? "marked" : "";
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    return core::ui::fromAnsi(cell(index.row(), index.column()));
}

QVariant SeriesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == 0) return ".";
    if (section == 1) return "";
    if (section == 2) return core::ui::fromAnsi("Species names/" + sortName_);
    const size_t c = size_t(section - 3);
    if (c < table_.labels.size()) return core::ui::fromAnsi(table_.labels[c]);
    return kGroupHeadings[c - table_.labels.size()];
}

std::vector<std::string> SeriesTableModel::headings() const
{
    // Starts at column 2, as the rows in Write2File do, so headings and cells line up. A heading
    // that cannot be converted becomes an empty string and still holds its place.
    std::vector<std::string> out;
    for (int c = 2; c < columnCount(); ++c)
        out.push_back(core::ui::toAnsi(headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()).value_or(""));
    return out;
}

void SeriesTableModel::toggle(int row)
{
    if (row < 0 || row >= rowCount()) return;
    table_.rows[size_t(row)].marked = !table_.rows[size_t(row)].marked;
    // The signal spans the whole row because the mark changes the background of every cell, not
    // just the icon.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void SeriesTableModel::sortOn(int column)
{
    // The mark and key columns do not sort.
    if (column < 2) return;
    // Sorting moves the rows themselves, so the views are told to drop what they know about them.
    // The current row is lost with the reset.
    beginResetModel();
    SORT(table_, column);
    endResetModel();
}

TimeSeriesWindow::TimeSeriesWindow(SeriesTable table, std::string sortName, QWidget *parent)
    : QWidget(parent), table_(std::move(table)), sortName_(std::move(sortName))
{
    setObjectName("TimeSeriesAnalysis");
    setWindowTitle("Time series analysis");
    // Closing the window deletes it together with its table, so a pointer kept from ShowTable is
    // invalid from then on.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    core::ui::addBarButton(*bar, "_floppy", "Write table to file", [this] { Write2File(); }, false);
    core::ui::addBarButton(*bar, "_median", "Analyse table", [this] { analyseRow(); }, false);
    core::ui::addBarButton(*bar, "_close", "Close table", [this] { close(); }, false);
    layout->addWidget(bar);
    // Built on the member, since the constructor's parameter of nearly the same name has already
    // been moved from.
    model_ = new SeriesTableModel(table_, sortName_, this);
    auto *browse = new core::ui::FrozenTableView(this);
    browse_ = browse;
    browse_->setObjectName("Browse");
    browse_->verticalHeader()->hide();
    browse_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The browses' font and background.
    if (const core::ACCESS *access = core::OACCESS(); access && !access->cIniFile.empty()) {
        browse_->setFont(core::ui::toQFont(core::ui::GETFONT(access->cIniFile, "Browse")));
        core::ui::setBackground(*browse_,
                                core::ui::colorFromRef(core::ui::GETCOLOR(access->cIniFile, "Browse_back")));
    }
    browse_->setModel(model_);
    // The key is hidden rather than left out, which keeps the column numbers that cell, headerData
    // and sortOn count on.
    browse_->setColumnHidden(1, true);
    // The filter sees Space and Enter before the table view can act on them itself.
    browse_->installEventFilter(this);
    layout->addWidget(browse_);
    // The frozen columns lie in a view of their own over the browse: both take the clicks.
    for (QTableView *view : {static_cast<QTableView *>(browse), browse->frozenView()}) {
        connect(view, &QTableView::doubleClicked, this, [this] { analyseRow(); });
        connect(view, &QTableView::clicked, this, [this](const QModelIndex &i) {
            if (i.column() == 0) model_->toggle(i.row());
        });
        connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this](int c) { model_->sortOn(c); });
    }
    browse_->resizeColumnsToContents();
    // Has to follow resizeColumnsToContents, which would overwrite the width.
    browse_->setColumnWidth(0, 24);
    // The mark, the key and the names stay in place.
    browse->setFrozenColumns(3);
    // Column 2 is the first visible text column; an empty table gets no current row.
    if (model_->rowCount()) browse_->setCurrentIndex(model_->index(0, 2));
}

bool TimeSeriesWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == browse_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const QModelIndex i = browse_->currentIndex();
        // Space toggles the mark and steps down, so repeated presses mark consecutive rows. On the
        // last row the selection stays put.
        if (key == Qt::Key_Space && i.isValid()) {
            model_->toggle(i.row());
            if (i.row() + 1 < model_->rowCount()) browse_->setCurrentIndex(i.siblingAtRow(i.row() + 1));
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            analyseRow();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TimeSeriesWindow::analyseRow()
{
    const auto choice = AnalyseDlg(this);
    if (!choice) return;
    // With no current row, as after a sort, row() is -1 and the first row is used instead.
    Analyse(table_, *choice, size_t(std::max(browse_->currentIndex().row(), 0)), sortName_);
}

bool TimeSeriesWindow::Write2File()
{
    const std::string file = core::prompt().saveFile(
        "Save as...", "MS Excel files (*.xlsx)|*.xlsx|Semicolon delimited text files (*.csv)|*.csv|", {});
    if (file.empty()) return false;
    const bool excel = xbase::Lower(file).ends_with(".xlsx") || xbase::Lower(file).ends_with(".xls");
    // The Excel route takes tab-separated text, the plain file semicolons.
    const char sep = excel ? '\t' : ';';
    std::string text;
    // Each cell is followed by the separator, the last one too; headings and rows do this alike,
    // so their columns agree.
    for (const std::string &h : model_->headings()) text += h + sep;
    text += "\r\n";
    for (int r = 0; r < model_->rowCount(); ++r) {
        for (int c = 2; c < model_->columnCount(); ++c) text += model_->cell(r, c) + sep;
        text += "\r\n";
    }
    if (excel) return core::WRITE2EXCEL(file, text, true).has_value();
    std::FILE *f = std::fopen(file.c_str(), "wb");
    // A failed open leaves ok false without calling fwrite, and the close below runs only for a
    // file that was opened.
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f) ok = std::fclose(f) == 0 && ok;
    if (!ok) core::prompt().alert("Unable to create " + xbase::Upper(file));
    return ok;
}

// Setting an empty placer brings back the default in ShowTable, a maximized window.
void setSeriesWindowPlacer(SeriesWindowPlacer p) { placer() = std::move(p); }

TimeSeriesWindow *ShowTable(const SeriesBrowse &browse)
{
    auto table = buildSeriesTable(browse);
    // No table could be built, so no window is made and the caller gets null.
    if (!table) return nullptr;
    auto *window = new TimeSeriesWindow(std::move(*table), browse.sortName());
    // A placer, when set, takes over showing the window.
    if (placer())
        placer()(window);
    else
        window->showMaximized();
    return window;
}

} // namespace analysis::ui
