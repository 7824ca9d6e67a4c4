// The SORT import's windows: "IMPORT_SORT" (three mapping pages, the progress bar and the
// import) and "IMPORT_SORT_SCAN" (the first species row when the file does not say).
#include "import/ui/sort_dialogs.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "import/headtable.h"
#include "import/import.h"
#include "import/sort_table.h"
#include "platform/codepage.h"
#include "species/species.h"
#include "xbase/runtime.h"

namespace importing::ui
{

namespace
{

// Puts Qt windows behind the SortWindows interface, so the SORT import can ask its questions
// without knowing about widgets. registerSortImporter installs a QtSortWindows and registers
// IMP_SORT as the import to run. scan() returns a chosen row number, while dialog() runs a
// SortDialog on the caller's TSORT. The pages write edits straight into that TSORT as they are
// made, so there is no separate step that collects the widgets' values before TSORT::Import runs.
// Texts are held in ANSI or OEM encoding and are converted at the widget boundary.
constexpr int kSortImport = 16;
constexpr int kSortHelp = 160;

QString ansiText(const std::string &ansi)
{
    return core::ui::fromAnsi(ansi);
}
QString oemText(const std::string &oem)
{
    return core::ui::fromAnsi(platform::OemToAnsi(oem));
}
// Text that cannot be converted to ANSI comes back as an empty string, so callers cannot tell it
// from a field the user cleared.
std::string typed(const QString &text)
{
    return core::ui::toAnsi(text).value_or(std::string());
}

// Rows are created without items, and the caller must fill the cells before reading them. There
// may be no more widths than captions, because both are indexed by the same column number.
QTableWidget *mappingTable(QWidget *parent, const char *id, const QStringList &captions, const std::vector<int> &widths,
                           int rows)
{
    auto *table = new QTableWidget(rows, int(captions.size()), parent);
    table->setObjectName(id);
    table->setHorizontalHeaderLabels(captions);
    // The given widths, or the caption's when it is wider.
    const QFontMetrics metrics(table->horizontalHeader()->font());
    // The 16 pixels are room around the caption. With a width of 40 and a caption 50 pixels wide,
    // the column becomes 66. The last column is stretched afterwards, so its width here does not
    // decide its final size.
    for (int c = 0; c < int(widths.size()); ++c)
        table->setColumnWidth(c, std::max(widths[size_t(c)], metrics.horizontalAdvance(captions[c]) + 16));
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(22);
    return table;
}

// Clearing the flag on the item blocks editing whatever edit triggers the table has. The cell can
// still be selected and double-clicked, which the species page uses to open its picker.
QTableWidgetItem *fixedItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The dialog's progress bar as the import's meter.
class BarMeter : public core::Progress
{
  public:
    explicit BarMeter(QProgressBar *bar) : bar_(bar) {}
    // QProgressBar counts in int, so a total above 2^30 (1073741824) is capped before the cast.
    void setTotal(long long total) override { bar_->setMaximum(int(std::min<long long>(total, 1 << 30))); }
    void set(long long position) override
    {
        // A position past the maximum is held at the maximum, since QProgressBar ignores values
        // outside its range. setTotal therefore has to come before the first set().
        bar_->setValue(int(std::min<long long>(position, bar_->maximum())));
        // The import runs on the GUI thread, so the window repaints only when events are pumped.
        // Doing it when the position is a multiple of 64 keeps the cost down. It also delivers
        // user input, which is why runImport disables the widgets first.
        if (position % 64 == 0) QApplication::processEvents();
    }
    void setText(const std::string &) override {}
    bool cancelled() override { return false; }

  private:
    QProgressBar *bar_;
};

// Holds a reference to the TSORT, which must outlive the dialog. Edits reach it immediately, so
// aborting closes the window but does not restore the earlier mappings.
class SortDialog : public QDialog
{
  public:
    SortDialog(QWidget *parent, TSORT &s) : QDialog(parent), s_(s)
    {
        setObjectName("IMPORT_SORT");
        setWindowTitle("Import SORT table");
        // Must come before the pages are built, because speciesPage sizes its table from
        // s_.aSpecies and does not add rows later.
        if (!s.lLoaded) s.LoadSpecies();
        auto *tabs = new QTabWidget(this);
        tabs->setObjectName("199");
        tabs->addTab(fieldsPage(), "Header data");
        tabs->addTab(speciesPage(), "Species data");
        // The doubled ampersand shows as one; a single one would be taken as a shortcut marker.
        tabs->addTab(layersPage(), "Layer && Cover data");
        auto *processing = new QLabel(ansiText("Processing " + s.cFile), this);
        processing->setObjectName("1010");
        bar_ = new QProgressBar(this);
        bar_->setObjectName("114");
        bar_->setValue(0);
        auto *import = core::ui::namedButton(this, "1001", "&Import");
        auto *cancel = core::ui::namedButton(this, "1002", "&Cancel");
        auto *help = core::ui::namedButton(this, "998", "&Help");
        QObject::connect(import, &QPushButton::clicked, this, [this] { runImport(); });
        QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
        QObject::connect(help, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(kSortHelp); });
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(help);
        buttons->addStretch();
        buttons->addWidget(import);
        buttons->addWidget(cancel);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(tabs, 1);
        layout->addWidget(processing);
        layout->addWidget(bar_);
        layout->addLayout(buttons);
        resize(680, 460);
    }

    // Cancel, Escape and the window's close button all end up here, so the question is asked in
    // one place. Once closing_ is set, a further call passes through without asking again.
    void reject() override
    {
        if (closing_ || core::prompt().noYes("Do you want to abort the import?")) {
            closing_ = true;
            QDialog::reject();
        }
    }

  private:
    QWidget *page(const char *id, const char *caption, QWidget *content)
    {
        auto *w = new QWidget(this);
        w->setObjectName(id);
        auto *layout = new QVBoxLayout(w);
        layout->addWidget(new QLabel(caption, w));
        layout->addWidget(content, 1);
        return w;
    }

    QWidget *fieldsPage()
    {
        fields_ = mappingTable(this, "102",
                               {"SORT field name", "PW field name", "PW Field type", "PW Field length", "PW Field decimals"},
                               {175, 90, 75, 75, 80}, int(s_.aFields.size()));
        // Fetched once and shared by the rows, whose combo boxes offer the same choices.
        const std::vector<DictField> dict = headerDictionary();
        for (int r = 0; r < int(s_.aFields.size()); ++r) {
            const SortFieldRow &row = s_.aFields[size_t(r)];
            fields_->setItem(r, 0, fixedItem(ansiText(row.sortName)));
            auto *name = new QComboBox(fields_);
            name->setObjectName("field" + QString::number(r));
            name->setEditable(true);
            name->addItem(QString());
            // The list shows the label, or the name when there is no label, and carries the field
            // name as item data. Handlers must use the data, because a label is not a valid
            // substitute for the name.
            for (const DictField &f : dict)
                name->addItem(ansiText(f.label.empty() ? f.name : f.label), ansiText(f.name));
            // Shows the stored field name, not its label, and works for names that are not in the
            // dictionary.
            name->setEditText(ansiText(row.field));
            name->lineEdit()->setMaxLength(10);
            // Picking an entry first puts its label in the edit line; setField then replaces that
            // with the field name taken from the item data.
            QObject::connect(name, &QComboBox::activated, this, [this, r, name](int index) {
                setField(r, name, name->itemData(index).toString());
            });
            QObject::connect(name->lineEdit(), &QLineEdit::editingFinished, this,
                             [this, r, name] { setField(r, name, name->currentText()); });
            fields_->setCellWidget(r, 1, name);
            fields_->setItem(r, 2, new QTableWidgetItem(QString(QChar(row.type))));
            fields_->setItem(r, 3, new QTableWidgetItem(QString::number(row.width)));
            fields_->setItem(r, 4, new QTableWidgetItem(QString::number(row.decimals)));
        }
        // Connected after the rows are filled, so the initial items do not run through the
        // validation. Restoring a rejected cell with setText re-enters this handler, but it ends
        // there: the stored value is either accepted or set again unchanged, which emits no
        // signal.
        QObject::connect(fields_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
            const size_t r = size_t(item->row());
            if (r >= s_.aFields.size()) return;
            SortFieldRow &row = s_.aFields[r];
            const QString t = item->text().trimmed().toUpper();
            if (item->column() == 2) {
                if (t == "C" || t == "N") row.type = t[0].toLatin1();
                else item->setText(QString(QChar(row.type)));
            } else if (item->column() == 3 || item->column() == 4) {
                bool ok = false;
                const int n = t.toInt(&ok);
                // Column 3 is the width, 0 to 999, and column 4 the decimals, 0 to 99. Typing 120
                // as decimals fails the test and the cell returns to the stored number; the same
                // 120 as a width is stored. Empty or non-numeric text leaves ok false and is also
                // undone.
                const int limit = item->column() == 3 ? 999 : 99;
                if (ok && n >= 0 && n <= limit) (item->column() == 3 ? row.width : row.decimals) = n;
                else item->setText(QString::number(item->column() == 3 ? row.width : row.decimals));
            }
        });
        return page("IMPORT_SORT_1", "Mapping header data", fields_);
    }

    // Common end of picking and typing a name. The row changes only after CorrectFieldName has
    // raised no objection, and on every path the box ends up showing what the row holds.
    void setField(int r, QComboBox *box, const QString &text)
    {
        SortFieldRow &row = s_.aFields[size_t(r)];
        const std::string name = xbase::Upper(xbase::AllTrim(typed(text)));
        // An unchanged name, ignoring case and surrounding blanks, skips the check. This matters
        // because editingFinished also fires when the user merely leaves the field.
        if (name == xbase::Upper(row.field)) {
            box->setEditText(ansiText(row.field));
            return;
        }
        // The row index goes along with the name, and a returned value is the message to show. The
        // old name is then put back in the box.
        if (const auto fault = s_.CorrectFieldName(name, size_t(r))) {
            core::prompt().alert(*fault);
            box->setEditText(ansiText(row.field));
            return;
        }
        row.field = name;
        box->setEditText(ansiText(name));
    }

    QWidget *speciesPage()
    {
        species_ = mappingTable(this, "103",
                                {"SORT species name", "PW species nr.", "PW species name (user defined mapping)"},
                                {175, 75, 200}, int(s_.aSpecies.size()));
        for (int r = 0; r < int(s_.aSpecies.size()); ++r) {
            species_->setItem(r, 0, fixedItem(oemText(s_.aSpecies[size_t(r)].sortName)));
            // Columns 1 and 2 need items before showSpecies runs, as it dereferences them without
            // a check.
            species_->setItem(r, 1, new QTableWidgetItem);
            species_->setItem(r, 2, fixedItem({}));
            showSpecies(r);
        }
        QObject::connect(species_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
            // Only the number column is editable, and updating_ filters out the changes
            // showSpecies makes itself. Without it, each redraw would start another one.
            if (item->column() != 1 || updating_) return;
            SortSpeciesRow &row = s_.aSpecies[size_t(item->row())];
            bool ok = false;
            const long n = item->text().trimmed().toLong(&ok);
            // Accepts 0 to 999999, where 0 removes the mapping and empties the name without a
            // lookup. Input such as "abc" or -5 leaves the row alone, and the showSpecies call
            // below puts the stored number back in the cell.
            if (ok && n >= 0 && n <= 999999 && n != row.nr) {
                row.nr = n;
                row.name = n ? GETSPECIESNAME(n) : std::string();
            }
            showSpecies(item->row());
        });
        QObject::connect(species_, &QTableWidget::cellDoubleClicked, this, [this](int r, int) {
            SortSpeciesRow &row = s_.aSpecies[size_t(r)];
            species::SPECIES picker;
            const auto picked = picker.Pick("Replace '" + platform::OemToAnsi(row.sortName) + "' with...");
            // A cancelled picker, or a choice without a positive number, leaves the existing
            // mapping as it was.
            if (!picked || picked->nSpecies <= 0) return;
            row.nr = picked->nSpecies;
            row.name = GETSPECIESNAME(row.nr);
            showSpecies(r);
        });
        // Double-click is left out of the triggers because it opens the picker; otherwise it would
        // start the cell editor in the number column as well.
        species_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
        return page("IMPORT_SORT_2", "Mapping species data", species_);
    }

    // Redraws a row from s_.aSpecies, the one source for what the table shows. Yellow marks a row
    // with number 0, which has no species yet.
    void showSpecies(int r)
    {
        updating_ = true;
        const SortSpeciesRow &row = s_.aSpecies[size_t(r)];
        species_->item(r, 1)->setText(QString::number(row.nr));
        species_->item(r, 1)->setBackground(row.nr == 0 ? QBrush(Qt::yellow) : QBrush());
        species_->item(r, 2)->setText(oemText(row.name));
        updating_ = false;
    }

    QWidget *layersPage()
    {
        auto *w = new QWidget(this);
        w->setObjectName("IMPORT_SORT_3");
        layers_ = mappingTable(w, "106", {"SORT code", "PW veg. layer"}, {40, 200}, int(s_.aLayers.size()));
        for (int r = 0; r < int(s_.aLayers.size()); ++r) {
            layers_->setItem(r, 0, fixedItem(oemText(s_.aLayers[size_t(r)].code)));
            auto *choice = new QComboBox(layers_);
            choice->setObjectName("layer" + QString::number(r));
            for (const auto &[value, label] : sortLayerChoices())
                choice->addItem(QString::fromStdString(label), value);
            // findData gives -1 for a layer value that is not among the choices. The box then
            // shows blank, and the stored value stays until the user picks something.
            choice->setCurrentIndex(choice->findData(s_.aLayers[size_t(r)].layer));
            QObject::connect(choice, &QComboBox::activated, this, [this, r, choice](int index) {
                s_.aLayers[size_t(r)].layer = choice->itemData(index).toInt();
            });
            layers_->setCellWidget(r, 1, choice);
        }
        scales_ = new QComboBox(w);
        scales_->setObjectName("105");
        // The scale code travels as item data, so the handler need not cut it out of the displayed
        // "code name" text.
        for (const auto &[code, name] : TSORT::coverScales())
            scales_->addItem(ansiText(code + " " + name), QString::fromStdString(code));
        cover_ = mappingTable(w, "104", {"SORT", "PW"}, {40, 48}, int(s_.aCover.size()));
        for (int r = 0; r < int(s_.aCover.size()); ++r)
            cover_->setItem(r, 0, fixedItem(oemText(s_.aCover[size_t(r)].value)));
        // activated fires for user choices only, not for the filling above. SetCover must run
        // before showCover, which reads the scale's codes and the rows' current codes from s_.
        QObject::connect(scales_, &QComboBox::activated, this, [this](int index) {
            s_.SetCover(scales_->itemData(index).toString().toStdString());
            showCover();
        });
        showCover();
        auto *layout = new QGridLayout(w);
        layout->addWidget(new QLabel("Mapping layers", w), 0, 0);
        layout->addWidget(layers_, 1, 0, 2, 1);
        layout->addWidget(new QLabel("Mapping cover values", w), 0, 1);
        layout->addWidget(scales_, 1, 1);
        layout->addWidget(cover_, 2, 1);
        layout->setColumnStretch(0, 3);
        layout->setColumnStretch(1, 2);
        return w;
    }

    // The code column: a choice of the scale's codes, a number for "00".
    void showCover()
    {
        // The boxes are rebuilt for every scale change, since both their list and whether they can
        // be edited depend on the scale. The table's row count was fixed in layersPage, so row r
        // must keep matching aCover[r].
        for (int r = 0; r < int(s_.aCover.size()); ++r) {
            // The replaced box may exist a little longer; without its name, a search for "cover"
            // plus the row number finds the new box.
            if (QWidget *old = cover_->cellWidget(r, 1)) old->setObjectName({}); // goes with the table's next pass
            auto *codes = new QComboBox(cover_);
            codes->setObjectName("cover" + QString::number(r));
            const bool percentage = s_.cScale == "00";
            codes->setEditable(percentage);
            if (!percentage) {
                codes->addItem(QString());
                for (const std::string &c : s_.oCoverScale.aCode)
                    codes->addItem(ansiText(xbase::AllTrim(c)));
            }
            // In a fixed list, a code the scale does not have selects nothing and the box stays on
            // the blank first entry.
            codes->setCurrentText(ansiText(s_.aCover[size_t(r)].code));
            if (percentage) codes->setEditText(ansiText(s_.aCover[size_t(r)].code));
            // Connected after the initial text is set, so building the box does not overwrite the
            // stored code. From then on every keystroke or choice is written to the row, trimmed.
            QObject::connect(codes, &QComboBox::currentTextChanged, this,
                             [this, r](const QString &t) { s_.aCover[size_t(r)].code = typed(t.trimmed()); });
            cover_->setCellWidget(r, 1, codes);
        }
    }

    void runImport()
    {
        if (!core::prompt().noYes("Do you want to start the import?")) return;
        // The meter pumps events during the import, so live buttons or tables could start a second
        // run or alter the mappings halfway through. The widgets stay disabled, as the dialog
        // closes afterwards.
        for (QWidget *w : findChildren<QWidget *>())
            w->setEnabled(false);
        BarMeter meter(bar_);
        s_.Import(&meter);
        // Set before closing so that reject() would no longer ask about aborting a finished
        // import.
        closing_ = true;
        accept();
    }

    TSORT &s_;
    QTableWidget *fields_ = nullptr, *species_ = nullptr, *layers_ = nullptr, *cover_ = nullptr;
    QComboBox *scales_ = nullptr;
    QProgressBar *bar_ = nullptr;
    bool closing_ = false;
    bool updating_ = false;
};

class QtSortWindows : public SortWindows
{
  public:
    explicit QtSortWindows(QWidget *parent) : parent_(parent) {}
    // Takes pairs of row number and text and returns the row number of the chosen pair, not its
    // place in the list. With rows 4 and 7 offered, choosing the second line returns 7.
    // Cancelling, having no current line or getting an empty list returns nullopt.
    std::optional<size_t> scan(const std::vector<std::pair<size_t, std::string>> &rows) override
    {
        QDialog dlg(parent_);
        dlg.setObjectName("IMPORT_SORT_SCAN");
        dlg.setWindowTitle("SORT export file scan");
        QTableWidget *list = mappingTable(&dlg, "102", {"Row #", "Headers/species"}, {75, 200}, int(rows.size()));
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        for (int r = 0; r < int(rows.size()); ++r) {
            list->setItem(r, 0, fixedItem(QString::number(rows[size_t(r)].first)));
            list->setItem(r, 1, fixedItem(ansiText(rows[size_t(r)].second)));
        }
        if (!rows.empty()) list->selectRow(0);
        auto *ok = core::ui::namedButton(&dlg, "1001", "&OK");
        auto *cancel = core::ui::namedButton(&dlg, "1002", "&Cancel");
        auto *help = core::ui::namedButton(&dlg, "998", "&Help");
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
        QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
        QObject::connect(help, &QPushButton::clicked, &dlg, [] { core::ui::MYHELPTOPIC(kSortHelp); });
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(help);
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        auto *layout = new QVBoxLayout(&dlg);
        layout->addWidget(new QLabel("=> Select the row with the first species", &dlg));
        layout->addWidget(list, 1);
        layout->addLayout(buttons);
        dlg.resize(360, 400);
        if (dlg.exec() != QDialog::Accepted || list->currentRow() < 0 || rows.empty()) return std::nullopt;
        return rows[size_t(list->currentRow())].first;
    }
    void dialog(TSORT &s) override
    {
        // The result of exec() is not passed on; what the user did is visible to the caller only
        // through s.
        SortDialog dlg(parent_, s);
        dlg.exec();
    }

  private:
    QWidget *parent_;
};

// Owns the windows object; installSortWindows receives just the raw pointer, so this must live as
// long as that pointer is installed.
std::unique_ptr<QtSortWindows> installed;

} // namespace

void registerSortImporter(QWidget *parent)
{
    installed = std::make_unique<QtSortWindows>(parent);
    installSortWindows(installed.get());
    registerImporter(kSortImport, [] { IMP_SORT(); });
}

// Undoes the registration in reverse: the importer goes first, then the installed pointer, and the
// object last. Destroying it earlier would leave the import side with a dangling pointer.
void removeSortImporter()
{
    registerImporter(kSortImport, {});
    installSortWindows(nullptr);
    installed.reset();
}

} // namespace importing::ui
