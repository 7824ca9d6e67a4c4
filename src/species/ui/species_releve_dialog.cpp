// "Species_Releve_4" on Qt widgets, and SPECIES::Releve, which opens it. Keys of the species
// list go to the incremental search; the add, modify, undo and remove buttons and the rows
// browse act on the entry model; the fields under the rows show the model's fields.
#include "species/ui/species_releve_dialog.h"

#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/column_fit.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/picture_edit.h"
#include "platform/ascii.h"
#include "species/flora.h"
#include "species/species.h"
#include "species/species_entry_model.h"
#include "species/species_releve.h"
#include "species/ui/species_pick_browse.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace species::ui
{

using core::ui::fromAnsi;

namespace
{

constexpr int kHelpTopic = 25;
// Extra field k gets id 1201 + k and its label 1101 + k, so a label and its field lie 100 apart:
// the third pair is 1103 and 1203.
constexpr int kFirstExtraId = 1201;
constexpr int kFirstLabelId = 1101;

QString id(int n)
{
    return QString::number(n);
}

// The range runs from '@' (64) to 'z' (122), so it covers both cases and the few signs between
// them: 'A' is 65 and passes, '5' is 53 and does not.
bool isLetterKey(int code)
{
    return code >= 64 && code <= 122;
}

// The edition whose Enter in the list adds the species found at once.
bool shVersion()
{
    // Without a global object the answer is false, and Enter in the list then moves the focus on
    // instead of adding.
    const core::GLOBAL *global = core::OGLOBAL();
    return global && global->lShVersion;
}

} // namespace

// ---- the chosen rows -----------------------------------------------------------------------

int EntryRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(entry_.rows().size());
}

int EntryRowsModel::columnCount(const QModelIndex &parent) const
{
    // Three columns, matching the captions in headerData() and the cases in data(); a new column
    // has to be added in all three places.
    return parent.isValid() ? 0 : 3;
}

QVariant EntryRowsModel::data(const QModelIndex &index, int role) const
{
    // The row is tested against the entry's present size, because the entry can shrink before
    // refresh() tells the view.
    if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= entry_.rows().size()) return {};
    const EntryRow &row = entry_.rows()[size_t(index.row())];
    switch (index.column()) {
    case 0:
        return fromAnsi(row.name);
    case 1:
        return fromAnsi(entry_.layerSuffix(row));
    default:
        return fromAnsi(row.cover);
    }
}

QVariant EntryRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    static const char *const headers[] = {"Species name", "Layer", "Cover"};
    return section >= 0 && section < 3 ? QString(headers[section]) : QVariant();
}

void EntryRowsModel::refresh()
{
    // The entry model sends no signals to the view, so the whole table is reset after a change.
    // This clears the selection; ReleveDialog::refreshRows() selects a row again.
    beginResetModel();
    endResetModel();
}

// ---- the dialog --------------------------------------------------------------------------

ReleveDialog::ReleveDialog(SPECIES &species, SpeciesEntryModel &entry, long releve, QWidget *parent)
    : QDialog(parent), s_(species), entry_(entry)
{
    setObjectName("Species_Releve_4");
    setWindowTitle(fromAnsi(releveCaption(entry, releve)));
    // build() has to come first, as the calls after it write to the controls it creates. An entry
    // that already has rows opens with the first one selected; an empty one passes -1 and selects
    // nothing.
    build();
    showFields();
    refreshRows(entry_.empty() ? -1 : 0);
    list_->setFocus();
}

void ReleveDialog::build()
{
    auto *main = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    std::vector<SpeciesColumn> columns{SpeciesColumn::Scientific};
    if (species::flora() && species::flora()->flags(s_.cAlias).lNative) columns.push_back(SpeciesColumn::Native);
    list_ = new SpeciesListView(s_, columns, this);
    list_->setObjectName("101");
    const SpeciesBrowseLabels labels = attachBrowseLabels(s_, *list_, this);
    sayKey_ = labels.sayKey;
    info_ = labels.info;
    connect(list_, &SpeciesListView::searchEnded, this, [this] { searchEnded(); });
    connect(list_, &QTableView::doubleClicked, this, [this] {
        s_.oSearch.sayCurrent();
        updateBrowseLabels(s_, {sayKey_, info_});
        focusAfterSearch();
    });
    left->addWidget(sayKey_);
    left->addWidget(list_, 1);
    left->addWidget(info_);

    auto *middle = new QVBoxLayout;
    add_ = core::ui::namedButton(this, "105", "&Add >>");
    modify_ = core::ui::namedButton(this, "104", "&Modify <<");
    undo_ = core::ui::namedButton(this, "130", "&Undo");
    remove_ = core::ui::namedButton(this, "106", "&Remove <<");
    auto *filter = core::ui::namedButton(this, "120", "&Filter");
    auto *remarks = core::ui::namedButton(this, "200", "R&emarks");
    auto *language = core::ui::namedButton(this, "115", "&Language");
    language->setEnabled(false);
    filter->setEnabled(species::flora() && species::flora()->flags(s_.cAlias).lGroups);
    for (QPushButton *b : {add_, modify_, undo_, remove_}) {
        b->setAutoDefault(false);
        // The filter gives these four buttons two extra uses in eventFilter(): Enter presses them,
        // and search keys typed on them go to the species list. The buttons in the next loop get
        // the first of these alone.
        b->installEventFilter(this);
        middle->addWidget(b);
    }
    middle->addStretch();
    for (QPushButton *b : {filter, remarks, language}) {
        b->setAutoDefault(false);
        b->installEventFilter(this);
        middle->addWidget(b);
    }
    connect(add_, &QPushButton::clicked, this, [this] { addRow(); });
    connect(modify_, &QPushButton::clicked, this, [this] { modifyRow(); });
    connect(undo_, &QPushButton::clicked, this, [this] { undo(); });
    connect(remove_, &QPushButton::clicked, this, [this] { removeRow(); });
    // FilterDlg refreshes a list view by itself, but not the search line and the text control;
    // refreshList() brings those up to date as well.
    connect(filter, &QPushButton::clicked, this, [this] {
        s_.FilterDlg(true);
        refreshList();
        list_->setFocus();
    });
    connect(remarks, &QPushButton::clicked, this, [this] { s_.Remarks(); });

    auto *right = new QVBoxLayout;
    rowsModel_ = new EntryRowsModel(entry_, this);
    rows_ = new QTableView(this);
    rows_->setObjectName("102");
    rows_->setModel(rowsModel_);
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows_->setSelectionMode(QAbstractItemView::SingleSelection);
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows_->verticalHeader()->hide();
    // Layer and cover keep the room of their captions; the name takes what is left and cuts
    // in the middle, so the list needs no sideways scrolling and rows that begin alike differ.
    rows_->setColumnWidth(0, 145);
    rows_->setTextElideMode(Qt::ElideMiddle);
    for (int column : {1, 2}) {
        // A caption narrower than 30 still gets 30, a wider one gets its own width: 24 gives 30
        // and 42 gives 42. Fixed sizing then leaves the stretching to the name column.
        rows_->setColumnWidth(column, std::max(30, core::ui::captionWidth(*rows_, column)));
        rows_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
    }
    rows_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    rows_->horizontalHeader()->setStretchLastSection(false);
    // Adds up the name's caption, the two fixed columns, the frame on both sides and a vertical
    // scroll bar, so the captions stay readable when the bar appears.
    rows_->setMinimumWidth(core::ui::captionWidth(*rows_, 0) + rows_->columnWidth(1) + rows_->columnWidth(2) +
                           2 * rows_->frameWidth() + rows_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    rows_->installEventFilter(this);
    connect(rows_, &QTableView::doubleClicked, this, [this] { modifyRow(); });
    count_ = new QLabel(this);
    count_->setObjectName("1011");
    right->addWidget(rows_, 1);
    right->addWidget(count_);

    auto *fields = new QGridLayout;
    layer_ = new QComboBox(this);
    layer_->setObjectName("107");
    for (const std::string &name : entry_.layerNames())
        layer_->addItem(fromAnsi(name));
    layer_->setEnabled(entry_.hasLayers());
    layer_->installEventFilter(this);
    // Connected after the box is filled, because adding the first item makes index 0 current and
    // would overwrite the entry's layer. Index -1, no entry, is ignored so that nLayerEntry keeps
    // its last value.
    connect(layer_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) entry_.nLayerEntry = index;
    });
    cover_ = new QLineEdit(this);
    cover_->setObjectName("103");
    cover_->setMaxLength(std::max(1, int(entry_.cover().cPict.size())));
    cover_->installEventFilter(this);
    // textEdited comes from the user's typing and not from setText(), so showCover() can show a
    // trimmed code without changing the padded one in the model. Text that cannot be converted
    // leaves the last code in place.
    connect(cover_, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (auto ansi = core::ui::toAnsi(text)) entry_.cCover = *ansi;
    });
    fields->addWidget(new QLabel("Layer", this), 0, 0);
    fields->addWidget(layer_, 0, 1);
    fields->addWidget(new QLabel("Cover", this), 1, 0);
    fields->addWidget(cover_, 1, 1);
    auto *extraBox = new QGridLayout;
    const std::vector<ExtraField> &extra = entry_.extraFields();
    // Controls are made for the full number of extra fields and the surplus ones hidden, so
    // extras_[k] belongs to field k; showFields() and readFields() rely on this. A field that is
    // not defined is shown but disabled.
    for (size_t k = 0; k < SpeciesEntryModel::kMaxExtra; ++k) {
        auto *label = new QLabel(this);
        label->setObjectName(id(kFirstLabelId + int(k)));
        auto *edit = new QLineEdit(this);
        edit->setObjectName(id(kFirstExtraId + int(k)));
        if (k < extra.size()) {
            const ExtraField &f = extra[k];
            label->setText(fromAnsi(f.label));
            core::ui::applyPicture(*edit, f.type == 'N' || f.type == 'F', core::ui::parsePicture(f.picture), f.width);
            edit->setEnabled(f.defined);
        } else {
            label->hide();
            edit->hide();
            edit->setEnabled(false);
        }
        extraBox->addWidget(label, int(k), 0);
        extraBox->addWidget(edit, int(k), 1);
        extras_.push_back(edit);
    }

    auto *closing = new QHBoxLayout;
    closing->addStretch();
    auto *save = core::ui::namedButton(this, "108", "&Save");
    auto *cancel = core::ui::namedButton(this, "109", "&Cancel");
    auto *help = core::ui::namedButton(this, "998", "&Help");
    for (QPushButton *b : {save, cancel, help}) {
        b->setAutoDefault(false);
        b->installEventFilter(this);
        closing->addWidget(b);
    }
    // The local button named save hides the method, hence the explicit this; the same goes for
    // cancel below.
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
    connect(help, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(kHelpTopic); });

    main->addLayout(left, 3);
    main->addLayout(middle);
    main->addLayout(right, 2);
    auto *lower = new QHBoxLayout;
    lower->addLayout(fields);
    lower->addLayout(extraBox, 1);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(main, 1);
    outer->addLayout(lower);
    outer->addLayout(closing);
}

// The code without the blanks that pad it to the picture's length: the field is limited to
// that length, and blanks in it would leave no room to type after a mouse click.
void ReleveDialog::showCover()
{
    cover_->setText(fromAnsi(core::ui::trimRight(entry_.cCover)));
}

int ReleveDialog::currentRow() const
{
    const QModelIndex index = rows_->currentIndex();
    return index.isValid() ? index.row() : -1;
}

// The model's fields into the controls.
void ReleveDialog::showFields()
{
    // Setting the index may fire the handler from build(), which merely writes the same layer back
    // to the entry.
    layer_->setCurrentIndex(entry_.nLayerEntry);
    showCover();
    const std::vector<ExtraField> &extra = entry_.extraFields();
    // Bounded by both sizes, because aExtra may still be shorter than the field list; readFields()
    // is what brings it to full length. A value that is neither number nor string is shown as
    // empty.
    for (size_t k = 0; k < extra.size() && k < entry_.aExtra.size(); ++k) {
        const xbase::Value &v = entry_.aExtra[k];
        extras_[k]->setText(v.isNumber() ? core::ui::numberText(v.num())
                                         : fromAnsi(core::ui::trimRight(v.isString() ? v.str() : std::string())));
    }
    add_->setText(QString::fromLatin1(entry_.addCaption().c_str()));
}

// The controls into the model's fields; false (with the message) for a character the code
// page cannot hold or a number that is none.
bool ReleveDialog::readFields()
{
    // Works through the controls in turn and stores each as it goes, so a false return can leave
    // the earlier ones already in the model. Callers must stop on false and not add a row from the
    // half-read fields.
    const std::optional<std::string> cover = core::ui::acceptAnsi(cover_->text());
    if (!cover) return false;
    // The field shows the code trimmed, so the blanks are put back here: "2" with a picture of two
    // characters becomes "2 ". PadR also cuts, and the max() keeps a code longer than the picture
    // whole.
    entry_.cCover = xbase::PadR(*cover, std::max(cover->size(), entry_.cover().cPict.size()));
    entry_.nLayerEntry = std::max(0, layer_->currentIndex());
    const std::vector<ExtraField> &extra = entry_.extraFields();
    entry_.aExtra.resize(extra.size());
    for (size_t k = 0; k < extra.size(); ++k) {
        const ExtraField &f = extra[k];
        if (f.type == 'N' || f.type == 'F') {
            const std::optional<double> n = core::ui::numberOf(extras_[k]->text());
            if (!n) {
                core::prompt().alert("Not a number: " + f.label);
                extras_[k]->setFocus();
                return false;
            }
            entry_.aExtra[k] = xbase::Value::number(*n, f.width, f.decimals);
        } else {
            const std::optional<std::string> text = core::ui::acceptAnsi(extras_[k]->text());
            if (!text) return false;
            // Text is brought to the field's width: "abc" in a width of 10 gets seven blanks. A
            // negative width is raised to 0 first, since as size_t it would become a huge length.
            entry_.aExtra[k] = xbase::Value::character(xbase::PadR(*text, size_t(std::max(f.width, 0))));
        }
    }
    return true;
}

bool ReleveDialog::coverRule()
{
    // Whatever the check leaves in text goes back to the model and the field, accepted or not, so
    // the user sees the code that was judged. The caller decides where the focus goes.
    std::string text = entry_.cCover;
    const bool accepted = entry_.validCover(text) == CoverCheck::Accepted;
    entry_.cCover = text;
    showCover();
    return accepted;
}

void ReleveDialog::refreshList()
{
    list_->refresh();
    updateBrowseLabels(s_, {sayKey_, info_});
}

// Reads the rows again, then selects current, since the reset has cleared the selection. Pass -1
// to select nothing; a number past the last row has the same effect.
void ReleveDialog::refreshRows(int current)
{
    rowsModel_->refresh();
    if (current >= 0 && current < rowsModel_->rowCount()) rows_->selectRow(current);
    count_->setText(QString::fromStdString(entry_.countText()));
    updateButtons();
}

// While a row is being modified Undo is the one of these three that works, so a second row cannot
// be taken up or removed by button in the meantime. Call this after each change of that state.
void ReleveDialog::updateButtons()
{
    const bool modifying = entry_.modifying();
    add_->setText(QString::fromLatin1(entry_.addCaption().c_str()));
    modify_->setEnabled(!modifying && !entry_.empty());
    undo_->setEnabled(modifying);
    remove_->setEnabled(!modifying && !entry_.empty());
}

void ReleveDialog::focusAfterSearch()
{
    if (entry_.hasLayers())
        layer_->setFocus();
    else
        cover_->setFocus();
}

void ReleveDialog::searchEnded()
{
    if (!shVersion()) {
        focusAfterSearch();
        return;
    }
    // The edition that adds the species found at once, with cover "1 ".
    entry_.cCover = "1 ";
    // The code has to reach the control as well, because addRow() starts with readFields(), which
    // reads the control and would overwrite a code set in the model alone. The field shows "1",
    // and readFields() pads it again.
    showCover();
    addRow();
    s_.oSearch.setSayKey(SpeciesSearch::restingText());
    updateBrowseLabels(s_, {sayKey_, info_});
}

// A key typed on the rows or a button starts a new search, so what is left of the old one, its
// key, number mode and range, is cleared before the code goes in. A letter then moves the focus to
// the list, where further keys continue the search.
void ReleveDialog::rowsKey(int code)
{
    if (code == 0) return;
    s_.cKey.clear();
    s_.lNumKey = false;
    s_.ClearScope();
    if (s_.IncrSearch(code) == 1)
        searchEnded();
    else
        refreshList();
    if (isLetterKey(code)) list_->setFocus();
}

void ReleveDialog::addRow()
{
    // The order matters: the controls must be in the model before the cover rule tests the code,
    // and the code must pass before AddButton() uses it. A refused code puts the focus back in its
    // field.
    if (!readFields()) return;
    if (!coverRule()) {
        cover_->setFocus();
        return;
    }
    s_.AddButton(entry_);
    const AddOutcome &outcome = entry_.lastAdd();
    showFields();
    refreshList();
    // Fields and list have been shown again by now, also for a refused add. The rows are unchanged
    // in that case, so they are not read again; the focus goes to the control the entry model
    // names.
    if (!outcome.added) {
        if (outcome.focus == EntryFocus::CoverField) cover_->setFocus();
        if (outcome.focus == EntryFocus::LayerBox) layer_->setFocus();
        if (outcome.focus == EntryFocus::SpeciesList) list_->setFocus();
        return;
    }
    refreshRows(outcome.row ? int(*outcome.row) : -1);
    if (outcome.focus == EntryFocus::SpeciesList) list_->setFocus();
}

void ReleveDialog::modifyRow()
{
    const int row = currentRow();
    if (entry_.modifying() || row < 0 || !entry_.beginModify(size_t(row))) return;
    // The list shows the row's species: no key range, found by number, then the name tag.
    s_.ClearScope();
    // A list without index orders cannot be sought and stays where it is. Str gives the key its
    // five characters, so number 87 is sought with three blanks before it. Changing the order
    // afterwards keeps the record but changes what surrounds it; order 3 is set only when the list
    // has that many.
    if (xbase::WorkArea *list = s_.area(); list && list->orderCount() > 0) {
        list->setOrder(size_t(1));
        list->seek(xbase::Value::character(xbase::Str(entry_.rows()[size_t(row)].nr, 5)));
        s_.oSearch.sayCurrent();
        s_.nTag = 3;
        if (list->orderCount() >= 3) list->setOrder(size_t(s_.nTag));
    }
    showFields();
    refreshList();
    updateButtons();
    list_->setFocus();
}

// Leaves modify mode: the fields, the caption of Add and the buttons follow the model. The rows
// are not read again, so the selection stays where it was.
void ReleveDialog::undo()
{
    entry_.undo();
    showFields();
    updateButtons();
    list_->setFocus();
}

void ReleveDialog::removeRow()
{
    const int row = currentRow();
    if (row < 0 || !entry_.remove(size_t(row))) return;
    // The selection stays at the same position, or moves up when the last row went: removing row 4
    // of five leaves four, and min(4, 3) selects row 3. Removing the only row gives -1, which
    // selects nothing.
    refreshRows(std::min(row, int(entry_.rows().size()) - 1));
}

void ReleveDialog::save()
{
    entry_.save();
    // SPECIES::Releve asks for this flag after exec() returns, so it is set before the dialog is
    // closed.
    saved_ = true;
    accept();
}

void ReleveDialog::cancel()
{
    // The entry model decides: true means the rows are kept after all, and the dialog closes as
    // accepted. Otherwise the base class is called by name, because the reject() of this class
    // refuses to close while there are changes.
    saved_ = entry_.cancel();
    if (saved_)
        accept();
    else
        QDialog::reject();
}

void ReleveDialog::reject()
{
    // With unsaved changes only Save or Cancel close the dialog.
    if (!entry_.changed()) QDialog::reject();
}

// Handles keys before the watched control sees them; returning true consumes the key, false leaves
// it to the control. Codes come from the list's searchCode(), so a key means the same here as in
// the list.
bool ReleveDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Stores the text when the field loses the focus, without applying the cover rule; that waits
    // for Enter or Add. Returning false lets the field finish its own focus handling.
    if (event->type() == QEvent::FocusOut && watched == cover_) {
        if (auto ansi = core::ui::toAnsi(cover_->text())) entry_.cCover = *ansi;
        return false;
    }
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const int code = SpeciesListView::searchCode(*key);
    if (watched == rows_) {
        // click() does nothing on a disabled button, so Enter cannot start a second modification
        // while one is open. When it does work, modifyRow() moves the focus on to the species
        // list.
        if (code == SpeciesSearch::kEnter) {
            modify_->setFocus();
            modify_->click();
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            removeRow();
            return true;
        }
        // Escape and the keys that the search does not take stay with the table, so Escape can
        // still travel on to the dialog's reject().
        if (code == 0 || code == SpeciesSearch::kEscape) return false;
        rowsKey(code);
        return true;
    }
    if (auto *button = qobject_cast<QPushButton *>(watched)) {
        // Enter presses the button that has the focus, as the blank does.
        if (code == SpeciesSearch::kEnter) {
            if (button->isEnabled()) button->click();
            return true;
        }
        if (watched != add_ && watched != modify_ && watched != undo_ && watched != remove_) return false;
        // The blank is left to the button, which it presses, and Escape to the dialog; other codes
        // start a search.
        if (code == 0 || code == SpeciesSearch::kBlank || code == SpeciesSearch::kEscape) return false;
        rowsKey(code);
        return true;
    }
    if (watched == layer_) {
        // Enter moves on to the cover, as it does from the search.
        if (code == SpeciesSearch::kEnter) {
            cover_->setFocus();
            cover_->selectAll();
            return true;
        }
        if (code == SpeciesSearch::kBlank) {
            layer_->showPopup();
            return true;
        }
        // The digit is the entry's index, as in LayerBox: key 2 chooses the third entry. A digit
        // past the last entry is consumed without effect.
        if (code >= '0' && code <= '9') {
            const int entry = code - '0';
            if (entry < layer_->count()) layer_->setCurrentIndex(entry);
            return true;
        }
        return false;
    }
    if (watched == cover_) {
        // Blank and F5 do not type into the field: they hand "##" to the cover rule, and the field
        // then shows whatever the rule left in its place.
        if (code == SpeciesSearch::kBlank || key->key() == Qt::Key_F5) {
            entry_.cCover = "##";
            coverRule();
            return true;
        }
        // The text is taken over first, so the rule judges what the field shows. A refused code
        // keeps the focus here; an accepted one moves on to Add, where Enter presses the button.
        if (code == SpeciesSearch::kEnter) {
            if (auto ansi = core::ui::toAnsi(cover_->text())) entry_.cCover = *ansi;
            if (coverRule()) add_->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace species::ui

namespace species
{

std::optional<xbase::Array> SPECIES::Releve(bool lNew, SpeciesEntryModel *entry)
{
    // Stands in when the caller passes no entry model, and has to outlive the dialog, which keeps
    // a reference to it.
    SpeciesEntryModel local;
    SpeciesEntryModel &model = entry ? *entry : local;
    if (!prepareEntry(*this, model, lNew)) return std::nullopt;
    model.markStarted();
    SetFlora();
    bool saved = false;
    {
        // The inner block destroys the dialog and its list view before ResetFlora() runs. The
        // saved flag is copied out first, and oDlg is cleared while the dialog still exists, so it
        // does not point to a dead one.
        ui::ReleveDialog dialog(*this, model, currentReleve(), QApplication::activeWindow());
        oDlg = &dialog;
        dialog.exec();
        saved = dialog.saved();
        oDlg = nullptr;
    }
    ResetFlora();
    // The rows are copied to aSpecies whether or not they were saved; a caller learns the
    // difference from the return value alone.
    aSpecies = model.asArray();
    if (!saved) return std::nullopt;
    return aSpecies;
}

} // namespace species
