// The query builder's main dialog "Query032" (QUERY::New), the restoring of criteria into it,
// and the command "Build query" (_QUERY).
#include "mainwin/query_dialogs.h"
#include "mainwin/query_dialogs_parts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "mainwin/selection.h"
#include "platform/codepage.h"
#include "species/flora.h"
#include "species/species.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

// Holds the one picker the whole program shares. The static is built on the first call and starts
// as an empty function, which pickSpecies takes to mean the species dialog.
SpeciesPicker &installedPicker()
{
    static SpeciesPicker picker;
    return picker;
}

std::optional<xbase::Array> pickSpecies(const xbase::Array &initial, bool lMark)
{
    // An empty function tests false, so the species dialog below runs unless setSpeciesPicker has
    // put something in.
    if (const SpeciesPicker &picker = installedPicker()) return picker(initial, lMark);
    species::SPECIES species;
    return species.Select(&initial, lMark);
}

bool obligatory(const xbase::Value &row)
{
    // The size is tested before the mark is read. A row that is too short, or whose mark is not a
    // logical, counts as not obligatory.
    if (!row.isArray() || row.arr().size() <= species::select_row::kMark) return false;
    const xbase::Value &mark = row.arr()[species::select_row::kMark];
    return mark.isLogical() && mark.logical();
}

// Rows of the species selection that name a species (the empty list holds one without).
bool namesSpecies(const std::optional<xbase::Array> &rows)
{
    // Only the first row is examined. A cancelled pick and a list with a blank first name both
    // give false, so callers cannot tell the two apart.
    if (!rows || rows->empty() || !rows->front().isArray()) return false;
    const xbase::Array &first = rows->front().arr();
    return first.size() > species::select_row::kName && first[species::select_row::kName].isString() &&
           !xbase::AllTrim(first[species::select_row::kName].str()).empty();
}

bool selectionEmpty()
{
    // A selection table that is not open counts as empty, the same as one without keys.
    xbase::WorkArea *sel = core::workspace().find(kSelAlias);
    return !sel || sel->keyCount() == 0;
}

std::vector<QString> labels(int nPage, int from)
{
    std::vector<QString> items;
    for (const database::FieldLayout &f : query_ui::pageLayout(nPage))
        items.push_back(core::ui::fromAnsi(f.label));
    // Drops the first `from` labels, so item 0 of the result is field from + 1. The min keeps the
    // erase inside the vector when the page has fewer fields than that.
    items.erase(items.begin(), items.begin() + std::min<size_t>(size_t(from), items.size()));
    return items;
}

// Edits the caller's QUERY in place. Control signals write straight into q_, and showCriteria
// copies q_ back into the controls after a change made elsewhere (a new condition, an undo, a
// retrieved file). Nothing is held back until "E&xecute", so cancelling the dialog does not undo
// changes already made to q_.
class QueryDialog : public QDialog
{
  public:
    explicit QueryDialog(QUERY &query) : QDialog(QApplication::activeWindow()), q_(query)
    {
        setObjectName("Query032");
        setWindowTitle("Query builder");
        tabs_ = new QTabWidget(this);
        tabs_->setObjectName("114");
        auto *header = new QWidget;
        header->setObjectName("Query1");
        auto *species = new QWidget;
        species->setObjectName("Query2");
        tabs_->addTab(header, "&Header data");
        tabs_->addTab(species, "&Species data");
        buildAttributes(pages_[0], *header, "Header attributes", 1, 0);
        // The page gets its layout before buildAttributes runs. That function adds to an existing
        // layout, which places the attributes below the species group.
        auto *speciesLayout = new QVBoxLayout(species);
        speciesLayout->addWidget(speciesGroup(*species));
        buildAttributes(pages_[1], *species, "Species attributes", 2, query_ui::basicSpeciesFields());

        auto *side = new QVBoxLayout;
        side->addWidget(currentSelection());
        side->addWidget(embargo());
        side->addWidget(criteria());
        side->addStretch();
        auto *run = core::ui::namedButton(this, "113", "E&xecute");
        auto *undo = core::ui::namedButton(this, "112", "&Undo");
        undo->setToolTip("Remove last criterium");
        auto *cancel = core::ui::namedButton(this, "2", "&Cancel");
        auto *help = core::ui::namedButton(this, "998", "&Help");
        for (QPushButton *b : {run, undo, cancel, help})
            side->addWidget(b);
        query_ui::onClick(run, this, [this] { execute(); });
        query_ui::onClick(undo, this, [this] {
            // The visible tab decides which of the two conditions loses its last criterion.
            q_.Undo(tabs_->currentIndex() == 0 ? QUERY::Header : QUERY::SpeciesFields);
            showCriteria();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(help, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(65); });

        auto *layout = new QHBoxLayout(this);
        layout->addWidget(tabs_, 1);
        layout->addLayout(side);
        resize(640, 540);
        // Has to come last: it touches the controls of both pages, the selection buttons, the
        // embargo box and the species counts, which must all exist by now.
        showCriteria();
    }

    // Repaints every control from the criteria.
    void showCriteria()
    {
        for (Page &page : pages_) {
            const std::string &text = page.nPage == 1 ? q_.cHabCondition : q_.cAbuCondition;
            // Condition texts are in the tables' code page.
            page.text->setPlainText(core::ui::fromAnsi(platform::OemToAnsi(text)));
            // Without a first criterion there is nothing to combine with, so the and/or/and not
            // buttons stay off until the condition holds more than blanks.
            const bool combine = !xbase::AllTrim(text).empty();
            for (QRadioButton *b : page.buttons)
                b->setEnabled(combine && page.items->isEnabled());
        }
        // button() returns null for an id outside 1 to 3, and the buttons then stay as they are.
        if (QAbstractButton *b = oldSel_->button(q_.nOldSel)) b->setChecked(true);
        embargo_->setChecked(q_.lEmbargo);
        showSpecies(q_.nMatch > 0);
    }

    // The species counts; the match number enabled as `matchOn` says.
    void showSpecies(bool matchOn)
    {
        const int rows = int(q_.aAndOr.size());
        // Obligatory species must occur anyway, so the match number counts only the others. With 5
        // rows of which 2 are obligatory, the labels read "5  (2 obligatoir)" and "out of 3", and
        // the spin box accepts 1 to 3.
        const int free = std::max(rows - q_.nFixed, 0);
        if (rows > 0) {
            count_->setText(QString::number(rows) +
                            (q_.nFixed > 0 ? QString("  (%1 obligatoir)").arg(q_.nFixed) : QString()));
            outOf_->setText(QString("out of %1").arg(free));
        } else {
            count_->setText("0");
            outOf_->setText("0");
        }
        notCount_->setText(QString::number(q_.aAndNot.size()));
        // setRange can move the old value and emit valueChanged, whose handler writes q_.nMatch.
        // Unblocked, a stored 3 could be overwritten with 1 before setValue reads it.
        QSignalBlocker block(match_);
        // Above the number of species that need not occur nothing is accepted.
        match_->setRange(free > 0 ? 1 : 0, std::clamp(free, free > 0 ? 1 : 0, 99));
        match_->setValue(q_.nMatch);
        // The spin box has already limited the value: a stored 5 with 3 free species comes back as
        // 3. Without rows the stored number is left alone.
        if (rows > 0) q_.nMatch = match_->value(); // a retrieved number may lie outside
        match_->setEnabled(matchOn);
    }

  private:
    // One attribute tab. The field number handed to QUERY is the combo index + 1 + offset, so
    // items must stay in field order without gaps.
    struct Page {
        int nPage = 1;
        int offset = 0; // fields before the first item
        QComboBox *items = nullptr;
        QPlainTextEdit *text = nullptr;
        QButtonGroup *combine = nullptr;
        std::vector<QRadioButton *> buttons;
    };

    // Returns the widget with its own type, so it can be created, named and stored in one
    // expression. The ids are not unique within the dialog: both pages have a "101", and "119" is
    // the match number as well as the embargo box. A lookup by name has to start from the right
    // parent.
    template <class T> static T *named(T *widget, const char *id)
    {
        widget->setObjectName(id);
        return widget;
    }

    void buildAttributes(Page &page, QWidget &parent, const char *title, int nPage, int offset)
    {
        page.nPage = nPage;
        page.offset = offset;
        auto *group = new QGroupBox(title, &parent);
        page.items = named(new QComboBox(group), "101");
        for (const QString &item : labels(nPage, offset))
            page.items->addItem(item);
        auto *range = core::ui::namedButton(group, "102", "Define &range");
        auto *list = core::ui::namedButton(group, "103", "Define &list");
        auto *combine = new QGroupBox("Combine criteria with", group);
        page.combine = new QButtonGroup(group);
        auto *combineLayout = new QHBoxLayout(combine);
        const std::pair<const char *, const char *> words[] = {{"109", "and"}, {"110", "or"}, {"111", "and not"}};
        // Ids count up from QUERY::And in the order of `words`, and checkedId() is passed to
        // Condition unchanged. Reordering the words would change the operator each button stands
        // for.
        int n = QUERY::And;
        for (const auto &[id, caption] : words) {
            auto *b = named(new QRadioButton(caption, combine), id);
            page.combine->addButton(b, n++);
            page.buttons.push_back(b);
            combineLayout->addWidget(b);
        }
        // One button is checked from the start, so checkedId() never returns -1.
        page.buttons.front()->setChecked(true);
        page.text = named(new QPlainTextEdit(group), "104");
        page.text->setReadOnly(true);
        auto *itemLabel = new QLabel("Select item", group);
        itemLabel->setBuddy(page.items);

        auto *grid = new QGridLayout(group);
        grid->addWidget(itemLabel, 0, 0, 1, 2);
        grid->addWidget(page.items, 1, 0, 1, 2);
        grid->addWidget(range, 2, 0);
        grid->addWidget(list, 2, 1);
        grid->addWidget(combine, 3, 0, 1, 2);
        grid->addWidget(page.text, 4, 0, 1, 2);
        grid->setRowStretch(4, 1);
        // The header page arrives without a layout and gets one here; the species page brings its
        // own.
        if (!parent.layout()) new QVBoxLayout(&parent);
        parent.layout()->addWidget(group);

        // A page without fields has nothing to choose, so its controls go off. showCriteria
        // follows the combo box's state for the combine buttons.
        const bool any = page.items->count() > 0;
        for (QWidget *w : std::initializer_list<QWidget *>{page.items, range, list, page.text})
            w->setEnabled(any);
        // Points into the dialog's pages_ array, so it stays valid for as long as the click
        // handlers can run.
        Page *p = &page;
        query_ui::onClick(range, this, [this, p] {
            // With an offset of 4, the first item (index 0) is field 5 of the species fields.
            const int nField = p->items->currentIndex() + 1 + p->offset;
            // Nothing returned means the range dialog was cancelled or had no upper limit; the
            // condition then stays unchanged.
            if (auto limits = q_.DefineRange(nField, p->nPage))
                q_.Condition(nField, p->combine->checkedId(), limits, {}, p->nPage);
            showCriteria();
        });
        query_ui::onClick(list, this, [this, p] {
            const int nField = p->items->currentIndex() + 1 + p->offset;
            if (auto values = q_.DefineList(nField, p->nPage))
                q_.Condition(nField, p->combine->checkedId(), std::nullopt, *values, p->nPage);
            showCriteria();
        });
    }

    QGroupBox *speciesGroup(QWidget &parent)
    {
        auto *group = new QGroupBox("Species", &parent);
        auto *andOr = core::ui::namedButton(group, "117", "And/&Or");
        auto *andNot = core::ui::namedButton(group, "118", "And &Not");
        match_ = named(new QSpinBox(group), "119");
        match_->setMaximumWidth(60);
        count_ = named(new QLabel(group), "11");
        outOf_ = named(new QLabel(group), "12");
        notCount_ = named(new QLabel(group), "13");
        auto *grid = new QGridLayout(group);
        grid->addWidget(andOr, 0, 0);
        grid->addWidget(count_, 0, 1);
        grid->addWidget(new QLabel("Match", group), 1, 0);
        auto *match = new QHBoxLayout;
        match->addWidget(match_);
        match->addWidget(outOf_, 1);
        grid->addLayout(match, 1, 1);
        grid->addWidget(andNot, 2, 0);
        grid->addWidget(notCount_, 2, 1);
        grid->setColumnStretch(1, 1);
        // Runs for user input and for setValue alike, which is why showSpecies blocks the signal
        // while it adjusts the box.
        connect(match_, &QSpinBox::valueChanged, this, [this](int value) { q_.nMatch = value; });
        query_ui::onClick(andOr, this, [this] {
            const auto rows = pickSpecies(q_.aAndOr, true);
            if (namesSpecies(rows)) {
                q_.aAndOr = *rows;
                q_.nFixed = int(std::count_if(rows->begin(), rows->end(), obligatory));
                // Starts with one of the free species, or 0 when every row is obligatory: 3 rows
                // with 1 fixed give min(1, 2) = 1, and 3 rows with 3 fixed give 0. nFixed and
                // nMatch must be set before showSpecies, which works from both.
                q_.nMatch = std::min(1, int(rows->size()) - q_.nFixed);
                // With a single species there is no number to choose, so the box is enabled only
                // from two rows on.
                showSpecies(rows->size() > 1);
                match_->setFocus();
            } else {
                // Cancelling the picker lands here too, so the earlier list and its numbers are
                // cleared rather than kept.
                q_.aAndOr.clear();
                q_.nFixed = q_.nMatch = 0;
                showSpecies(false);
            }
        });
        query_ui::onClick(andNot, this, [this] {
            const auto rows = pickSpecies(q_.aAndNot, false);
            if (namesSpecies(rows))
                q_.aAndNot = *rows;
            else
                q_.aAndNot.clear();
            // The excluded species do not affect the match number, so its enabled state is passed
            // through as it is.
            showSpecies(match_->isEnabled());
        });
        return group;
    }

    QGroupBox *currentSelection()
    {
        auto *group = new QGroupBox("Current selection", this);
        oldSel_ = new QButtonGroup(group);
        auto *layout = new QVBoxLayout(group);
        const std::pair<const char *, const char *> choices[] = {{"116", "Delete"}, {"117", "Restrict"}, {"118", "Extend"}};
        // Delete, Restrict and Extend get the ids 1, 2 and 3, which are stored in q_.nOldSel as
        // they are. showCriteria looks the button up by the same number.
        int n = 1;
        for (const auto &[id, caption] : choices) {
            auto *b = named(new QRadioButton(caption, group), id);
            oldSel_->addButton(b, n++);
            layout->addWidget(b);
        }
        group->setEnabled(!selectionEmpty());
        // idClicked reports user clicks only, so the setChecked in showCriteria does not come back
        // through here.
        connect(oldSel_, &QButtonGroup::idClicked, this, [this](int id) { q_.nOldSel = id; });
        return group;
    }

    // Beside the selection group, so an empty selection does not switch it off.
    QCheckBox *embargo()
    {
        embargo_ = named(new QCheckBox("Embargo filter", this), "119");
        // The user can switch the filter only when it is not imposed and at least one of the two
        // lists flags embargoes. Otherwise the box just shows q_.lEmbargo.
        embargo_->setEnabled(!embargoImposed() && (listFlagsEmbargo(2) || listFlagsEmbargo(3)));
        connect(embargo_, &QCheckBox::toggled, this, [this](bool on) { q_.lEmbargo = on; });
        return embargo_;
    }

    QGroupBox *criteria()
    {
        auto *group = new QGroupBox("Criteria", this);
        auto *save = core::ui::namedButton(group, "120", "&Save");
        save->setToolTip("Save criteria");
        auto *retrieve = core::ui::namedButton(group, "121", "&Retrieve");
        retrieve->setToolTip("Restore criteria");
        auto *layout = new QHBoxLayout(group);
        layout->addWidget(save);
        layout->addWidget(retrieve);
        query_ui::onClick(save, this, [this] { q_.Save(); });
        // Restore reaches this dialog through q_.oDlg and repaints it itself, so no showCriteria
        // is needed here.
        query_ui::onClick(retrieve, this, [this] { Restore(q_); });
        return group;
    }

    // Runs the query and closes the dialog. A run needs at least one condition or one species in
    // either list; otherwise the user gets a message and the dialog stays open.
    void execute()
    {
        q_.cHabCondition = xbase::RTrim(q_.cHabCondition);
        q_.cAbuCondition = xbase::RTrim(q_.cAbuCondition);
        if (xbase::AllTrim(q_.cHabCondition).empty() && xbase::AllTrim(q_.cAbuCondition).empty() &&
            q_.aAndOr.empty() && q_.aAndNot.empty()) {
            core::prompt().alert("Define selection criteria first");
            return;
        }
        // Returns only when the run has ended. An exception from the run is rethrown by Status,
        // which skips the autosave and accept(), so the dialog stays open with its criteria. The
        // returned cancel flag is not used: a cancelled run is saved and closed like a finished
        // one.
        Status(q_, [this](QuerySays &aSays, bool &lAbort) { q_.Execute(aSays, lAbort); });
        if (const core::ACCESS *access = core::OACCESS()) q_.Save(access->cOldSelDir + "autosave.sel");
        accept();
    }

    // Owned by the caller, which must keep it alive longer than the dialog.
    QUERY &q_;
    QTabWidget *tabs_ = nullptr;
    Page pages_[2];
    QSpinBox *match_ = nullptr;
    QLabel *count_ = nullptr;
    QLabel *outOf_ = nullptr;
    QLabel *notCount_ = nullptr;
    QButtonGroup *oldSel_ = nullptr;
    QCheckBox *embargo_ = nullptr;
};

} // namespace

SpeciesPicker setSpeciesPicker(SpeciesPicker picker)
{
    // The moved-from function is in an unspecified state, so it is assigned anew before anything
    // can call it. Passing the returned picker back in restores the former situation.
    SpeciesPicker previous = std::move(installedPicker());
    installedPicker() = std::move(picker);
    return previous;
}

void showQuery(QUERY &query)
{
    QueryDialog dialog(query);
    // While the dialog is open, the value and status dialogs use oDlg as their parent and Restore
    // uses it to repaint. It is reset afterwards because the dialog lives on this stack frame.
    query.oDlg = &dialog;
    dialog.exec();
    query.oDlg = nullptr;
}

void QUERY::New()
{
    // Starts from fresh criteria that are gone once the dialog closes. Unlike _QUERY it neither
    // saves the database status nor refreshes the selection.
    QUERY query;
    showQuery(query);
}

void Restore(QUERY &query)
{
    const core::ACCESS *access = core::OACCESS();
    const std::string file = core::prompt().openFile("Select a file", "Selection criteria file (*.sel) |*.sel|",
                                                     access ? access->cOldSelDir : std::string());
    // A cancelled file choice or a failed read ends here, before the embargo flag or the dialog is
    // touched.
    if (file.empty() || !query.RestoreFile(file)) return;
    // A criteria file cannot switch off an embargo that is imposed, whatever it holds.
    if (embargoImposed()) query.lEmbargo = true;
    // The cast gives null when no query dialog is open; only the criteria change then.
    if (auto *dialog = dynamic_cast<QueryDialog *>(query.oDlg)) dialog->showCriteria();
}

void _QUERY()
{
    species::FLORA *flora = species::flora();
    if (flora) flora->aSelectedSpecies.clear();
    core::GLOBAL *global = core::OGLOBAL();
    // Paired with RestDbStatus below, so the dialog and the run work between a saved and a
    // restored database status.
    if (global) global->SaveDbStatus(false);
    QUERY query;
    showQuery(query);
    // The species list is handed over after the dialog closes, however it was closed.
    if (flora) flora->aSelectedSpecies = query.aAndOr;
    if (global) global->RestDbStatus(false);
    if (xbase::WorkArea *sel = core::workspace().find(kSelAlias)) sel->goTop();
    if (SELECTION *selected = selection()) selected->RefreshDbf(true);
    // An aborted run may leave the selection empty without having searched everything, so the
    // message is kept for runs that were not aborted.
    if (selectionEmpty() && !query.lAborted) core::prompt().info("No releves have been found that meet the condition");
}

} // namespace mainwin
