// The species-table wizard's windows; see spectable_dialog.h.
#include "import/ui/spectable_dialog.h"

#include <memory>

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "import/import.h"
#include "import/spectable.h"
#include "platform/codepage.h"
#include "species/species.h"
#include "xbase/runtime.h"

namespace importing::ui
{

namespace
{

// Puts Qt windows in front of a SPECTABLE object, which holds the scanned text, the table and the
// step number nWizard. SpeciesWizard copies its controls into that object with take(), lets Next,
// Previous or Complete act on it, and after a move calls draw() to show the step reached.
// StepModel reads the same object, so it has to be reset when the step or the rows change.
// QtSpecTableWindows offers the wizard, the sheet chooser, the cover-code question and the species
// picker as one interface. Registration keeps one instance alive and hands out a raw pointer,
// which removal clears before the instance is destroyed.
QString oem(std::string_view text)
{
    return platform::oemToUtf8(text);
}

// The browse of the current step: the text one character per column (step 1), or the
// species number, the layer and the table's columns (steps 2 to 4). Nothing is copied.
class StepModel : public QAbstractTableModel
{
  public:
    explicit StepModel(SPECTABLE &t) : t_(t) {}
    // SPECTABLE changes its rows, columns and step without sending signals, so the view is told to
    // drop what it knows and ask again. This also clears the view's current cell, which pick() and
    // move() set anew afterwards.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid()) return 0;
        return int(t_.nWizard == 1 ? t_.text.lines.size() : t_.table.rowCount());
    }
    // Step 1 has one column for each mark in aHeaders1, whatever the length of a line. Later steps
    // put two columns in front of the table: a table of 5 columns shows 7, and model column c is
    // table column c - 2 counted from zero.
    int columnCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid()) return 0;
        return int(t_.nWizard == 1 ? t_.aHeaders1.size() : t_.table.columnCount() + 2);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const size_t r = size_t(index.row());
        const size_t c = size_t(index.column());
        // From step 3 on, a row without a positive species number is blue in all its columns,
        // which shows what still has to be picked. A row past the end of speciesNr keeps the
        // normal colour.
        if (role == Qt::ForegroundRole && t_.nWizard >= 3 && r < t_.speciesNr.size() && t_.speciesNr[r] <= 0)
            return QColor(Qt::blue);
        if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
        if (t_.nWizard == 1) {
            const std::string &line = t_.text.lines[r];
            // Lines differ in length, so a column past the end of a short line is blank: a line of
            // 3 bytes fills columns 0 to 2.
            return c < line.size() ? oem(line.substr(c, 1)) : QString();
        }
        if (c == 0) return r < t_.speciesNr.size() ? QString::number(t_.speciesNr[r]) : QString("0");
        if (c == 1) return r < t_.layer.size() ? QString::number(t_.layer[r]) : QString("0");
        return oem(t_.table.cell(r, c - 2));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        const size_t c = size_t(section);
        if (t_.nWizard == 1) return c < t_.aHeaders1.size() && t_.aHeaders1[c] ? QString("*") : QString();
        if (c == 0) return QString("SPECIES_NR");
        if (c == 1) return QString("LAYER");
        const bool marked = c - 2 < t_.aHeaders2.size() && t_.aHeaders2[c - 2];
        // Headings count the table's columns from 1, so model column 2 is headed 1, or 1* when
        // marked. nColSpec uses the same count, so the heading is the number to enter as species
        // column.
        return QString::number(section - 1) + (marked ? "*" : "");
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        // Cells can be changed in step 3 only, and not in the species number, the layer or the
        // species column, which is changed by picking. With nColSpec 1, model column 2 is locked
        // and those from 3 on are open.
        if (t_.nWizard == 3 && index.column() >= 2 && index.column() - 1 != t_.nColSpec) f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
        // The table keeps OEM bytes. One character without an OEM form turns the whole edit down,
        // and the cell keeps its old text.
        const auto bytes = platform::utf8ToOem(value.toString());
        if (!bytes.ok) {
            core::prompt().alert("The character " + bytes.refused.toStdString() + " cannot be stored");
            return false;
        }
        // EditCell counts table columns from 1, while cell() in data() counts from 0: model column
        // 4 is column 3 here and column 2 there.
        t_.EditCell(size_t(index.row()), size_t(index.column() - 1), bytes.bytes);
        emit dataChanged(index, index);
        return true;
    }

  private:
    SPECTABLE &t_;
};

// The modal wizard window over a SPECTABLE that must outlive it. Cancel only closes the window:
// what earlier steps have changed in t_ is not undone here.
class SpeciesWizard : public QDialog
{
  public:
    // The controls get their first values before the signals are connected, so filling them calls
    // no handler. draw() comes last because it and enable() need the view, the fields and the
    // buttons to exist.
    SpeciesWizard(QWidget *parent, SPECTABLE &t) : QDialog(parent), t_(t), model_(t)
    {
        setObjectName("Import_Scanned_Species");
        format_ = new QComboBox(this);
        format_->setObjectName("103");
        for (const std::string &f : SPECTABLE::formats())
            format_->addItem(QString::fromStdString(f));
        scale_ = new QComboBox(this);
        scale_->setObjectName("102");
        // The blank first entry stands for no choice, so entry s of the list belongs to element s
        // - 1 of the codes; take() relies on this shift. The list of additional fields below works
        // the same way.
        scale_->addItem(QString());
        for (const std::string &n : t_.scaleNames())
            scale_->addItem(oem(n));
        addField_ = new QComboBox(this);
        addField_->setObjectName("111");
        addField_->addItem(QString());
        for (const std::string &n : t_.addFields())
            addField_->addItem(oem(n));
        // The boxes start at 0, which stands for no column, as real columns count from 1.
        const auto spin = [this](const char *id) {
            auto *s = new QSpinBox(this);
            s->setObjectName(id);
            s->setRange(0, 999);
            return s;
        };
        colSpec_ = spin("107");
        colLayer_ = spin("110");
        separator_ = new QLineEdit(QString::fromStdString(t_.cSeparator), this);
        separator_->setObjectName("114");
        separator_->setMaxLength(1);
        separator_->setMaximumWidth(40);
        doubles_ = new QCheckBox("Remove double spaces from species names", this);
        doubles_->setObjectName("105");
        doubles_->setChecked(t_.lRemoveDoubleSpaces);
        addValues_ = new QCheckBox("Table contains additional values", this);
        addValues_->setObjectName("113");
        addValues_->setChecked(t_.lContainaAddValues);

        view_ = new QTableView(this);
        view_->setObjectName("101");
        view_->setModel(&model_);
        QFont mono("Courier");
        mono.setStyleHint(QFont::TypeWriter);
        mono.setPixelSize(14);
        view_->setFont(mono);
        view_->verticalHeader()->setDefaultSectionSize(18);
        view_->horizontalHeader()->setSectionsClickable(true);
        view_->setContextMenuPolicy(Qt::CustomContextMenu);
        view_->installEventFilter(this);
        connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { mark(c); });
        connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
            if (t_.nWizard != 3) return;
            // Up to and including the species column a double click picks a species, to the right
            // of it the cell is edited. With nColSpec 2, model columns 0 to 3 pick and column 4
            // edits.
            if (i.column() - 1 <= t_.nColSpec) {
                pick(i.row());
            } else {
                view_->edit(i);
            }
        });
        connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
            if (t_.nWizard != 2) return;
            QMenu menu(this);
            QAction *proper = menu.addAction("Replace species with proper names");
            proper->setEnabled(colSpec_->value() > 0);
            if (menu.exec(view_->viewport()->mapToGlobal(at)) == proper) {
                // The spin box reaches t_ only through take(), which runs on a move, so the
                // species column is handed over here before RightClick() works with it.
                t_.nColSpec = colSpec_->value();
                t_.RightClick();
                model_.reset();
            }
        });

        previous_ = core::ui::namedButton(this, "1001", "< &Previous");
        next_ = core::ui::namedButton(this, "1002", "&Next >");
        complete_ = core::ui::namedButton(this, "1003", "&Complete");
        auto *cancel = core::ui::namedButton(this, "2", "&Cancel");
        auto *help = core::ui::namedButton(this, "998", "&Help");
        connect(previous_, &QPushButton::clicked, this, [this] { move(false); });
        connect(next_, &QPushButton::clicked, this, [this] { move(true); });
        connect(complete_, &QPushButton::clicked, this, [this] {
            take();
            // Every control is disabled before the work starts, Cancel included, so no click or
            // key in the wizard can change the options or start a second run while Complete() is
            // busy.
            for (QWidget *w : findChildren<QWidget *>())
                w->setEnabled(false);
            t_.Complete();
            accept();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(help, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(94); });
        connect(format_, &QComboBox::activated, this, [this](int at) {
            // Load3 counts formats from 1, the list from 0. When it refuses, the list goes back to
            // the format still in force. The activated signal comes from the user's choice only,
            // so setting the index here does not call this handler again.
            if (!t_.Load3(at + 1)) format_->setCurrentIndex(t_.nFormat - 1);
            draw();
        });
        connect(separator_, &QLineEdit::textEdited, this, [this](const QString &s) {
            // A character without an ANSI form counts as an empty separator. Setting the separator
            // can change the additional-values flag, so the check box is read back from t_.
            t_.setSeparator(core::ui::toAnsi(s).value_or(std::string()));
            addValues_->setChecked(t_.lContainaAddValues);
            enable();
        });
        connect(addValues_, &QCheckBox::toggled, this, [this](bool on) {
            t_.lContainaAddValues = on && !t_.cSeparator.empty();
            // Additional values need a separator. With an empty one, ticking the box leaves the
            // flag false, so the box is cleared again; that calls this handler once more with
            // false, where both agree and it ends.
            if (on != t_.lContainaAddValues) addValues_->setChecked(false);
            enable();
        });

        auto *grid = new QGridLayout;
        const auto put = [&](int r, int c, const char *caption, QWidget *w) {
            grid->addWidget(new QLabel(caption, this), r, c);
            grid->addWidget(w, r, c + 1);
        };
        put(0, 0, "Format table", format_);
        put(1, 0, "Cover scale", scale_);
        put(2, 0, "Field to store additional values", addField_);
        put(0, 2, "Species column #", colSpec_);
        put(1, 2, "Layer column #", colLayer_);
        put(2, 2, "Separator for cover and additional value", separator_);
        grid->setColumnStretch(1, 1);
        auto *checks = new QHBoxLayout;
        checks->addWidget(doubles_);
        checks->addWidget(addValues_);
        checks->addStretch();
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(help);
        buttons->addStretch();
        buttons->addWidget(previous_);
        buttons->addWidget(next_);
        buttons->addWidget(complete_);
        buttons->addWidget(cancel);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(grid);
        layout->addLayout(checks);
        layout->addWidget(view_, 1);
        layout->addLayout(buttons);
        resize(900, 560);
        draw();
    }

  protected:
    // Sees the table's keys before the table does. Returning true keeps a handled key from the
    // view, where Space would select, and from the dialog, where Enter would press the default
    // button.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == view_ && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const QModelIndex at = view_->currentIndex();
            if (key->key() == Qt::Key_Space && t_.nWizard <= 2 && at.isValid()) {
                mark(at.column());
                // In step 1 the cursor moves one column on after each mark, so repeated Space
                // presses go along the line; it stops at the last column.
                if (t_.nWizard == 1 && at.column() + 1 < model_.columnCount())
                    view_->setCurrentIndex(model_.index(at.row(), at.column() + 1));
                return true;
            }
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && t_.nWizard == 3 &&
                at.isValid()) {
                pick(at.row());
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

  private:
    // Switches the column mark for a heading click or the Space key. In step 2 the two leading
    // columns have no mark, so model column 2 is mark 0. Steps 3 and 4 ignore the call.
    void mark(int column)
    {
        if (t_.nWizard == 1)
            t_.toggleMark1(size_t(column));
        else if (t_.nWizard == 2 && column >= 2)
            t_.toggleMark2(size_t(column - 2));
        else
            return;
        // A mark shows in the heading alone, so one heading is redrawn and the cells, the scroll
        // position and the current cell stay as they are.
        model_.headerDataChanged(Qt::Horizontal, column, column);
    }

    void pick(int row)
    {
        if (row >= 0 && t_.PickSpecies(size_t(row))) {
            model_.reset();
            // The reset has cleared the current cell, so it is set after it, one row down, ready
            // for the next pick. On the last of 10 rows, min(10, 9) keeps it at row 9.
            view_->setCurrentIndex(model_.index(std::min(row + 1, model_.rowCount() - 1), 0));
        }
    }

    // Copies the controls into t_. It has to run before Next(), Previous() or Complete(), as the
    // spin boxes, both lists and the double-space box have no handler that passes their values on
    // when they change.
    void take()
    {
        t_.nColSpec = colSpec_->value();
        t_.nColLayer = colLayer_->value();
        const std::vector<std::string> codes = t_.scaleCodes();
        const int s = scale_->currentIndex();
        t_.cScale = s >= 1 && size_t(s) <= codes.size() ? codes[size_t(s - 1)] : std::string();
        const std::vector<std::string> fields = t_.addFields();
        const int f = addField_->currentIndex();
        // A disabled list counts as no field even if an entry is still selected in it.
        t_.cAddField = f >= 1 && size_t(f) <= fields.size() && addField_->isEnabled() ? fields[size_t(f - 1)]
                                                                                       : std::string();
        t_.lRemoveDoubleSpaces = doubles_->isChecked();
    }

    // The message is shown before the window is redrawn. The focus comes after draw(), because a
    // control that the new step enables cannot take it while still disabled. The focus numbers are
    // the object names given in the constructor.
    void move(bool forward)
    {
        take();
        const StepMove m = forward ? t_.Next() : t_.Previous();
        if (!m.message.empty()) core::prompt().alert(m.message);
        draw();
        if (m.focus == 107) colSpec_->setFocus();
        if (m.focus == 102) scale_->setFocus();
        if (m.focus == 101) view_->setFocus();
        if (t_.nWizard == 3) {
            // In step 3 the cursor starts at the first row that has a species number. If no row
            // has one, the cursor is not set here.
            const auto it = std::find_if(t_.speciesNr.begin(), t_.speciesNr.end(), [](long n) { return n > 0; });
            if (it != t_.speciesNr.end()) view_->setCurrentIndex(model_.index(int(it - t_.speciesNr.begin()), 0));
        }
    }

    // Which controls are open is decided by t_.controls() alone, so a handler that changes
    // something it may depend on calls this again.
    void enable()
    {
        const StepControls c = t_.controls();
        format_->setEnabled(c.format103);
        scale_->setEnabled(c.scale102);
        addField_->setEnabled(c.addField111);
        colSpec_->setEnabled(c.colSpec107);
        colLayer_->setEnabled(c.colLayer110);
        previous_->setEnabled(c.previous1001);
        next_->setEnabled(c.next1002);
        complete_->setEnabled(c.complete1003);
    }

    // Shows the step that t_ is in. The model is reset before the columns are sized, because their
    // number and meaning differ from step to step.
    void draw()
    {
        setWindowTitle(QString::fromStdString(wizardTitle(t_.nWizard)));
        model_.reset();
        QHeaderView *h = view_->horizontalHeader();
        if (t_.nWizard == 1) {
            h->setDefaultSectionSize(11);
            h->setMinimumSectionSize(8);
        } else {
            // One character's width per character of the column, room for the heading and
            // its mark, at most 350 pixels.
            const int ch = view_->fontMetrics().horizontalAdvance('M');
            const int heading = h->fontMetrics().horizontalAdvance("9999*") + 12;
            view_->setColumnWidth(0, h->fontMetrics().horizontalAdvance("SPECIES_NR") + 16);
            view_->setColumnWidth(1, h->fontMetrics().horizontalAdvance("LAYER") + 16);
            for (int c = 2; c < model_.columnCount(); ++c) {
                const int w = int(t_.table.widths()[size_t(c - 2)]);
                // Sets the width the visible content asks for, which columnWidth(c) then reads
                // back as one of three lower bounds. With an 8-pixel character, a column of 10
                // characters asks for 96 pixels and one of 60 for 496, cut to 350.
                view_->resizeColumnToContents(c);
                view_->setColumnWidth(c, std::min(350, std::max({heading, ch * w + 16, view_->columnWidth(c)})));
            }
        }
        enable();
    }

    SPECTABLE &t_;
    StepModel model_;
    QComboBox *format_, *scale_, *addField_;
    QSpinBox *colSpec_, *colLayer_;
    QLineEdit *separator_;
    QCheckBox *doubles_, *addValues_;
    QTableView *view_;
    QPushButton *previous_, *next_, *complete_;
};

class QtSpecTableWindows : public SpecTableWindows
{
  public:
    explicit QtSpecTableWindows(QWidget *parent) : parent_(parent) {}

    void wizard(SPECTABLE &t) override
    {
        SpeciesWizard dlg(parent_, t);
        dlg.exec();
    }

    // Returns the row counted from 0, in the order of names. Cancel gives no value, and neither
    // does an empty list, whose current row stays -1.
    std::optional<size_t> chooseSheet(const std::vector<std::string> &names) override
    {
        QDialog dlg(parent_);
        dlg.setObjectName("Select_Sheet");
        dlg.setWindowTitle("Select a sheet...");
        auto *list = new QListWidget(&dlg);
        list->setObjectName("101");
        for (const std::string &n : names)
            list->addItem(core::ui::fromAnsi(platform::OemToAnsi(n)));
        list->setCurrentRow(0);
        QPushButton *select = nullptr;
        auto *layout = new QVBoxLayout(&dlg);
        layout->addWidget(list);
        layout->addLayout(core::ui::closingButtons(dlg, "&Select", select));
        QObject::connect(select, &QPushButton::clicked, &dlg, &QDialog::accept);
        QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
        if (dlg.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
        return size_t(list->currentRow());
    }

    // The value comes in OEM bytes and is converted for the title, while the codes are ANSI
    // already. The answer is filled in before accept(), and without a selected code the dialog
    // stays open.
    CoverAnswer coverCode(const std::string &value, const std::vector<std::string> &codes) override
    {
        QDialog dlg(parent_);
        dlg.setObjectName("Import_Scanned_Cover");
        dlg.setWindowTitle(core::ui::fromAnsi("Replace cover code '" + platform::OemToAnsi(value) + "' with..."));
        auto *list = new QListWidget(&dlg);
        list->setObjectName("101");
        for (const std::string &c : codes)
            list->addItem(core::ui::fromAnsi(c));
        list->setCurrentRow(0);
        CoverAnswer answer;
        auto *replace = core::ui::namedButton(&dlg, "102", "&Replace");
        auto *all = core::ui::namedButton(&dlg, "103", "Replace all");
        auto *ignore = core::ui::namedButton(&dlg, "104", "&Ignore");
        auto *ignoreAll = core::ui::namedButton(&dlg, "105", "Ignore all");
        auto *cancel = core::ui::namedButton(&dlg, "2", "&Cancel");
        auto *help = core::ui::namedButton(&dlg, "998", "&Help");
        replace->setEnabled(false);
        ignore->setEnabled(false);
        QObject::connect(all, &QPushButton::clicked, &dlg, [&] {
            if (list->currentRow() < 0) return;
            // The code is taken from the caller's vector by row, not from the shown text, so it
            // comes back byte for byte.
            answer = {CoverAnswer::ReplaceAll, codes[size_t(list->currentRow())]};
            dlg.accept();
        });
        QObject::connect(ignoreAll, &QPushButton::clicked, &dlg, [&] {
            answer = {CoverAnswer::IgnoreAll, {}};
            dlg.accept();
        });
        QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
        QObject::connect(help, &QPushButton::clicked, &dlg, [] { core::ui::MYHELPTOPIC(97); });
        auto *buttons = new QVBoxLayout;
        for (QPushButton *b : {replace, all, ignore, ignoreAll, cancel, help})
            buttons->addWidget(b);
        buttons->addStretch();
        auto *layout = new QHBoxLayout(&dlg);
        layout->addWidget(list, 1);
        layout->addLayout(buttons);
        dlg.resize(380, 260);
        // Cancel and Escape give a default-built CoverAnswer.
        if (dlg.exec() != QDialog::Accepted) return {};
        return answer;
    }

    // Only a positive number is passed on to the picker as the species to start from. A pick
    // without a positive species number counts as no pick.
    std::optional<PickedSpecies> pickSpecies(long nr, int layer) override
    {
        species::SPECIES picker;
        const auto picked = picker.Pick(std::nullopt, nr > 0 ? std::optional<int>(int(nr)) : std::nullopt, layer);
        if (!picked || picked->nSpecies <= 0) return std::nullopt;
        return PickedSpecies{picked->nSpecies, picked->nLayer, picked->cName};
    }

  private:
    QWidget *parent_;
};

// Owns the windows while they are installed; the import code holds a plain pointer to the same
// object.
std::unique_ptr<QtSpecTableWindows> installed;

} // namespace

// The parent is kept as a plain pointer for later dialogs, so it must live until
// removeSpecTableImporter() has run.
void registerSpecTableImporter(QWidget *parent)
{
    installed = std::make_unique<QtSpecTableWindows>(parent);
    installSpecTableWindows(installed.get());
    registerImporter(kSpecTableImport, [] { IMP_SPECTABLE(); });
}

// The importer and the pointer are cleared first and the object is destroyed last, so nothing
// installed points to a dead object.
void removeSpecTableImporter()
{
    registerImporter(kSpecTableImport, {});
    installSpecTableWindows(nullptr);
    installed.reset();
}

} // namespace importing::ui
