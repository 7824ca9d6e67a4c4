// "Import_Cornell32": the code table with its matches, the cover map, the target scale and
// fields, and the buttons that pick, export, merge, import or keep the work for later.
#include "import/ui/cornell_dialog.h"

#include <memory>

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "import/cornell.h"
#include "import/import.h"
#include "platform/codepage.h"
#include "species/species.h"
#include "xbase/runtime.h"

namespace importing::ui
{

namespace
{

// Text from the import's tables is OEM, so it goes through ANSI before it becomes a QString. Text
// that is already ANSI must use ansi() instead; converting it here would garble its characters
// above 127.
QString oem(const std::string &text)
{
    return core::ui::fromAnsi(platform::OemToAnsi(text));
}

QString ansi(const std::string &text)
{
    return core::ui::fromAnsi(text);
}

// The box belongs to `parent`, and its entries keep the order of `items`. The callers rely on that
// order: an entry's index plus one is the position the import works with. Qt selects the first
// entry as soon as it is added, so a box is without a selection only when `items` is empty.
QComboBox *combo(QWidget *parent, const char *id, const std::vector<std::string> &items, bool oemText)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(id);
    for (const std::string &item : items)
        box->addItem(oemText ? oem(item) : ansi(item));
    return box;
}

// Feeds the import's progress to the bar and the label. Both are held by reference, so they must
// outlive the object; runImport keeps it on the stack for the length of one Import call.
class BarProgress : public core::Progress
{
  public:
    BarProgress(QProgressBar &bar, QLabel &say) : bar_(bar), say_(say) {}
    // QProgressBar counts in int, so the total is capped at 1 << 30 (1073741824) before the cast.
    // A total of 0 gives the range 0 to 0, which Qt draws as a busy bar.
    void setTotal(long long total) override { bar_.setRange(0, int(std::min<long long>(total, 1 << 30))); }
    void set(long long position) override
    {
        bar_.setValue(int(std::min<long long>(position, bar_.maximum())));
        // Import runs on the GUI thread, so the bar and the label repaint during it by this call.
        // It also delivers clicks and keys, which is why runImport disables the controls first.
        core::prompt().processEvents();
    }
    void setText(const std::string &text) override { say_.setText(ansi(text)); }
    bool cancelled() override { return false; }

  private:
    QProgressBar &bar_;
    QLabel &say_;
};

} // namespace

// The wizard keeps no copy of the data: its tables are filled from import_, and edits go straight
// back to it and are then read again. It ends in one of two ways, a successful runImport or
// cancel; a failed import leaves it open for another try.
class CornellWizard : public QDialog
{
  public:
    CornellWizard(QWidget *parent, CORNELL &import) : QDialog(parent), import_(import)
    {
        setObjectName("Import_Cornell32");
        setWindowTitle("Import Cornell condensed species file");
        setWindowFlag(Qt::WindowCloseButtonHint, false);

        species_ = new QTableWidget(0, 4, this);
        species_->setObjectName("101");
        species_->setHorizontalHeaderLabels({"Code", "Name", "Number", "Layer"});
        const int widths[] = {80, 170, 70, 50};
        for (int c = 0; c < 4; ++c)
            species_->setColumnWidth(c, widths[c]);
        species_->horizontalHeader()->setStretchLastSection(true);
        species_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        species_->setSelectionBehavior(QAbstractItemView::SelectRows);
        species_->setSelectionMode(QAbstractItemView::SingleSelection);
        // The row number doubles as the index into speciesRows(), so the table must not be sorted
        // by the view.
        connect(species_, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { pick(r); });
        connect(species_, &QTableWidget::cellActivated, this, [this](int r, int) { pick(r); });

        cover_ = new QTableWidget(0, 2, this);
        cover_->setObjectName("105");
        cover_->setHorizontalHeaderLabels({"Value in CC-file", "Cover code"});
        cover_->setColumnWidth(0, 120);
        cover_->setColumnWidth(1, 75);
        cover_->horizontalHeader()->setStretchLastSection(true);
        // itemChanged fires for changes made by code as well as by the user; coverEdited tells
        // them apart by filling_.
        connect(cover_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) { coverEdited(item); });

        scales_ = combo(this, "106", import_.scaleNames(), true);
        coverFields_ = combo(this, "108", import_.coverFields(), true);
        // With a single field there is nothing to choose, so the box is locked. runImport repeats
        // this rule, and the one for labels_, when it enables the controls again.
        coverFields_->setEnabled(coverFields_->count() > 1);
        labels_ = combo(this, "107", import_.labelFields(), true);
        labels_->setEnabled(labels_->count() > 1);
        // Positions in the import start at 1 and those in the box at 0: position 3 selects index
        // 2, and 0 gives -1, no selection.
        labels_->setCurrentIndex(import_.labelPosition() - 1);
        layers_ = combo(this, "110", import_.layerNames(), true);
        layers_->setCurrentIndex(0);
        // Done before the signals are connected, so choosing the initial scale does not run
        // scaleChanged; the constructor calls it once at its end. A position of 0 leaves the first
        // scale selected.
        if (const int at = import_.scalePosition(); at > 0) scales_->setCurrentIndex(at - 1);
        connect(scales_, &QComboBox::currentIndexChanged, this, [this](int) { scaleChanged(); });
        // A field other than the first fixes the scale: it moves to "04" if the list has it, and
        // the box is locked in either case. Moving the scale runs scaleChanged through its own
        // signal, so the cover table follows. Going back to the first field unlocks the box but
        // keeps the scale that was set.
        connect(coverFields_, &QComboBox::currentIndexChanged, this, [this](int at) {
            if (at > 0) {
                if (const int p = import_.scalePositionOf("04"); p > 0) scales_->setCurrentIndex(p - 1);
                scales_->setEnabled(false);
            } else {
                scales_->setEnabled(true);
            }
        });

        auto *grid = new QGridLayout;
        const auto row = [&](int r, const char *caption, QWidget *w) {
            grid->addWidget(new QLabel(caption, this), r, 0);
            grid->addWidget(w, r, 1);
        };
        row(0, "Translate values using cover scale...", scales_);
        row(1, "Store cover values in field...", coverFields_);
        row(2, "Store releve identifiers in field...", labels_);
        row(3, "Assign all species with layer code '0' to..", layers_);

        auto *pickBtn = core::ui::namedButton(this, "102", "&Species list");
        auto *exportBtn = core::ui::namedButton(this, "103", "&Export");
        exportBtn->setToolTip("Write list to file");
        auto *mergeBtn = core::ui::namedButton(this, "109", "&Merge");
        mergeBtn->setToolTip("Merge with other shadow list");
        auto *importBtn = core::ui::namedButton(this, "1001", "&Import");
        auto *cancelBtn = core::ui::namedButton(this, "1002", "&Cancel");
        auto *helpBtn = core::ui::namedButton(this, "998", "&Help");
        connect(pickBtn, &QPushButton::clicked, this, [this] { pick(species_->currentRow()); });
        connect(exportBtn, &QPushButton::clicked, this, [] { EXPORT_LIST(); });
        connect(mergeBtn, &QPushButton::clicked, this, [] { MERGESHADOW(); });
        connect(importBtn, &QPushButton::clicked, this, [this] { runImport(); });
        connect(cancelBtn, &QPushButton::clicked, this, [this] { cancel(); });
        connect(helpBtn, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(43); });

        meter_ = new QProgressBar(this);
        meter_->setObjectName("104");
        meter_->setValue(0);
        say_ = new QLabel(this);
        say_->setObjectName("1102");

        auto *left = new QVBoxLayout;
        left->addWidget(species_, 1);
        auto *tools = new QHBoxLayout;
        tools->addWidget(pickBtn);
        tools->addWidget(exportBtn);
        tools->addWidget(mergeBtn);
        tools->addStretch();
        left->addLayout(tools);
        auto *right = new QVBoxLayout;
        right->addWidget(cover_, 1);
        right->addLayout(grid);
        auto *top = new QHBoxLayout;
        top->addLayout(left, 3);
        top->addLayout(right, 2);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(meter_, 1);
        buttons->addWidget(importBtn);
        buttons->addWidget(cancelBtn);
        buttons->addWidget(helpBtn);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(top, 1);
        layout->addWidget(say_);
        layout->addLayout(buttons);
        resize(860, 480);

        showSpecies();
        // The codes follow the scale the file's values chose.
        scaleChanged();
        species_->setFocus();
    }

    // Escape and requests to close the window arrive here and are ignored while closing_ is false.
    // cancel() calls QDialog::reject directly, past this check.
    void reject() override
    {
        // Only the buttons close the wizard.
        if (closing_) QDialog::reject();
    }

  private:
    void showSpecies()
    {
        const std::vector<CornellSpeciesRow> rows = import_.speciesRows();
        species_->setRowCount(int(rows.size()));
        for (int r = 0; r < int(rows.size()); ++r)
            showSpecies(r, rows[size_t(r)]);
        // A current row lets the "Species list" button work at once. With no rows currentRow()
        // stays -1, which pick() ignores.
        if (!rows.empty()) species_->setCurrentCell(0, 0);
    }

    // Fills one row, for the first display and again after pick() changed it. setItem takes
    // ownership of the new item and deletes the one it replaces.
    void showSpecies(int r, const CornellSpeciesRow &row)
    {
        const QString cells[] = {oem(row.code), oem(row.name), QString::number(row.number),
                                 QString::number(row.layer)};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c >= 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            species_->setItem(r, c, item);
        }
    }

    // Lets the user change the species of row r, which is also its index in the import's list. The
    // rows are fetched again because the change is made in import_, and the size is checked again
    // in case the list became shorter. Just row r is redrawn.
    void pick(int r)
    {
        if (r < 0) return;
        if (!CHANGE_SPECIES(import_, size_t(r))) return;
        const std::vector<CornellSpeciesRow> rows = import_.speciesRows();
        if (size_t(r) < rows.size()) showSpecies(r, rows[size_t(r)]);
    }

    // SetCover must run before showCover, which displays the codes held in aCover afterwards. The
    // scale is passed as a position from 1, so the first entry passes 1 and no selection passes 0.
    void scaleChanged()
    {
        import_.SetCover(scales_->currentIndex() + 1);
        showCover();
    }

    void showCover()
    {
        // Each setItem below can emit itemChanged. Without the flag coverEdited would take the
        // fill for typing and send the codes back to the import.
        filling_ = true;
        cover_->setRowCount(int(import_.aCover.size()));
        // An empty picture means the codes of this scale are not edited by hand; the code column
        // is then read-only, as the value column is in both cases.
        const bool editable = !import_.coverPicture().empty();
        for (int r = 0; r < int(import_.aCover.size()); ++r) {
            const CornellCover &c = import_.aCover[size_t(r)];
            // Str right-aligns the number in 10 places with 2 decimals and AllTrim drops the
            // padding: 12.5 becomes "12.50".
            auto *value = new QTableWidgetItem(ansi(xbase::AllTrim(xbase::Str(c.value, 10, 2))));
            value->setFlags(value->flags() & ~Qt::ItemIsEditable);
            value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            cover_->setItem(r, 0, value);
            auto *code = new QTableWidgetItem(ansi(c.code));
            if (!editable) code->setFlags(code->flags() & ~Qt::ItemIsEditable);
            cover_->setItem(r, 1, code);
        }
        filling_ = false;
    }

    void coverEdited(QTableWidgetItem *item)
    {
        // Column 0 holds the value from the file, so just changes in column 1 are taken as input.
        if (filling_ || item->column() != 1) return;
        const size_t r = size_t(item->row());
        // Text that has no ANSI form is handed on as "?", so setCoverCode decides about it like
        // about other input.
        const std::string typed = core::ui::toAnsi(item->text()).value_or(std::string("?"));
        if (!import_.setCoverCode(r, typed)) core::prompt().alert("Wrong cover code");
        filling_ = true;
        // Accepted or not, the cell is written again from aCover, so it shows the code the import
        // holds rather than the typed text. The flag keeps this setText from calling coverEdited
        // again.
        if (r < import_.aCover.size()) item->setText(ansi(import_.aCover[r].code));
        filling_ = false;
    }

    // Runs the import with the controls disabled, because BarProgress handles events meanwhile and
    // a second click on "Import" would start it again from within itself. The bar and the label
    // are left enabled.
    void runImport()
    {
        const auto controls = findChildren<QWidget *>();
        for (QWidget *w : controls)
            if (w != meter_ && w != say_) w->setEnabled(false);
        BarProgress progress(*meter_, *say_);
        say_->setText("Importing data...");
        // The label and cover fields go in as positions from 1, but the layer as the box's own
        // index from 0.
        const bool done = import_.Import(labels_->currentIndex() + 1, coverFields_->currentIndex() + 1,
                                         layers_->currentIndex(), &progress);
        if (!done) {
            for (QWidget *w : controls)
                w->setEnabled(true);
            // The loop enabled everything, so the three locks have to be set again: the scale is
            // free just while the first cover field is chosen, and a box with one entry stays
            // locked.
            scales_->setEnabled(coverFields_->currentIndex() <= 0);
            labels_->setEnabled(labels_->count() > 1);
            coverFields_->setEnabled(coverFields_->count() > 1);
            cover_->setFocus();
            return;
        }
        // Import can succeed without setting lImported; the browse is refreshed just when it is
        // set, and the hook may be empty.
        if (import_.lImported) {
            const ImportHooks &hooks = importHooks();
            if (hooks.refreshBrowse) hooks.refreshBrowse();
        }
        closing_ = true;
        accept();
    }

    // Leaves the wizard without importing. Answering no sets lImported, so the work is not kept
    // for later; answering yes leaves the flag as it was.
    void cancel()
    {
        if (!core::prompt().yesNo("Would you like to finish this import another time")) import_.lImported = true;
        closing_ = true;
        QDialog::reject();
    }

    // Borrowed from the caller, who must keep it alive as long as the wizard.
    CORNELL &import_;
    QTableWidget *species_ = nullptr;
    QTableWidget *cover_ = nullptr;
    QComboBox *scales_ = nullptr;
    QComboBox *coverFields_ = nullptr;
    QComboBox *labels_ = nullptr;
    QComboBox *layers_ = nullptr;
    QProgressBar *meter_ = nullptr;
    QLabel *say_ = nullptr;
    bool closing_ = false;
    // True while code, not the user, writes to cover_.
    bool filling_ = false;
};

// The caller owns the wizard unless `parent` is given, which then deletes it.
CornellWizard *makeCornellWizard(QWidget *parent, CORNELL &import)
{
    return new CornellWizard(parent, import);
}

namespace
{

class QtCornellWindows : public CornellWindows
{
  public:
    explicit QtCornellWindows(QWidget *parent) : parent_(parent) {}
    void wizard(CORNELL &import) override
    {
        CornellWizard dlg(parent_, import);
        // Runs modally. The result of exec() is dropped: the outcome is left in `import`, for
        // instance in lImported.
        dlg.exec();
    }
    std::optional<std::pair<int, int>> pickSpecies(std::optional<int> nr, std::optional<int> layer) override
    {
        species::SPECIES picker;
        const auto picked = picker.Pick(std::nullopt, nr, layer);
        // A cancelled pick and a species number of 0 or less both count as no choice, so a
        // returned pair has a positive number first.
        if (!picked || picked->nSpecies <= 0) return std::nullopt;
        return std::pair<int, int>{picked->nSpecies, picked->nLayer};
    }

  private:
    QWidget *parent_;
};

// Owns the windows object. installCornellWindows gets the bare pointer, so this must hold the
// object until removeCornellImporter has withdrawn it.
std::unique_ptr<QtCornellWindows> installed;

} // namespace

void registerCornellImporter(QWidget *parent)
{
    installed = std::make_unique<QtCornellWindows>(parent);
    installCornellWindows(installed.get());
    registerImporter(kCornellImport, [] { IMP_CORNELL(); });
}

void removeCornellImporter()
{
    // Undone in reverse: first the import can no longer be started, then the pointer is withdrawn,
    // and last the object is destroyed. Resetting first would leave a dangling pointer installed.
    registerImporter(kCornellImport, {});
    installCornellWindows(nullptr);
    installed.reset();
}

} // namespace importing::ui
