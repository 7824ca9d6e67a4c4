// The header-table wizard's windows; see headtable_dialogs.h.
#include "import/ui/headtable_dialogs.h"

#include <algorithm>
#include <memory>

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/picture_edit.h"
#include "import/headtable.h"
#include "import/import.h"
#include "import/vegtool_import.h"
#include "import/ui/sort_dialogs.h"
#include "platform/codepage.h"
#include "xbase/runtime.h"

namespace importing::ui
{

namespace
{

// The type numbers under which the imports are registered; removal must use the same ones.
constexpr int kHeadTableImport = 4;
constexpr int kOstrakMarshImport = 7;
constexpr int kVegtoolImport = 10;
// Pixels reckoned per character when redraw() sets the column widths.
constexpr int kCharPixels = 11;

// For OEM text such as the cells, the field names and the dictionary labels. Sheet names and date
// layouts do not pass through here.
QString shown(std::string_view oem)
{
    return core::ui::fromAnsi(platform::OemToAnsi(oem));
}

// The order is fixed: an entry's index plus one is the format number given to Load3. Numbers 2 to
// 5 are those formatDelimiter maps to comma, tab, semicolon and blank.
const char *const kFormats[] = {"Columns at fixed positions", "Columns comma delimited", "Columns tab delimited",
                                "Columns semi-colon delimited", "Columns blank delimited"};

// The browse of either step: step 1 one column per character with the column starts
// marked "*", step 2 the table with each column's field name ("*" first for the key).
class HeadTableModel : public QAbstractTableModel
{
  public:
    // The model holds just the reference and reads the wizard's current state on each call, so
    // nWizard decides at once what the view shows.
    explicit HeadTableModel(HEADTABLE &w) : w_(w) {}
    // Must follow each change to the lines, marks, table, columns or step, because the view learns
    // of them in no other way. The view also loses its current cell by it.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A valid parent is a cell, and cells have no children in a table.
        if (parent.isValid()) return 0;
        return int(w_.nWizard == 1 ? w_.lines.lines.size() : w_.table.rowCount());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid()) return 0;
        return int(w_.nWizard == 1 ? w_.lines.longest : w_.columns.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        if (w_.nWizard == 1) {
            const std::string &line = w_.lines.lines[size_t(index.row())];
            // Lines differ in length while the column count follows the longest, so places past a
            // line's end are blank: for "AB", columns 0 and 1 show a letter and column 2 nothing.
            // OEM text has one byte per character, so a one-byte piece is a whole character.
            return size_t(index.column()) < line.size() ? shown(line.substr(size_t(index.column()), 1)) : QString();
        }
        return shown(w_.table.cell(size_t(index.row()), size_t(index.column())));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole) return {};
        // Rows are numbered from 1 for the user.
        if (orientation == Qt::Vertical) return section + 1;
        if (w_.nWizard == 1)
            return std::binary_search(w_.marks.begin(), w_.marks.end(), size_t(section)) ? QString("*") : QString();
        // Guards the access to columns when the view asks for a section that is no longer there.
        if (size_t(section) >= w_.columns.size()) return {};
        const HeadColumn &c = w_.columns[size_t(section)];
        return QString(c.key ? "*" : "") + shown(xbase::Lower(c.name));
    }

  private:
    HEADTABLE &w_;
};

// "Import_Scanned_Fields".
class MarkDialog : public QDialog
{
  public:
    // Edits one column through the controls; the wizard is not touched until store() has accepted
    // the input, so cancelling changes nothing. `column` must be a valid index, which markColumn
    // checks.
    MarkDialog(QWidget *parent, HEADTABLE &w, int column) : QDialog(parent), w_(w), column_(column)
    {
        setObjectName("Import_Scanned_Fields");
        setWindowTitle("Select or enter field name");
        const HeadColumn &col = w.columns[size_t(column)];
        dict_ = headerDictionary();
        list_ = new QListWidget(this);
        list_->setObjectName("101");
        // One entry per dictionary field, in the same order, so a list row is an index into dict_.
        // The label is what the user sees; the name is what goes into the name field.
        for (const DictField &f : dict_)
            list_->addItem(shown(f.label.empty() ? f.name : f.label));
        name_ = new QLineEdit(this);
        name_->setObjectName("102");
        core::ui::applyPicture(*name_, false, core::ui::parsePicture("@!"), 10);
        key_ = new QCheckBox("Key field", this);
        key_->setObjectName("104");
        multiplier_ = new QLineEdit(this);
        multiplier_->setObjectName("105");
        core::ui::applyPicture(*multiplier_, true, core::ui::parsePicture("@ 999999.999999"), 0);
        multiplier_->setToolTip("Min: -0.000001, Max: 999999");
        multiplier_->setText(core::ui::numberText(col.multiplier));
        date_ = new QComboBox(this);
        date_->setObjectName("106");
        for (const std::string &layout : dateLayouts())
            date_->addItem(QString::fromStdString(layout));
        // A layout that is not in the list leaves the first one selected, as the box is not
        // editable.
        if (!w.cDateFormat.empty()) date_->setCurrentText(QString::fromStdString(w.cDateFormat));
        // Whether a column other than this one is already the key. Comparing addresses leaves out
        // the edited column itself, so reopening the key column does not count it as a rival.
        otherKey_ = std::any_of(w.columns.begin(), w.columns.end(), [&](const HeadColumn &c) {
            return c.key && &c != &w.columns[size_t(column)];
        });

        // Opens on the column's name, or on the first dictionary field.
        const auto at = std::find_if(dict_.begin(), dict_.end(), [&](const DictField &f) { return f.name == col.name; });
        // A name the dictionary lacks is still shown, with no list entry selected. These values
        // are set before the signals are connected, so opening the dialog raises no alert.
        if (!col.name.empty()) name_->setText(shown(col.name));
        else if (!dict_.empty()) name_->setText(shown(dict_.front().name));
        if (at != dict_.end()) list_->setCurrentRow(int(at - dict_.begin()));
        else if (col.name.empty() && !dict_.empty()) list_->setCurrentRow(0);
        key_->setChecked(col.key);

        // Choosing a field overwrites the typed name. setText does not emit textEdited, so
        // update() has to be called here.
        QObject::connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row < 0 || size_t(row) >= dict_.size()) return;
            name_->setText(shown(dict_[size_t(row)].name));
            update();
        });
        QObject::connect(name_, &QLineEdit::textEdited, this, [this] { update(); });
        // A name the dictionary lacks cannot stay the key; the name itself is checked on OK.
        QObject::connect(name_, &QLineEdit::editingFinished, this, [this] {
            if (key_->isChecked() && !isDictionaryField(form().name)) key_->setChecked(false);
            update();
        });
        QObject::connect(key_, &QCheckBox::toggled, this, [this](bool on) {
            if (on) {
                // The name is checked with the key mark set. On a fault the mark is taken back,
                // which enters this handler again with `on` false and so gives no second alert.
                if (const auto fault = markNameFault(form())) {
                    core::prompt().alert(*fault);
                    key_->setChecked(false);
                }
            }
            update();
        });

        auto *grid = new QGridLayout;
        grid->addWidget(new QLabel("Existing fields (alias names)", this), 0, 0, 1, 2);
        grid->addWidget(list_, 1, 0, 1, 2);
        grid->addWidget(new QLabel("Field name", this), 2, 0);
        grid->addWidget(name_, 2, 1);
        grid->addWidget(key_, 3, 1);
        grid->addWidget(new QLabel("Multiply with...", this), 4, 0);
        grid->addWidget(multiplier_, 4, 1);
        grid->addWidget(new QLabel("Date format", this), 5, 0);
        grid->addWidget(date_, 5, 1);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(grid);
        QPushButton *ok = nullptr;
        // closingButtons sets `ok`, which must happen before the connect below.
        layout->addLayout(core::ui::closingButtons(*this, "&OK", ok));
        QObject::connect(ok, &QPushButton::clicked, this, [this] { store(); });
        update();
    }

  private:
    // Reads the controls into the form the checks work on. A name with no ANSI form becomes empty,
    // and a multiplier that is not a number becomes 1, which leaves values unchanged.
    MarkForm form() const
    {
        MarkForm f;
        f.name = core::ui::toAnsi(name_->text()).value_or(std::string());
        f.key = key_->isChecked();
        f.multiplier = core::ui::numberOf(multiplier_->text()).value_or(1);
        f.dateFormat = date_->currentText().toStdString();
        return f;
    }
    // Hides QWidget::update: it does not repaint but enables the controls that markControls allows
    // for the present input. It has to run after each change of name or key.
    void update()
    {
        const MarkControls c = markControls(form(), otherKey_);
        key_->setEnabled(c.key104);
        multiplier_->setEnabled(c.multiplier105);
        date_->setEnabled(c.date106);
    }
    // Checks the name on its own, with the key mark left out of the form. A name missing from the
    // dictionary is no fault, but it cannot be the key, so the mark is cleared and true is still
    // returned.
    bool nameChecked()
    {
        MarkForm f = form();
        f.key = false;
        if (const auto fault = markNameFault(f)) {
            core::prompt().alert(*fault);
            name_->setFocus();
            return false;
        }
        if (!isDictionaryField(f.name)) {
            key_->setChecked(false);
            key_->setFocus();
        }
        update();
        return true;
    }
    void store()
    {
        if (!nameChecked()) return;
        // Read after nameChecked(), which may have cleared the key mark; a form taken earlier
        // would still carry it. This second check covers the name together with the key.
        const MarkForm f = form();
        if (const auto fault = markNameFault(f)) {
            core::prompt().alert(*fault);
            return;
        }
        // Both limits are inclusive: 999999 is taken and 999999.5 is refused. The wizard's column
        // is still untouched here.
        if (f.multiplier < -0.000001 || f.multiplier > 999999) {
            core::prompt().alert("Min: -0.000001, Max: 999999");
            multiplier_->setFocus();
            return;
        }
        HeadColumn &col = w_.columns[size_t(column_)];
        // Stored trimmed and in capitals, so " date " becomes "DATE" and meets the comparison
        // below.
        col.name = xbase::Upper(xbase::AllTrim(f.name));
        col.key = f.key;
        // A key identifies records and must not be scaled, so its multiplier is stored as 1
        // whatever the field shows.
        col.multiplier = f.key ? 1 : f.multiplier;
        // The wizard has a single date format, not one per column; for columns with other names
        // the choice in the box is dropped.
        if (col.name == "DATE") w_.cDateFormat = f.dateFormat;
        accept();
    }

    HEADTABLE &w_;
    int column_;
    std::vector<DictField> dict_;
    bool otherKey_ = false;
    QListWidget *list_;
    QLineEdit *name_;
    QCheckBox *key_;
    QLineEdit *multiplier_;
    QComboBox *date_;
};

// "Import_Scanned_Header".
class WizardDialog : public QDialog
{
  public:
    // The window of both steps. The step, the format and the columns live in `w`; the buttons call
    // its methods, and redraw() brings the controls and the table in line with the result.
    WizardDialog(QWidget *parent, HEADTABLE &w) : QDialog(parent), w_(w), model_(w)
    {
        setObjectName("Import_Scanned_Header");
        format_ = new QComboBox(this);
        format_->setObjectName("103");
        for (const char *f : kFormats)
            format_->addItem(f);
        // A format outside 1 to 5 is brought to the nearest end, so 0 selects the first entry and
        // 9 the last.
        format_->setCurrentIndex(std::clamp(w.nFormat, 1, 5) - 1);
        automatic_ = new QCheckBox("Add new fields automatically", this);
        automatic_->setObjectName("102");
        automatic_->setChecked(w.lAutomatic);
        fieldRow_ = new QSpinBox(this);
        fieldRow_->setObjectName("104");
        fieldRow_->setRange(0, 999);
        fieldRow_->setValue(w.nFieldRow);
        view_ = new QTableView(this);
        view_->setObjectName("101");
        view_->setModel(&model_);
        QFont courier("Courier");
        courier.setStyleHint(QFont::TypeWriter);
        courier.setPixelSize(14);
        view_->setFont(courier);
        view_->horizontalHeader()->setSectionsClickable(true);
        // Key presses go to the table, not to the dialog, so the space bar has to be caught by a
        // filter.
        view_->installEventFilter(this);
        previous_ = core::ui::namedButton(this, "1001", "< &Previous");
        next_ = core::ui::namedButton(this, "1002", "&Next >");
        complete_ = core::ui::namedButton(this, "1003", "&Complete");
        cancel_ = core::ui::namedButton(this, "1004", "&Cancel");
        help_ = core::ui::namedButton(this, "998", "&Help");

        // `activated` reports a choice by the user, also of the entry already shown, which loads
        // the table again. The view is redrawn just when Load3 succeeds.
        QObject::connect(format_, &QComboBox::activated, this, [this](int index) {
            if (w_.Load3(index + 1)) redraw();
        });
        // This and the row number below go into the wizard at once, with no confirming step.
        QObject::connect(automatic_, &QCheckBox::toggled, this, [this](bool on) { w_.lAutomatic = on; });
        QObject::connect(fieldRow_, &QSpinBox::valueChanged, this, [this](int n) { w_.nFieldRow = n; });
        QObject::connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this,
                         [this](int section) { columnChosen(section); });
        QObject::connect(next_, &QPushButton::clicked, this, [this] {
            // False means the step was not taken, and the view stays as it is.
            if (w_.next()) redraw();
        });
        QObject::connect(previous_, &QPushButton::clicked, this, [this] {
            w_.previous();
            redraw();
        });
        QObject::connect(complete_, &QPushButton::clicked, this, [this] { complete(); });
        QObject::connect(cancel_, &QPushButton::clicked, this, [this] {
            // Cancel leaves without the question that reject() asks.
            closing_ = true;
            QDialog::reject();
        });
        QObject::connect(help_, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(95); });

        auto *top = new QGridLayout;
        top->addWidget(new QLabel("Format table", this), 0, 0);
        top->addWidget(format_, 0, 1);
        top->addWidget(automatic_, 0, 2);
        top->addWidget(new QLabel("Field names in row", this), 1, 0);
        top->addWidget(fieldRow_, 1, 1);
        top->setColumnStretch(3, 1);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(help_);
        buttons->addStretch();
        for (QPushButton *b : {previous_, next_, complete_, cancel_})
            buttons->addWidget(b);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addWidget(view_, 1);
        layout->addLayout(buttons);
        resize(760, 480);
        redraw();
    }

    // Escape and closing the window end up here and need a confirmation. A no simply returns, and
    // the dialog stays open.
    void reject() override
    {
        if (closing_ || core::prompt().yesNo("Abort import?")) {
            closing_ = true;
            QDialog::reject();
        }
    }

    // The column dialog of step 2, or the mark toggle of step 1.
    void columnChosen(int section)
    {
        if (section < 0) return;
        if (w_.nWizard == 1) {
            w_.toggleMark(size_t(section));
            // The marks show as "*" in the header, which the view reads again just after a reset.
            model_.reset();
            return;
        }
        if (size_t(section) >= w_.columns.size()) return;
        // True when the dialog was accepted, so a cancelled one changes neither width nor header.
        // The column may grow for its new name but not shrink: "SPECIES" needs (7 + 1) * 10 = 80
        // pixels, and a column of 120 stays at 120.
        if (markColumn(this, w_, section)) {
            const int chars = int(w_.columns[size_t(section)].name.size()) + 1;
            view_->setColumnWidth(section, std::max(view_->columnWidth(section), chars * 10));
            model_.reset();
        }
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == view_ && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
            // Read before columnChosen, whose model reset clears the current cell. With no current
            // cell the key acts on column 0.
            const QModelIndex at = view_->currentIndex();
            const int column = at.isValid() ? at.column() : 0;
            columnChosen(column);
            // In step 1 the cursor moves on one character, so columns can be marked by walking
            // along the line. On the last column nothing follows; with no earlier cell the row is
            // taken as 0.
            if (w_.nWizard == 1 && column + 1 < model_.columnCount())
                view_->setCurrentIndex(model_.index(std::max(at.row(), 0), column + 1));
            // Swallows the key, so the table does not also use it to select.
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }

  private:
    // Has to run after each change of step or format, and after a failed complete().
    void redraw()
    {
        setWindowTitle(QString::fromStdString(headWizardTitle(w_.nWizard)));
        const HeadStepControls c = headStepControls(w_.nWizard, w_.lDbase);
        format_->setEnabled(c.format103);
        fieldRow_->setEnabled(c.fieldRow104);
        previous_->setEnabled(c.previous1001);
        next_->setEnabled(c.next1002);
        complete_->setEnabled(c.complete1003);
        // Comes before the widths, as the view must know the new number of columns before they can
        // be sized.
        model_.reset();
        for (int col = 0; col < model_.columnCount(); ++col) {
            int chars = 1;
            if (w_.nWizard == 2) {
                // Step 2 takes the longer of the name plus one place for the "*" and the cell of
                // the first row; the other rows are not measured.
                chars = std::max<int>(int(w_.columns[size_t(col)].name.size()) + 1,
                                      w_.table.rowCount() ? int(w_.table.cell(0, size_t(col)).size()) : 1);
                // Keeps a column usable whatever the first row holds: with the name "DATE" (5) and
                // a first cell of 60 characters the limit of 40 applies, giving 40 * 11 + 8 = 448
                // pixels. In step 1 a column is 11 + 4 = 15 pixels.
                chars = std::clamp(chars, 2, 40);
            }
            view_->setColumnWidth(col, chars * kCharPixels + (w_.nWizard == 1 ? 4 : 8));
        }
    }
    void complete()
    {
        // Keeps the user from changing the wizard or starting a second import should events be
        // handled while Complete() runs.
        for (QWidget *wgt : findChildren<QWidget *>())
            wgt->setEnabled(false);
        const bool done = w_.Complete();
        for (QWidget *wgt : findChildren<QWidget *>())
            wgt->setEnabled(true);
        if (done) {
            closing_ = true;
            accept();
            return;
        }
        // All the controls were just enabled, so the ones this step does not allow have to be
        // disabled again.
        redraw();
    }

    HEADTABLE &w_;
    HeadTableModel model_;
    QComboBox *format_;
    QCheckBox *automatic_;
    QSpinBox *fieldRow_;
    QTableView *view_;
    QPushButton *previous_, *next_, *complete_, *cancel_, *help_;
    bool closing_ = false;
};

// "Select a sheet...".
std::optional<size_t> pickSheet(QWidget *parent, const std::vector<std::string> &names)
{
    // The list and the buttons are children of this local dialog and go with it, so the chosen row
    // is read before returning.
    QDialog dlg(parent);
    dlg.setObjectName("Select_Sheet");
    dlg.setWindowTitle("Select a sheet...");
    auto *list = new QListWidget(&dlg);
    list->setObjectName("101");
    // Sheet names are taken as UTF-8, not as OEM text.
    for (const std::string &n : names)
        list->addItem(QString::fromStdString(n));
    list->setCurrentRow(0);
    auto *layout = new QVBoxLayout(&dlg);
    layout->addWidget(list);
    QPushButton *select = nullptr;
    layout->addLayout(core::ui::closingButtons(dlg, "&Select", select));
    QObject::connect(select, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
    // With no names there is no current row, so even "Select" returns nothing. The result is an
    // index from 0 into `names`.
    if (dlg.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
    return size_t(list->currentRow());
}

// Gives the header-table import its windows without it knowing Qt. Each call runs a modal dialog
// over parent_; the wizard's outcome stays in `w`.
class QtHeadTableWindows : public HeadTableWindows
{
  public:
    explicit QtHeadTableWindows(QWidget *parent) : parent_(parent) {}
    void wizard(HEADTABLE &w) override
    {
        WizardDialog dlg(parent_, w);
        dlg.exec();
    }
    std::optional<size_t> chooseSheet(const std::vector<std::string> &names) override
    {
        return pickSheet(parent_, names);
    }

  private:
    QWidget *parent_;
};

// Owns the installed object; the import is given just the bare pointer.
std::unique_ptr<QtHeadTableWindows> installed;

} // namespace

// Returns true just when the column was changed. A column out of range returns false without
// opening a dialog, which covers the index use in MarkDialog.
bool markColumn(QWidget *parent, HEADTABLE &wizard, int column)
{
    if (column < 0 || size_t(column) >= wizard.columns.size()) return false;
    MarkDialog dlg(parent, wizard, column);
    return dlg.exec() == QDialog::Accepted;
}

void registerHeaderImporters(QWidget *parent)
{
    installed = std::make_unique<QtHeadTableWindows>(parent);
    // Comes before the registrations, so the windows are in place when an import can first be
    // started.
    installHeadTableWindows(installed.get());
    registerImporter(kHeadTableImport, [] { IMP_HEADTABLE(); });
    registerImporter(kOstrakMarshImport, [] { IMP_OSTRAKMARSH(); });
    registerImporter(kVegtoolImport, [] { IMP_VEGTOOL(); });
    registerSortImporter(parent);
}

void removeHeaderImporters()
{
    // The reverse of registerHeaderImporters: the imports go first, then the windows pointer, and
    // last the object it points to.
    removeSortImporter();
    registerImporter(kVegtoolImport, {});
    registerImporter(kOstrakMarshImport, {});
    registerImporter(kHeadTableImport, {});
    installHeadTableWindows(nullptr);
    installed.reset();
}

} // namespace importing::ui
