// The header form's dialog, EDITHEADER, ADDRELEVE and EDITSPECIES.
#include "database/ui/headerform.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/globals.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/help_topic.h"
#include "core/ui/picture_edit.h"
#include "core/ui/pick_list.h"
#include "database/opendb.h"
#include "database/releve_layout.h"
#include "database/releve_save.h"
#include "species/species.h"
#include "species/species_entry_model.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace database::ui
{

namespace
{

// Shows one record's header fields for editing, moves between records, saves them, and chains
// header entry to species entry. HeaderForm keeps two arrays: the current values and the values as
// loaded, whose difference decides whether a save is offered. Text flows from the edits through
// Control into the current values in collect, which runs before each rule, comparison and save;
// load goes the other way and resets both arrays. The functions at the end check permission, open
// the form or the species entry, and refresh the views afterwards.
constexpr int kHelpTopic = 20;

// Field numbers count from 1, so field 1 reads aDictHab[0]. Null for numbers outside the
// dictionary or when there are no globals; callers then treat the field as having no picture, no
// popup list, no mandatory mark and no rule.
const core::DictRow *dictRow(int field)
{
    const core::GLOBAL *g = core::OGLOBAL();
    if (!g || field < 1 || size_t(field) > g->aDictHab.size()) return nullptr;
    return &g->aDictHab[size_t(field - 1)];
}

std::string caption(bool lNew)
{
    return lNew ? std::string("New releve") : editCaption();
}

} // namespace

// F5 is reported as handled even for the lists that open nothing, so that the event filter
// swallows the key instead of passing it to the edit.
bool _KEYDOWN(int nKey, int nList, QLineEdit *oGet)
{
    if (nKey != Qt::Key_F5) return false;
    if (nList != -2 && nList != -3) core::ui::BUTTONCLICK(nList, oGet);
    return true;
}

// One field's edit control as the rules see it: its value is the control's text (a number
// for numeric fields); setting it repaints the control and the form's value.
class HeaderForm::Control : public EditControl
{
  public:
    Control(HeaderForm &form, int field, char type, QLineEdit *edit, core::ui::Picture picture)
        : form_(form), field_(field), type_(type), edit_(edit), picture_(std::move(picture))
    {
    }
    // A text under "@R" is held without the literals it shows, as the table stores it.
    xbase::Value value() const override
    {
        // Numeric text that cannot be read as a number, an empty edit included, counts as 0.
        if (type_ == 'N' || type_ == 'F')
            return xbase::Value::number(core::ui::numberOf(edit_->text()).value_or(0));
        const QString stored = core::ui::withoutLiterals(picture_, edit_->text());
        return xbase::Value::character(core::ui::toAnsi(stored).value_or(std::string()));
    }
    void setValue(const xbase::Value &value) override
    {
        // Updates the edit and the form's array together; if only one were written, the next
        // collect or comparison would work with a stale value.
        show(value);
        GETBLOCK(form_.values_, field_).set(value);
    }
    // Changes the edit only, which is what load needs since it has already replaced the array.
    // Values that are neither number nor string leave the text as it is.
    void show(const xbase::Value &value)
    {
        if (value.isNumber())
            edit_->setText(core::ui::numberText(value.num()));
        else if (value.isString())
            edit_->setText(core::ui::fromAnsi(xbase::RTrim(value.str())));
        // A value set by code is no user entry: with the flag cleared, the editingFinished handler
        // skips the rule for it.
        edit_->setModified(false);
    }
    // The control's value padded to the field's width, as the form holds it.
    xbase::Value held(int width) const
    {
        // Character values are padded with blanks to the field width, so "ab" in a field of width
        // 5 becomes "ab" and three blanks. Without this, text trimmed by show would differ from
        // the loaded value and an untouched form would look changed. Numbers pass through as they
        // are.
        const xbase::Value v = value();
        return v.isString() ? xbase::Value::character(xbase::PadR(v.str(), std::max<int64_t>(width, 0))) : v;
    }
    QLineEdit *edit() const { return edit_; }

  private:
    HeaderForm &form_;
    int field_;
    char type_;
    QLineEdit *edit_;
    core::ui::Picture picture_;
};

// Builds the pages and controls from the field layout and the placement plan, then fills them
// through load. Controls are stored by field number, not by position on the page, so the saved
// field order affects only where a field appears.
HeaderForm::HeaderForm(const std::vector<int> &order, xbase::Array values, bool lNew, bool readOnly, QWidget *parent)
    : QDialog(parent), values_(values), loaded_(std::move(values)), new_(lNew), readOnly_(readOnly)
{
    setObjectName("Edit_Releve");
    setWindowTitle(QString::fromStdString(caption(lNew)));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    context_.mode = EditMode::Form;
    context_.fields = headerLayout();
    const auto &fields = context_.fields;
    controls_.resize(fields.size());
    // Sized for all fields and filled with null first, because a field that gets no place on the
    // form has no control.
    context_.controls.assign(fields.size(), nullptr);
    // The context points at the members themselves, so load and collect may assign new contents to
    // these arrays without renewing the pointers.
    context_.values = &values_;
    context_.loaded = &loaded_;

    const FormPlan plan = placeFormFields(order, int(fields.size()), QMNVERSION());
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("Form");
    // One element more than there are pages, so that a page number counted from 1 can be used
    // directly as the index. Pages missing from the plan stay null.
    std::vector<QGridLayout *> grids(kFormPages + 1, nullptr);
    std::vector<QWidget *> pages(kFormPages + 1, nullptr);
    for (int page : plan.pages) {
        pages[size_t(page)] = new QWidget;
        grids[size_t(page)] = new QGridLayout(pages[size_t(page)]);
        auto *note = new QLabel("* Mandatory fields");
        note->setStyleSheet("color: rgb(128, 0, 0)");
        grids[size_t(page)]->addWidget(note, 0, 0, 1, 4);
    }
    for (const FormSlot &slot : plan.places) {
        const FieldLayout &f = fields[size_t(slot.field - 1)];
        const core::DictRow *row = dictRow(slot.field);
        const std::string picture = row ? xbase::AllTrim(core::dictText(*row, core::kDicPict)) : std::string();
        // The size test comes first because a dictionary row may be too short to hold the
        // mandatory column.
        const bool mandatory = row && row->size() > core::kDicObli && core::dictLogical(*row, core::kDicObli);
        auto *label = new QLabel((mandatory ? QString("* ") : QString()) + core::ui::fromAnsi(f.label) + ":");
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (mandatory) label->setStyleSheet("color: rgb(128, 0, 0)");
        auto *edit = new QLineEdit;
        edit->setObjectName(QString::fromStdString(f.name));
        const bool number = f.type == 'N' || f.type == 'F';
        const core::ui::Picture shape = core::ui::parsePicture(picture);
        core::ui::applyPicture(*edit, number, shape, f.width);
        edit->setReadOnly(readOnly);
        label->setBuddy(edit);
        const int list = row ? int(core::dictNumber(*row, core::kDicList)) : 0;
        lists_.emplace_back(edit, list);
        // Routes the key presses of the edit through eventFilter, which finds the list number for
        // it in lists_.
        edit->installEventFilter(this);
        QWidget *cell = edit;
        if (list != 0) {
            // The popup button beside the field.
            cell = new QWidget;
            auto *line = new QHBoxLayout(cell);
            line->setContentsMargins(0, 0, 0, 0);
            auto *popup = new QToolButton;
            popup->setObjectName(QString::fromStdString("popup_" + f.name));
            popup->setText("...");
            popup->setToolTip("Popup list " + core::ui::fromAnsi(f.label));
            popup->setEnabled(!readOnly);
            connect(popup, &QToolButton::clicked, this, [list, edit] { core::ui::BUTTONCLICK(list, edit); });
            line->addWidget(edit);
            line->addWidget(popup);
        }
        QGridLayout *grid = grids[size_t(slot.page)];
        // Row 0 holds the note on mandatory fields, so the slots move down by one. Each slot
        // column takes two grid columns: slot column 2 puts its label in grid column 2 and its
        // edit in 3.
        grid->addWidget(label, slot.row + 1, (slot.column - 1) * 2);
        grid->addWidget(cell, slot.row + 1, (slot.column - 1) * 2 + 1);
        auto control = std::make_unique<Control>(*this, slot.field, f.type, edit, shape);
        // The context borrows the pointer while controls_ owns the object; moving the unique_ptr
        // below does not change the address.
        context_.controls[size_t(slot.field - 1)] = control.get();
        const int field = slot.field;
        connect(edit, &QLineEdit::editingFinished, this, [this, field, edit] {
            // The signal also comes when the user merely leaves the field, so the rule runs only
            // after a real edit.
            if (!edit->isModified()) return;
            // Cleared before the rule runs, because a message box or a focus change during it can
            // raise the signal again and would run the rule a second time.
            edit->setModified(false);
            // Brings all controls into the values first, so the rule sees the new entry along with
            // the other fields. If the rule refuses, the focus goes back to this edit.
            collect();
            if (!runRule(field)) edit->setFocus();
        });
        controls_[size_t(slot.field - 1)] = std::move(control);
    }
    if (plan.remarks) {
        remarks_ = new QPlainTextEdit;
        remarks_->setObjectName("REMARKS");
        remarks_->setReadOnly(readOnly);
        if (readOnly) remarks_->setStyleSheet("color: rgb(128, 128, 128); background: white");
        // The remarks belong to page 1, so a plan with remarks has to include that page.
        QGridLayout *grid = grids[1];
        const int below = grid->rowCount();
        grid->addWidget(new QLabel("Remarks:"), below, 0);
        grid->addWidget(remarks_, below + 1, 0, 1, 4);
    }
    // The fields stand from the top of their page down; the room left over goes below them
    // (to the remarks where the page has them).
    for (int page : plan.pages) {
        QGridLayout *grid = grids[size_t(page)];
        const bool remarksHere = page == 1 && remarks_;
        // With remarks, the last existing row is the remarks box and takes the spare height.
        // Otherwise rowCount() names a row just past the last one, and that empty row absorbs it.
        grid->setRowStretch(remarksHere ? grid->rowCount() - 1 : grid->rowCount(), 1);
        tabs_->addTab(pages[size_t(page)], QString("Form &%1").arg(page));
    }

    confirm_ = new QCheckBox("Confirm");
    confirm_->setObjectName("Confirm");
    confirm_->setChecked(true);
    next_ = new QPushButton("&Next");
    next_->setObjectName("Next");
    next_->setToolTip("Skip to next releve");
    previous_ = new QPushButton("&Previous");
    previous_->setObjectName("Previous");
    previous_->setToolTip("Go to previous releve");
    auto *saveButton = new QPushButton("&Save");
    saveButton->setObjectName("Save");
    saveButton->setEnabled(!readOnly);
    auto *exitButton = new QPushButton("&Exit");
    exitButton->setObjectName("Exit");
    auto *helpButton = new QPushButton("&Help");
    helpButton->setObjectName("Help");
    // Push buttons in a QDialog are auto-default, so Enter in a field would otherwise press one of
    // them.
    for (QPushButton *b : {next_, previous_, saveButton, exitButton, helpButton})
        b->setAutoDefault(false);
    connect(next_, &QPushButton::clicked, this, [this] { step(1); });
    connect(previous_, &QPushButton::clicked, this, [this] { step(-1); });
    connect(saveButton, &QPushButton::clicked, this, [this] {
        if (save()) accept();
    });
    connect(exitButton, &QPushButton::clicked, this, &HeaderForm::exitForm);
    connect(helpButton, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(kHelpTopic); });

    auto *side = new QVBoxLayout;
    side->addStretch();
    for (QWidget *w : std::initializer_list<QWidget *>{next_, previous_, confirm_, saveButton, exitButton, helpButton})
        side->addWidget(w);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addLayout(side);
    // Comes last because load ends in refreshButtons, which uses next_ and previous_.
    load(values_);
}

HeaderForm::~HeaderForm() = default;

void HeaderForm::load(xbase::Array values)
{
    // Both arrays start out equal, which makes this record the new baseline for changed(). Entries
    // not yet saved are lost here, so callers have to offer the save first.
    values_ = values;
    loaded_ = std::move(values);
    for (size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i] && i < values_.size()) controls_[i]->show(values_[i]);
    if (remarks_ && values_.size() >= size_t(kRemarksField))
        remarks_->setPlainText(core::ui::fromAnsi(xbase::RTrim(values_[size_t(kRemarksField - 1)].str())));
    refreshButtons();
}

void HeaderForm::collect()
{
    // Fields without a control keep their loaded value, so they never count as changed by the
    // form.
    for (size_t i = 0; i < controls_.size() && i < values_.size(); ++i)
        if (controls_[i]) values_[i] = controls_[i]->held(context_.fields[i].width);
    if (remarks_ && values_.size() >= size_t(kRemarksField)) {
        const std::string text = core::ui::toAnsi(remarks_->toPlainText()).value_or(std::string());
        // Padded for the comparison with the loaded text only; never cut.
        values_[size_t(kRemarksField - 1)] =
            xbase::Value::character(text.size() < kRemarksShown ? xbase::PadR(text, int64_t(kRemarksShown)) : text);
    }
}

// Collects first, so calling it also updates values_ from the controls. step and exitForm rely on
// that by testing it before anything else.
bool HeaderForm::changed()
{
    collect();
    return !EQUAL(values_, loaded_);
}

bool HeaderForm::runRule(int field)
{
    const core::DictRow *row = dictRow(field);
    // A field without a rule passes: either the row is missing, or it is too short, or its rule
    // entry is not a code block.
    if (!row || row->size() <= core::kDicEval || !(*row)[core::kDicEval].isBlock()) return true;
    // Opened before the block is evaluated and alive until the result is taken, since the block
    // itself receives no arguments.
    EditScope scope(context_);
    return (*row)[core::kDicEval].blockRef()->eval({}, nullptr).logical();
}

bool HeaderForm::save()
{
    collect();
    // On failure nothing is reset: the entry and the loaded baseline both stay, so the save can be
    // tried again.
    if (!SAVERECORD(values_, loaded_, new_, true, &context_)) return false;
    saved_ = true;
    if (new_) {
        // Has to precede load, whose refreshButtons looks for neighbours only when the record is
        // no longer new.
        new_ = false;
        setWindowTitle(QString::fromStdString(caption(false)));
    }
    // Reads the stored record back, so the form shows what was written and changed() compares
    // against it from now on.
    load(GETHABDATA(false));
    return true;
}

void HeaderForm::refreshButtons()
{
    const Neighbours around = new_ ? Neighbours{} : releveNeighbours();
    next_->setEnabled(around.next);
    previous_->setEnabled(around.previous);
}

void HeaderForm::step(int direction)
{
    // A save that fails (a lock, a rule) keeps the form on this relevé with the entry.
    if (changed() && !readOnly_ && (!confirm_->isChecked() || core::prompt().yesNo("Data has changed. Save ?")))
        if (!save()) return;
    stepReleve(direction);
    load(GETHABDATA(false));
    setWindowTitle(QString::fromStdString(caption(false)));
}

void HeaderForm::exitForm()
{
    // After a yes the form closes only if the save succeeds; otherwise it stays open with the
    // entry. After a no, or without changes, it falls through to closing.
    if (changed() && !readOnly_ && core::prompt().yesNo("Data has changed. Save ?")) {
        if (save()) accept();
        return;
    }
    // Names the base class on purpose: the overridden reject calls exitForm, so an unqualified
    // call would recurse without end.
    QDialog::reject();
}

void HeaderForm::reject()
{
    exitForm();
}

bool HeaderForm::eventFilter(QObject *watched, QEvent *event)
{
    // A read-only form leaves F5 to the default handling, so no popup list can change a field.
    if (event->type() == QEvent::KeyPress && !readOnly_)
        for (const auto &[edit, list] : lists_)
            if (edit == watched && _KEYDOWN(static_cast<QKeyEvent *>(event)->key(), list, edit)) return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace database::ui

namespace database
{

bool EDITHEADER(bool lNew)
{
    bool readOnly = true;
    if (!headerFormAllowed(lNew, readOnly)) return false;
    core::GLOBAL *g = core::OGLOBAL();
    const std::vector<int> order = g ? g->Form(2) : std::vector<int>{};
    xbase::Array values = GETHABDATA(lNew);
    // The field order and values are passed on unchanged, so both kinds of form start from the
    // same data.
    if (g && g->nWinWidth < 800) return BROWSERECORD(order, std::move(values), lNew, readOnly);
    ui::HeaderForm form(order, std::move(values), lNew, readOnly, QApplication::activeWindow());
    form.exec();
    // Refreshed even when nothing was saved, because the form may have moved to another record.
    refreshReleveViews();
    // Stays true once any save in this session succeeded, even if a later change was dropped on
    // exit.
    return form.saved();
}

bool EDITSPECIES(bool lNew)
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    // Species rows need a current header record, so a closed or empty table, or a position past
    // the end, ends the call without a message.
    if (!hab || hab->recCount() == 0 || hab->eof()) return false;
    const core::GLOBAL *g = core::OGLOBAL();
    // The first selected database is the one whose permission counts; with no selection the entry
    // is null and the message shows no name.
    const core::DbfEntry *entry = g && !g->aDbfSels.empty() ? g->aDbfSels.front().get() : nullptr;
    const core::ACCESS *access = core::OACCESS();
    if (!access || !access->AllowEdit(entry)) {
        core::prompt().alert("You have NO permission to modify " +
                             xbase::Upper(entry ? entry->name : std::string()));
        return false;
    }
    // Declared outside the loop so that the rows typed in survive a failed save and appear again
    // in the next pass.
    species::SpeciesEntryModel model;
    for (;;) {
        species::SPECIES species;
        // Leaving the entry is the only way out of the loop besides a successful save.
        if (!species.Releve(lNew, &model)) return false;
        if (saveSpeciesRows(model, lNew)) {
            refreshReleveViews();
            return true;
        }
        core::prompt().alert("The species data could not be saved: the species table is locked.\r\n"
                             "The entry is shown again.");
    }
}

void ADDRELEVE()
{
    // The species entry follows only if the header was saved, since its rows belong to that new
    // record.
    if (EDITHEADER(true)) EDITSPECIES(true);
}

} // namespace database
