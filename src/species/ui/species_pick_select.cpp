// "Species_Select" (several species with a cover range and an obligatory mark) and
// "Species_Table" (several species with a layer): the shared list browse on the left, the
// chosen rows on the right.
#include <QAbstractTableModel>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/column_fit.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "species/flora.h"
#include "species/species.h"
#include "species/species_pick.h"
#include "species/ui/species_pick_parts.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace species::ui
{

namespace
{

// The chosen rows: {mark, "Species name", "Min", "Max"} for the selection, {"Species name"}
// for the table entry.
class ChosenRowsModel : public QAbstractTableModel
{
  public:
    // Keeps a reference to the owner and reads aSpecies live, so the model does not notice a
    // change by itself: whoever alters aSpecies must call reload() afterwards. withCover settles
    // which of the two row layouts is read.
    ChosenRowsModel(SPECIES &owner, bool withCover, QObject *parent)
        : QAbstractTableModel(parent), s_(owner), cover_(withCover)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(s_.aSpecies.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : cover_ ? 4 : 1; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        // The captions stand in the order of the column numbers that data() uses; with cover,
        // section must be from 0 to 3.
        static const char *const kCover[] = {"", "Species name", "Min", "Max"};
        return cover_ ? QString(kCover[section]) : QString("Species name");
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // An invalid index has row -1, which as size_t is larger than the row count, so the first
        // test turns it away too. The second keeps an element that is not an array from being
        // opened as a row.
        if (size_t(index.row()) >= s_.aSpecies.size() || !s_.aSpecies[size_t(index.row())].isArray()) return {};
        const xbase::Array &row = s_.aSpecies[size_t(index.row())].arr();
        // Without cover the single column shows the name, so it is treated as column 1. The name
        // is then element 2, because SPECIES::Table stores its rows as number, layer and name.
        const int column = cover_ ? index.column() : 1;
        auto text = [&](size_t element) {
            return element < row.size() && row[element].isString() ? core::ui::fromAnsi(xbase::RTrim(row[element].str()))
                                                                    : QString();
        };
        if (column == 0) {
            // A row whose first element is nil gets no bitmap at all. In other rows a mark that is
            // absent or not logical counts as not obligatory and draws the off bitmap.
            if (role != Qt::DecorationRole || row.empty() || row[0].isNil()) return {};
            const bool mark = row.size() > select_row::kMark && row[select_row::kMark].isLogical() &&
                              row[select_row::kMark].logical();
            return markBitmap(mark);
        }
        if (role != Qt::DisplayRole) return {};
        if (column == 1) return text(cover_ ? select_row::kName : 2);
        return text(column == 2 ? select_row::kMin : select_row::kMax).trimmed();
    }
    void reload()
    {
        // A full reset, because the model is not told which rows changed. The view loses its
        // current row by it, so callers that need one set it again afterwards.
        beginResetModel();
        endResetModel();
    }

  private:
    SPECIES &s_;
    bool cover_;
};

// What the two dialogs share: the list browse with its labels and the layer box, the rows
// browse, the count and the closing buttons.
struct Chooser {
    // Declared first and so destroyed last; the widgets below belong to it and are deleted with
    // it. The handlers capture this, so a Chooser must stay where it was built.
    GuardedDialog dlg;
    SpeciesListView *view = nullptr;
    SpeciesBrowseLabels labels;
    LayerBox *layer = nullptr;
    QTableView *rows = nullptr;
    ChosenRowsModel *model = nullptr;
    QLabel *count = nullptr;
    QPushButton *add = nullptr, *remove = nullptr, *save = nullptr, *cancel = nullptr, *filter = nullptr;
    // Decides what run() returns, independently of the dialog's result code: Cancel closes the
    // dialog as rejected and still sets this when the user wants the rows kept.
    bool saved = false;

    // SetFlora() comes before the columns and the list's flags are read. The caller sets
    // placeholder and afterLayer after construction, which is early enough because the handlers
    // read them through this when they run.
    Chooser(SPECIES &s, const char *resource, const char *title, bool withCover)
        : dlg(resource, title)
    {
        s.oDlg = &dlg;
        s.SetFlora();
        view = new SpeciesListView(s, pickerColumns(s), &dlg);
        labels = attachBrowseLabels(s, *view, &dlg);
        layer = new LayerBox(s.aLayer, withCover ? "107" : "107", &dlg);
        layer->setEnabled(s.flora().flags(s.cAlias).lIsLayer);
        rows = new QTableView(&dlg);
        rows->setObjectName("102");
        model = new ChosenRowsModel(s, withCover, rows);
        rows->setModel(model);
        rows->setSelectionBehavior(QAbstractItemView::SelectRows);
        rows->setSelectionMode(QAbstractItemView::SingleSelection);
        rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
        rows->verticalHeader()->hide();
        rows->setTextElideMode(Qt::ElideMiddle);
        count = new QLabel(&dlg);
        count->setObjectName("1011");
        s.oSayStatus = count;
        add = core::ui::namedButton(&dlg, "105", "&Add >>");
        remove = core::ui::namedButton(&dlg, "106", "&Remove <<");
        save = core::ui::namedButton(&dlg, "108", "&Save");
        cancel = core::ui::namedButton(&dlg, "109", "&Cancel");
        filter = core::ui::namedButton(&dlg, "120", "&Filter");
        filter->setEnabled(s.flora().flags(s.cAlias).lGroups);
        for (QPushButton *b : {add, remove, save, cancel, filter})
            b->setAutoDefault(false);

        // While rows are chosen, only Save and Cancel close the dialog.
        dlg.mayClose = [&s] { return s.Empty(); };
        QObject::connect(save, &QPushButton::clicked, &dlg, [this] {
            saved = true;
            dlg.accept();
        });
        // done() goes past GuardedDialog::reject(), which would refuse to close while rows are
        // chosen. The question is asked only when there are rows to lose; with none, saved becomes
        // false without a prompt.
        QObject::connect(cancel, &QPushButton::clicked, &dlg, [this, &s] {
            saved = !s.Empty() && core::prompt().yesNo("Save changings ?");
            dlg.done(QDialog::Rejected);
        });
        // Removing the last chosen row puts the placeholder back, so aSpecies keeps at least one
        // row and Empty() has something to recognise. With one row chosen, erasing row 0 leaves
        // the placeholder alone. The reset in refreshRows() drops the current row, so the first
        // one is made current after it.
        QObject::connect(remove, &QPushButton::clicked, &dlg, [this, &s] {
            const int r = rows->currentIndex().row();
            if (!s.Empty() && r >= 0 && size_t(r) < s.aSpecies.size()) {
                s.aSpecies.erase(s.aSpecies.begin() + r);
                if (s.aSpecies.empty()) s.aSpecies.push_back(xbase::Value::array(placeholder));
            }
            refreshRows(s);
            rows->setCurrentIndex(model->index(0, 0));
        });
        QObject::connect(filter, &QPushButton::clicked, &dlg, [&s] { s.FilterDlg(true); });
        QObject::connect(view, &SpeciesListView::searchEnded, &dlg, [this] { onward(); });
        // A double click chooses the species as a finished search does: the search line takes over
        // the current record, the labels follow, and the focus moves on to the next control.
        QObject::connect(view, &QAbstractItemView::doubleClicked, &dlg, [this, &s] {
            s.oSearch.sayCurrent();
            updateBrowseLabels(s, labels);
            onward();
        });
    }

    // The row that stands for no choice. It must be set before run() opens the dialog, since the
    // Remove handler copies it from here.
    xbase::Array placeholder;
    QWidget *afterLayer = nullptr; // where the focus goes when the layer box is disabled

    void onward()
    {
        if (layer->isEnabled())
            layer->setFocus();
        else if (afterLayer)
            afterLayer->setFocus();
    }
    void refreshRows(SPECIES &s)
    {
        model->reload();
        count->setText(QString::fromStdString(s.CountText()));
    }
    // After an add: the last row current, the search emptied and the range removed.
    void added(SPECIES &s)
    {
        refreshRows(s);
        rows->setCurrentIndex(model->index(model->rowCount() - 1, 0));
        // The old search key and the number mode go first, so the next key typed starts a new
        // search. The range must be off before the refresh, or the view would read just the part
        // of the list that the last search left.
        s.cKey.clear();
        s.lNumKey = false;
        s.oSearch.setSayKey(SpeciesSearch::restingText());
        s.ClearScope();
        view->refresh();
        updateBrowseLabels(s, labels);
    }
    // Opens the dialog once the caller has laid out the controls, and blocks until it closes. The
    // owner's pointers to the widgets are cleared afterwards, because the widgets go when the
    // Chooser does.
    std::optional<xbase::Array> run(SPECIES &s)
    {
        refreshRows(s);
        view->refresh();
        updateBrowseLabels(s, labels);
        view->setFocus();
        dlg.exec();
        s.ResetFlora();
        s.oDlg = nullptr;
        s.oLbx1 = nullptr;
        s.oSayKey = nullptr;
        s.oSayStatus = nullptr;
        if (!saved) return std::nullopt;
        // Hands back the rows as they stand; after Save with nothing chosen that is the
        // placeholder row, so a caller cannot take one row as proof of a choice.
        return s.aSpecies;
    }
};

} // namespace

} // namespace species::ui

namespace species
{

using namespace species::ui;

std::optional<xbase::Array> SPECIES::Select(const xbase::Array *initial, bool lMark)
{
    // Null and an empty array are treated alike: the dialog starts with one placeholder row, which
    // the Add handler clears before the first real row goes in.
    aSpecies = initial && !initial->empty() ? *initial : xbase::Array{xbase::Value::array(selectPlaceholder())};
    Chooser c(*this, "Species_Select", "Select species", true);
    c.placeholder = selectPlaceholder();
    QDialog &dlg = c.dlg;
    auto *min = new QLineEdit("0", &dlg);
    min->setObjectName("103");
    // The validator keeps the text to digits and lets larger numbers through than the cover may
    // have; the limit of 24000 is tested on Add, where a message can explain it.
    min->setValidator(new QIntValidator(0, 999999, min));
    min->setMaxLength(6);
    auto *max = new QLineEdit("100", &dlg);
    max->setObjectName("104");
    max->setValidator(new QIntValidator(0, 999999, max));
    max->setMaxLength(6);
    auto *related = new QCheckBox("Include related species", &dlg);
    related->setObjectName("115");
    auto *mark = core::ui::namedButton(&dlg, "111", "&Mark");
    mark->setToolTip("Mark obligatory species");
    auto *demark = core::ui::namedButton(&dlg, "112", "&Demark");
    demark->setToolTip("Demark obligatory species");
    auto *load = core::ui::namedButton(&dlg, "110", "&Load");
    load->setToolTip("Load species from file");
    for (QPushButton *b : {mark, demark, load})
        b->setAutoDefault(false);
    c.afterLayer = min;

    auto *grid = new QGridLayout(&dlg);
    grid->addWidget(c.labels.sayKey, 0, 0);
    grid->addWidget(c.view, 1, 0, 8, 1);
    grid->addWidget(c.labels.info, 9, 0);
    // Counts the rows of the middle column: layer 1, cover 2, checkbox 3 and the six buttons 4 to
    // 9. The closing buttons therefore start at row 10; another control here means moving them
    // down.
    int r = 1;
    grid->addWidget(c.layer, r++, 1);
    auto *cover = new QHBoxLayout;
    cover->addWidget(min);
    cover->addWidget(max);
    grid->addLayout(cover, r++, 1);
    grid->addWidget(related, r++, 1);
    for (QPushButton *b : {c.add, c.remove, mark, demark, load, c.filter})
        grid->addWidget(b, r++, 1);
    grid->addWidget(c.rows, 1, 2, 8, 1);
    grid->addWidget(c.count, 9, 2);
    auto *closing = new QHBoxLayout;
    closing->addStretch();
    closing->addWidget(c.save);
    closing->addWidget(c.cancel);
    grid->addLayout(closing, 10, 0, 1, 3);
    c.rows->setColumnWidth(0, 16);
    c.rows->setColumnWidth(1, 145);
    c.rows->setColumnWidth(2, 25);
    c.rows->setColumnWidth(3, 25);
    core::ui::keepColumnsFitted(*c.rows);
    c.rows->setMinimumWidth(core::ui::columnsWidth(*c.rows));

    auto markable = [&] {
        const bool on = lMark && !Empty();
        mark->setEnabled(on);
        demark->setEnabled(on);
    };
    // No value means toggle: a mark that is not yet logical counts as off, so the first double
    // click turns it on. The reload drops the current row, which is then set again so that Mark
    // and Demark can be pressed in turn on the same row.
    auto setMark = [&](int row, std::optional<bool> value) {
        if (!lMark || Empty() || row < 0 || size_t(row) >= aSpecies.size()) return;
        xbase::Value &flag = aSpecies[size_t(row)].arr()[select_row::kMark];
        flag = xbase::Value::logical(value ? *value : !(flag.isLogical() && flag.logical()));
        c.model->reload();
        c.rows->setCurrentIndex(c.model->index(row, 0));
    };
    markable();
    QObject::connect(c.add, &QPushButton::clicked, &dlg, [&] {
        // An emptied field reads as 0. The maximum is tested first and the minimum only against
        // it, so both end within 24000: 0 and 30000 give the first message, 50 and 20 the second.
        // On either message the fields keep their text for correction.
        const long nMin = min->text().toLong();
        const long nMax = max->text().toLong();
        xbase::WorkArea *list = area();
        if (nMax > 24000) {
            core::prompt().alert("The maximum cover must be from 0 to 24000");
        } else if (nMin > nMax) {
            core::prompt().alert("The minimum cover is above the maximum");
        } else if (list && !list->eof() && CheckSpecies(CurrentNumber(), c.layer->currentIndex(), 2)) {
            // The placeholder must go before the new row arrives, or it would stay as the first
            // row. AddSpecies gets the box index plus one, so the first layer goes in as 1, while
            // CheckSpecies was given 0 for it.
            if (Empty()) aSpecies.clear();
            AddSpecies(related->isChecked(), c.layer->currentIndex() + 1, double(nMin), double(nMax));
            min->setText("0");
            max->setText("100");
            c.added(*this);
            markable();
        }
        c.view->setFocus();
    });
    // Chooser connected its own Remove handler earlier, and Qt runs handlers in the order they
    // were connected. The row is therefore gone when markable() looks, and removing the last one
    // disables both mark buttons.
    QObject::connect(c.remove, &QPushButton::clicked, &dlg, markable);
    QObject::connect(mark, &QPushButton::clicked, &dlg, [&] { setMark(c.rows->currentIndex().row(), true); });
    QObject::connect(demark, &QPushButton::clicked, &dlg, [&] { setMark(c.rows->currentIndex().row(), false); });
    QObject::connect(c.rows, &QAbstractItemView::doubleClicked, &dlg,
                     [&](const QModelIndex &index) { setMark(index.row(), std::nullopt); });
    QObject::connect(load, &QPushButton::clicked, &dlg, [&] {
        Load();
        c.refreshRows(*this);
        markable();
    });
    // Both browses are read again, because the call works on the owner's data and neither model
    // hears of that by itself.
    QObject::connect(related, &QCheckBox::toggled, &dlg, [&](bool on) {
        AddSpecies(on);
        c.refreshRows(*this);
        c.view->refresh();
        markable();
    });
    // The handlers hold references to the locals of this method; run() returns after the dialog
    // has closed, so they are all still alive while a handler can be called.
    return c.run(*this);
}

std::optional<xbase::Array> SPECIES::Table()
{
    aSpecies = {xbase::Value::array(tablePlaceholder())};
    Chooser c(*this, "Species_Table", "Select species", false);
    c.placeholder = tablePlaceholder();
    QDialog &dlg = c.dlg;
    auto *help = core::ui::namedButton(&dlg, "998", "&Help");
    help->setAutoDefault(false);
    // There are no cover fields here, so a finished search goes to Add when the list has no
    // layers.
    c.afterLayer = c.add;

    auto *grid = new QGridLayout(&dlg);
    grid->addWidget(c.labels.sayKey, 0, 0);
    grid->addWidget(c.view, 1, 0, 5, 1);
    grid->addWidget(c.labels.info, 6, 0);
    int r = 1;
    // The list type is spelled out because the controls are of different classes and the compiler
    // could not settle on a common one.
    for (QWidget *w : std::initializer_list<QWidget *>{c.layer, c.add, c.remove, c.filter})
        grid->addWidget(w, r++, 1);
    grid->addWidget(c.rows, 1, 2, 5, 1);
    grid->addWidget(c.count, 6, 2);
    auto *closing = new QHBoxLayout;
    closing->addStretch();
    for (QPushButton *b : {c.save, c.cancel, help})
        closing->addWidget(b);
    grid->addLayout(closing, 7, 0, 1, 3);
    c.rows->setColumnWidth(0, 350);
    core::ui::keepColumnsFitted(*c.rows);

    QObject::connect(c.add, &QPushButton::clicked, &dlg, [&] {
        xbase::WorkArea *list = area();
        const int layer = c.layer->currentIndex();
        if (list && !list->eof() && CheckSpecies(CurrentNumber(), layer, 2)) {
            if (Empty()) aSpecies.clear();
            // Number, layer index and name with the layer's suffix; ChosenRowsModel reads the name
            // from element 2, so the order of these three must stay.
            aSpecies.push_back(xbase::Value::array({xbase::Value::number(CurrentNumber()), xbase::Value::number(layer),
                                                    xbase::Value::character(CurrentName() + " " +
                                                                            aExt[size_t(layer)])}));
            // The row already holds the index read at the start of the handler, so resetting the
            // box affects the next species and not this one.
            if (lResetLayer) c.layer->setCurrentIndex(0);
            c.added(*this);
        }
        c.view->setFocus();
    });
    QObject::connect(help, &QPushButton::clicked, &dlg, [] { core::ui::MYHELPTOPIC(17); });
    return c.run(*this);
}

} // namespace species
