// "Dialog_Export_Spectra" (the parameters of the ecological spectra; it stays open for
// further runs) and "dialog_spectra" (the nominal result, its alternative legend and marks,
// exported or drawn from there).
#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "core/ui/ansi_text.h"
#include "core/ui/bar_button.h"
#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "export/driver/walk.h"
#include "export/graph_analysis.h"
#include "export/spectra.h"
#include "export/ui/export_dialog.h"
#include "export/ui/graph_dialogs.h"
#include "export/ui/spectra_table.h"
#include "graphics/ui/analysis_chart.h"
#include "species/flora.h"
#include "species/flora_eco.h"
#include "xbase/runtime.h"

namespace exporting::ui
{

using core::ui::fromAnsi;

// ---- the result table ------------------------------------------------------------------

SpectraModel::SpectraModel(SpectraTable &table, QObject *parent) : QAbstractTableModel(parent), table_(table) {}

// Row 0 is the legend, so the model has one row more than `shares`, and data row r shows `shares[r
// - 1]`. A valid parent gives 0 because cells of a table have no children.
int SpectraModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(table_.shares.size()) + 1;
}

int SpectraModel::columnCount(const QModelIndex &parent) const
{
    // Two columns stand before the classes, the mark and the row key, so class k sits in column k
    // + 2. The other methods of the model rely on the same offset.
    return parent.isValid() ? 0 : int(table_.classes.size()) + 2;
}

// Column 0 answers only with the mark, as an icon and as text for screen readers. The other
// columns answer with text, shifted by one row for the legend and by two columns for the mark and
// the key.
QVariant SpectraModel::data(const QModelIndex &index, int role) const
{
    const int r = index.row(), c = index.column();
    if (c == 0) {
        if (role == Qt::DecorationRole && r > 0 && isMarked(size_t(r))) return core::ui::bitmapIcon("on_3");
        if (role == Qt::AccessibleTextRole) return r > 0 && isMarked(size_t(r)) ? "marked" : "";
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    // The legend row has no key, so column 1 stays empty there. The test must come before the two
    // lines below, where row 0 would give the index r - 1 = -1.
    if (r == 0) return c >= 2 ? fromAnsi(table_.legend[size_t(c - 2)]) : QVariant();
    if (c == 1) return fromAnsi(table_.keys[size_t(r - 1)]);
    // Two decimals in a field of 10, then trimmed: a share of 12.5 shows as "12.50".
    return QString::fromStdString(xbase::Str(table_.shares[size_t(r - 1)][size_t(c - 2)], 10, 2)).trimmed();
}

QVariant SpectraModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == 0) return ".";
    if (section == 1) return table_.perReleve ? "Releve nr" : "";
    return fromAnsi(table_.classes[size_t(section - 2)]);
}

Qt::ItemFlags SpectraModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the legend cells above the class columns can be edited. `setData` tests the same range
    // again, so the two conditions must change together.
    if (index.row() == 0 && index.column() >= 2) f |= Qt::ItemIsEditable;
    return f;
}

bool SpectraModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.row() != 0 || index.column() < 2) return false;
    // Text that `acceptAnsi` turns down leaves the old legend in place, and the view learns of it
    // through the false result.
    const auto text = core::ui::acceptAnsi(value.toString());
    if (!text) return false;
    // The legend goes straight into the caller's table, padded to 15 characters, so the next
    // Export or Graph in the dialog uses the new text without a separate save step.
    table_.legend[size_t(index.column() - 2)] = xbase::PadR(*text, 15);
    emit dataChanged(index, index);
    return true;
}

bool SpectraModel::isMarked(size_t row) const { return std::find(marked_.begin(), marked_.end(), row) != marked_.end(); }

// Adds the row at the end of `marked_` or takes it out, so the vector keeps the order of marking.
// Marking 3 and then 1 gives {3, 1}; toggling 3 twice more gives {1, 3}.
void SpectraModel::toggle(size_t row)
{
    // Keeps the legend row and rows past the end out of `marked_`, so its entries can be used as
    // row numbers, less one, into `shares`.
    if (row < 1 || row > table_.shares.size()) return;
    const auto at = std::find(marked_.begin(), marked_.end(), row);
    if (at != marked_.end())
        marked_.erase(at);
    else
        marked_.push_back(row);
    // Only column 0 shows the mark, so only that cell is repainted.
    emit dataChanged(index(int(row), 0), index(int(row), 0));
}

namespace
{

// Space on a data row toggles its mark and moves down; editing the legend moves right.
class SpectraView : public QTableView
{
  public:
    // The model is kept under its own type as well, because `model()` returns the Qt base class,
    // which has no `toggle`.
    SpectraView(SpectraModel &model, QWidget *parent) : QTableView(parent), model_(model)
    {
        setModel(&model);
        // A double click on a data row marks it; on row 0 it is left to the edit trigger, which
        // opens the legend editor.
        connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
            if (i.row() > 0) markAndMove(i);
        });
    }

  protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const QModelIndex i = currentIndex();
        // Space has to be caught before the base class, which would use it for selection or
        // editing. On the legend row it still goes to the base class and can start an edit.
        if (event->key() == Qt::Key_Space && i.isValid() && i.row() > 0) return markAndMove(i);
        QTableView::keyPressEvent(event);
    }
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        // The base class closes the editor first. The current cell is read only afterwards,
        // because the base class may move it on some hints.
        QTableView::closeEditor(editor, hint);
        const QModelIndex i = currentIndex();
        if (i.row() == 0 && i.column() + 1 < model()->columnCount()) setCurrentIndex(i.siblingAtColumn(i.column() + 1));
    }

  private:
    void markAndMove(const QModelIndex &i)
    {
        model_.toggle(size_t(i.row()));
        // On the last row the mark is still toggled, but the cursor stays where it is.
        if (i.row() + 1 < model()->rowCount()) setCurrentIndex(i.siblingAtRow(i.row() + 1));
    }
    SpectraModel &model_;
};

// Turns the series of `spectraChart` into chart rows. Each category becomes one row holding its
// name and then one number per series, so 3 categories and 2 series give 3 rows of 3 cells.
void drawSpectra(const SpectraInfo &info, const SpectraTable &table, const std::vector<size_t> &marked, size_t current)
{
    const SpectraChart c = spectraChart(info, table, marked, current);
    graphics::ui::AnalysisChart chart;
    chart.caption = c.caption;
    double m = 0;
    for (size_t k = 0; k < c.categories.size(); ++k) {
        graphics::Row row{xbase::Value::character(c.categories[k])};
        for (const auto &s : c.series) {
            // A series shorter than the category list is filled up with 0, which keeps the rows
            // equally long and the columns in line with `seriesTitles`.
            row.push_back(xbase::Value::number(k < s.size() ? s[k] : 0));
            m = std::max(m, k < s.size() ? s[k] : 0);
        }
        chart.rows.push_back(std::move(row));
    }
    // The axis step and the number picture follow from the largest value drawn, so `m` must be
    // complete before this call. It starts at 0, so negative values do not affect it.
    const AxisSteps steps = GETVALUES(m);
    chart.step = steps.step;
    chart.picture = steps.picture;
    // With no series at all the view still gets a width of one column.
    chart.columnsInView = std::max<int>(1, int(c.series.size()));
    chart.seriesTitles = c.seriesTitles;
    graphics::ui::openAnalysisChart(chart);
}

} // namespace

// Runs the result dialog modally. The model and the button handlers hold references to `table`,
// `info` and locals of this function, which is sound because `exec` returns before these go out of
// scope.
void showSpectraTable(SpectraTable &table, const SpectraInfo &info, ExportDialog &owner)
{
    QDialog d(&owner);
    d.setObjectName("dialog_spectra");
    d.setWindowTitle("Ecological spectrum");
    auto *layout = new QVBoxLayout(&d);
    SpectraModel model(table);
    auto *view = new SpectraView(model, &d);
    view->setObjectName("Browse");
    view->verticalHeader()->hide();
    view->setColumnWidth(0, 24);
    for (int c = 2; c < model.columnCount(); ++c) view->setColumnWidth(c, 35);
    // Typing on a cell starts an edit at once, but `flags` limits this to the legend cells.
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    // Starts on the first data row, where Space marks at once, or on the legend when the result
    // has no rows.
    view->setCurrentIndex(model.index(table.shares.empty() ? 0 : 1, 1));
    layout->addWidget(view);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *save = new QPushButton("&Export", &d);
    save->setObjectName("1");
    auto *graph = new QPushButton("&Graph", &d);
    graph->setObjectName("3");
    auto *cancel = new QPushButton("&Cancel", &d);
    cancel->setObjectName("2");
    for (QPushButton *b : {save, graph, cancel}) buttons->addWidget(b);
    layout->addLayout(buttons);
    QObject::connect(save, &QPushButton::clicked, &d, [&] {
        // A legend that `LEGENDOKE` turns down stops the export, and the dialog stays open for
        // another edit. The graph button applies the same test.
        if (!LEGENDOKE(table.legend)) return;
        ExportRun run(owner, owner.lCancel);
        writeSpectraTable(run, info, table);
    });
    QObject::connect(graph, &QPushButton::clicked, &d, [&] {
        if (!LEGENDOKE(table.legend)) return;
        // Without a current cell the row is -1, which would become a huge number as `size_t`; it
        // is raised to 0, the legend row.
        drawSpectra(info, table, model.marked(), size_t(std::max(view->currentIndex().row(), 0)));
    });
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    d.resize(600, 400);
    d.exec();
}

// ---- the parameters --------------------------------------------------------------------

namespace
{

// Builds a titled row of radio buttons with ids counting from 1 in the order given, the first one
// checked. `Spectra` passes these ids on as its choices, so the order of the pairs carries
// meaning. The list must not be empty, since button 1 is used unconditionally.
QButtonGroup *radioGroup(QWidget *parent, QVBoxLayout *into, const QString &title,
                         std::initializer_list<std::pair<const char *, const char *>> buttons)
{
    auto *box = new QGroupBox(title, parent);
    auto *l = new QHBoxLayout(box);
    auto *group = new QButtonGroup(parent);
    int id = 1;
    for (const auto &[name, caption] : buttons) {
        auto *b = new QRadioButton(caption, box);
        b->setObjectName(name);
        group->addButton(b, id++);
        l->addWidget(b);
    }
    group->button(1)->setChecked(true);
    into->addWidget(box);
    return group;
}

} // namespace

// Fills the parameter list from the species list, then lets the user run the analysis repeatedly
// in one dialog. Each run gathers a fresh `SpectraInfo`, and a nominal result comes back through
// the callback that opens the table dialog. The result tells whether at least one run succeeded.
bool Spectra(EXPORT &owner)
{
    species::FLORA *list = species::flora();
    // Lives until the function returns, so it spans both the filling of the list and the runs made
    // from the dialog.
    const EcoAttached eco;

    const ModeRow &mode = modeRow(27);
    ExportDialog dlg(owner, "Dialog_Export_Spectra", "Analysis ecological parameters", mode.help);
    dlg.addFileEdit("pwexport.del");
    QVBoxLayout *b = dlg.body();
    QButtonGroup *analysis = radioGroup(&dlg, b, "", {{"122", "Analysis per releve"}, {"123", "Overall analysis "}});
    b->addWidget(new QLabel("Select one parameter", &dlg));
    auto *params = new QListWidget(&dlg);
    params->setObjectName("110");
    params->setSelectionMode(QAbstractItemView::MultiSelection);
    if (list)
        for (const auto &v : list->aEco) params->addItem(fromAnsi(xbase::RTrim(species::ecoRow(v).longAlias)));
    b->addWidget(params);
    QButtonGroup *treat = radioGroup(&dlg, b, "Treat parameter values as...", {{"131", "Nominal"}, {"132", "Numerical"}});
    auto *remove = new QCheckBox("Remove non-numerical characters", &dlg);
    remove->setObjectName("133");
    b->addWidget(remove);
    b->addWidget(new QLabel("Title", &dlg));
    auto *title = new QLineEdit(&dlg);
    title->setObjectName("103");
    title->setMaxLength(255);
    b->addWidget(title);
    // The run button belongs to `ExportDialog` and is found by its object name. `rules` uses the
    // pointer without a test, so the button must exist under this name.
    auto *run = dlg.findChild<QPushButton *>("1001");
    // A run needs at least one selected parameter. Numerical treatment ticks the removal box and
    // locks it; going back to nominal unlocks the box but leaves it ticked.
    auto rules = [=] {
        run->setEnabled(!params->selectedItems().isEmpty());
        const bool numerical = treat->checkedId() == 2;
        if (numerical) remove->setChecked(true);
        remove->setEnabled(!numerical);
    };
    QObject::connect(params, &QListWidget::itemSelectionChanged, &dlg, rules);
    QObject::connect(treat, &QButtonGroup::idClicked, &dlg, rules);
    rules();
    dlg.gate = [] { return true; };
    dlg.staysOpen = true;
    // Clearing the selection makes the user choose parameters anew for the next run. `rules` is
    // called as well because Qt sends no selection signal when nothing was selected.
    dlg.afterRun = [=] {
        params->clearSelection();
        rules();
    };
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        SpectraInfo info;
        info.e1Folder = d.folder();
        info.e2File = d.fileName();
        info.e3Analysis = analysis->checkedId();
        // Parameters are passed as positions from 1 in list order, not in the order of clicking:
        // items 0 and 2 give {1, 3}.
        for (int i = 0; i < params->count(); ++i)
            if (params->item(i)->isSelected()) info.e4Params.push_back(i + 1);
        info.e5Treat = treat->checkedId();
        info.e6Remove = remove->isChecked();
        info.e7Title = core::ui::toAnsi(title->text()).value_or(std::string());
        ExportRun r(d, d.lCancel);
        // The export stands left of `||` so that it is called on each run. An earlier success is
        // kept: a good run followed by a failed one still returns true.
        ran = EXP_SPECTRA(r, info, [&](SpectraTable &table) { showSpectraTable(table, info, d); }) || ran;
    };
    dlg.exec();
    return ran;
}

} // namespace exporting::ui
