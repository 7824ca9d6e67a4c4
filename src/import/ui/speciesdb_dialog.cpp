// "Import_SpeciesDB": the file's names, layer codes and cover values with what they become.
#include "import/ui/spectable_dialog.h"

#include <memory>

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "import/import.h"
#include "import/speciesdb.h"
#include "platform/codepage.h"
#include "species/species.h"
#include "xbase/runtime.h"

namespace importing::ui
{

namespace
{

// Shows a SpeciesDB in three read-only tables and lets the user correct it through pickers and
// input dialogs. SpeciesDbDialog keeps no copy of the data: an edit is passed to the SpeciesDB or
// its UPDFLD functions, and the table concerned is refilled when they report success. The chosen
// cover scale decides which cover codes are offered and is handed to the check and the final
// import. QtSpeciesDbWindows opens this dialog and the species picker for the import code, and the
// register and remove functions at the end control how long it is installed.
QString oem(const std::string &text)
{
    return platform::oemToUtf8(text);
}

// Starts with no rows, since the show functions set the count from the data. In-place editing is
// off so that a double-click leads to the dialog's own handlers.
QTableWidget *browse(QWidget *parent, const char *id, const QStringList &captions, const std::vector<int> &widths)
{
    auto *t = new QTableWidget(0, int(captions.size()), parent);
    t->setObjectName(id);
    t->setHorizontalHeaderLabels(captions);
    for (int c = 0; c < int(widths.size()); ++c)
        t->setColumnWidth(c, widths[size_t(c)]);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    return t;
}

// The row must already exist. setItem deletes the item it replaces, so a refill also drops old
// colours.
void fill(QTableWidget *t, int row, const QStringList &cells)
{
    for (int c = 0; c < int(cells.size()); ++c)
        t->setItem(row, c, new QTableWidgetItem(cells[c]));
}

// Works on the caller's SpeciesDB, which must outlive the dialog. Edits take effect there at once,
// and Cancel does not take them back.
class SpeciesDbDialog : public QDialog
{
  public:
    SpeciesDbDialog(QWidget *parent, SpeciesDB &db) : QDialog(parent), db_(db)
    {
        setObjectName("Import_SpeciesDB");
        setWindowTitle("Import species database table");
        species_ = browse(this, "101", {"Species no.", "Name source", "Name Plotwise"}, {80, 200, 150});
        layers_ = browse(this, "102", {"Source", "Plotwise"}, {60, 170});
        cover_ = browse(this, "103", {"Source", "Plotwise"}, {60, 170});
        scales_ = new QComboBox(this);
        scales_->setObjectName("104");
        for (const std::string &s : SpeciesDB::scaleChoices())
            scales_->addItem(oem(s));
        // Adding the first entry to an empty combo box selects it, so this clears the selection
        // again and makes the user choose a scale. It precedes the connect, so SelectScale is not
        // called while the window is being built.
        scales_->setCurrentIndex(-1);
        connect(scales_, &QComboBox::currentIndexChanged, this, [this] {
            // The scale goes to the SpeciesDB first, because showCover reads the cover rows from
            // it.
            db_.SelectScale(scale());
            showCover();
        });
        connect(species_, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { pick(r); });
        connect(species_, &QTableWidget::cellActivated, this, [this](int r, int) { pick(r); });
        // Qt counts columns from 0, while the edit functions receive them counted from 1: a
        // double-click on "Plotwise", column 1, arrives as 2.
        connect(layers_, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) { editLayer(r, c + 1); });
        connect(cover_, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) { editCover(r, c + 1); });

        auto *complete = core::ui::namedButton(this, "1001", "&Complete");
        auto *cancel = core::ui::namedButton(this, "2", "&Cancel");
        auto *help = core::ui::namedButton(this, "998", "&Help");
        connect(complete, &QPushButton::clicked, this, [this] {
            const std::string s = scale();
            // When the input is not accepted the dialog stays open with its contents, so the user
            // can correct it and press Complete again.
            if (!db_.InputOke(s)) return;
            core::MSGRUN("Importing species data...", {}, [&] { db_.Complete(s); });
            accept();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(help, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(126); });

        auto *right = new QVBoxLayout;
        right->addWidget(layers_, 1);
        auto *scaleRow = new QHBoxLayout;
        scaleRow->addWidget(new QLabel("Cover scales", this));
        scaleRow->addWidget(scales_, 1);
        right->addLayout(scaleRow);
        right->addWidget(cover_, 2);
        auto *top = new QHBoxLayout;
        top->addWidget(species_, 3);
        top->addLayout(right, 2);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(help);
        buttons->addStretch();
        buttons->addWidget(complete);
        buttons->addWidget(cancel);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(top, 1);
        layout->addLayout(buttons);
        resize(900, 480);
        showSpecies();
        showLayers();
        showCover();
    }

  private:
    // Takes the code in front of the first " - " of the chosen entry, so "AB - x - y" gives "AB".
    // With nothing selected, or no such separator, the result is empty, and callers pass that on
    // as the scale.
    std::string scale() const
    {
        const std::string choice = core::ui::toAnsi(scales_->currentText()).value_or(std::string());
        const size_t dash = choice.find(" - ");
        return dash == std::string::npos ? std::string() : choice.substr(0, dash);
    }
    void showSpecies()
    {
        species_->setRowCount(int(db_.species.size()));
        for (int r = 0; r < int(db_.species.size()); ++r) {
            const auto &s = db_.species[size_t(r)];
            fill(species_, r, {QString::number(s.number), oem(s.source), oem(s.pw)});
            // Rows without a positive species number are shown in blue across all three columns,
            // which makes unmatched names stand out.
            if (s.number <= 0)
                for (int c = 0; c < 3; ++c)
                    species_->item(r, c)->setForeground(Qt::blue);
        }
    }
    void showLayers()
    {
        layers_->setRowCount(int(db_.aLayer.size()));
        for (int r = 0; r < int(db_.aLayer.size()); ++r)
            fill(layers_, r, {oem(db_.aLayer[size_t(r)].source), oem(db_.aLayer[size_t(r)].target)});
    }
    void showCover()
    {
        cover_->setRowCount(int(db_.aCover.size()));
        for (int r = 0; r < int(db_.aCover.size()); ++r)
            fill(cover_, r, {oem(db_.aCover[size_t(r)].source), oem(db_.aCover[size_t(r)].target)});
    }
    // The table is redrawn only if PickSpecies reports a change. showSpecies rebuilds every row,
    // so colours follow the new numbers.
    void pick(int r)
    {
        if (r >= 0 && db_.PickSpecies(size_t(r))) showSpecies();
    }
    void editLayer(int r, int column)
    {
        // EDITFLDLAYER decides by column whether the cell may be edited; otherwise the
        // double-click has no effect.
        if (!EDITFLDLAYER(column)) return;
        QStringList names;
        for (const std::string &n : SpeciesDB::layerNames())
            names << oem(n);
        bool ok = false;
        const QString chosen = QInputDialog::getItem(this, "Layer", "Layer", names, 0, false, &ok);
        // ok is false after Cancel, and && then keeps UPDFLDLAYER from running. A choice that
        // cannot be converted to ANSI is passed as an empty string.
        if (ok && UPDFLDLAYER(db_, size_t(r), core::ui::toAnsi(chosen).value_or(std::string()))) showLayers();
    }
    void editCover(int r, int column)
    {
        if (!EDITFLDCOVER(column)) return;
        // A scale with codes limits the user to its list. Without codes the text is free and
        // starts from the current target, as there is nothing to choose from.
        const std::vector<std::string> codes = SpeciesDB::scaleCodes(scale());
        bool ok = false;
        QString typed;
        if (codes.empty()) {
            typed = QInputDialog::getText(this, "Cover code", "Cover code", QLineEdit::Normal,
                                          oem(db_.aCover[size_t(r)].target), &ok);
        } else {
            QStringList items;
            for (const std::string &c : codes)
                items << core::ui::fromAnsi(c);
            typed = QInputDialog::getItem(this, "Cover code", "Cover code", items, 0, false, &ok);
        }
        // The scale is passed along so that UPDFLDCOVER handles the code with the same scale that
        // produced the list.
        if (ok && UPDFLDCOVER(db_, size_t(r), core::ui::toAnsi(typed).value_or(std::string()), scale()))
            showCover();
    }

    SpeciesDB &db_;
    QTableWidget *species_, *layers_, *cover_;
    QComboBox *scales_;
};

class QtSpeciesDbWindows : public SpeciesDbWindows
{
  public:
    explicit QtSpeciesDbWindows(QWidget *parent) : parent_(parent) {}
    void dialog(SpeciesDB &db) override
    {
        SpeciesDbDialog dlg(parent_, db);
        dlg.exec();
    }
    std::optional<PickedSpecies> pickSpecies(long nr) override
    {
        species::SPECIES picker;
        // A positive number is given to the picker as its starting species; zero or less means
        // there is none.
        const auto picked = picker.Pick(std::nullopt, nr > 0 ? std::optional<int>(int(nr)) : std::nullopt);
        // Cancelling and a choice without a positive number look the same to the caller.
        if (!picked || picked->nSpecies <= 0) return std::nullopt;
        return PickedSpecies{picked->nSpecies, picked->nLayer, picked->cName};
    }

  private:
    QWidget *parent_;
};

// Owner of the object whose raw pointer is given to installSpeciesDbWindows.
std::unique_ptr<QtSpeciesDbWindows> installed;

} // namespace

void registerSpeciesDbImporter(QWidget *parent)
{
    installed = std::make_unique<QtSpeciesDbWindows>(parent);
    installSpeciesDbWindows(installed.get());
    registerImporter(kSpeciesDbImport, [] { IMP_SPECIESDB(); });
}

// The importer and the installed pointer are cleared before the object is destroyed, so neither
// can reach it afterwards.
void removeSpeciesDbImporter()
{
    registerImporter(kSpeciesDbImport, {});
    installSpeciesDbWindows(nullptr);
    installed.reset();
}

} // namespace importing::ui
