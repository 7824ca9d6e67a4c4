// "Renumber_Species_OneDbf" / "Renumber_Species_ManyDbf": a conversion file, or one species
// (number and layer) to replace by another, within a range of relevés when one database is open.
#include "database/ui/replace_species_dialog.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "database/ui/db_dialog_parts.h"
#include "species/species.h"
#include "xbase/runtime.h"

namespace database::ui
{

namespace
{

// A number edit, its ">>" picker button and the species' name below it.
struct SpeciesPick {
    QLineEdit *number, *layer;
    QPushButton *pick;
    QLabel *name;
};

// Builds one species block over two grid rows: the edits and the button go into `row`, the name
// label into `row + 1`, so the next block must start two rows further down. The handlers keep
// `form` by reference and `p` by value, so the form must outlive the dialog while the copied
// pointers stay good as long as the dialog owns the widgets.
SpeciesPick speciesRow(QDialog &dialog, QGridLayout &grid, int row, const QString &caption,
                       const ReplaceSpeciesForm &form, const char *numberId, const std::string &number,
                       const char *layerId, const std::string &layer, const char *pickId, const char *nameId)
{
    SpeciesPick p{numberedEdit(&dialog, numberId, number, "@ 99999"),
                  numberedEdit(&dialog, layerId, layer, "@ 9"), core::ui::namedButton(&dialog, pickId, ">>"),
                  new QLabel(&dialog)};
    p.pick->setToolTip("Select a species");
    p.name->setObjectName(nameId);
    p.name->setMinimumWidth(220);
    grid.addWidget(new QLabel(caption, &dialog), row, 0);
    grid.addWidget(p.number, row, 1);
    grid.addWidget(new QLabel("Layer", &dialog), row, 2);
    grid.addWidget(p.layer, row, 3);
    grid.addWidget(p.pick, row, 4);
    grid.addWidget(p.name, row + 1, 1, 1, 4);
    // Looks up the name for the number as typed, trimmed of blanks. Without a `form.name` function
    // the label is left as it is.
    const auto showName = [p, &form] {
        if (form.name)
            p.name->setText(core::ui::fromAnsi(form.name(p.number->text().trimmed().toStdString())));
    };
    // `editingFinished` comes on Enter or when the edit loses focus, so the lookup does not run at
    // each keystroke.
    QObject::connect(p.number, &QLineEdit::editingFinished, &dialog, showName);
    // A cancelled pick leaves number, layer and name untouched. The name is set here directly
    // because `setText` does not emit `editingFinished`; it does emit `textChanged`, which brings
    // the Replace button up to date.
    QObject::connect(p.pick, &QPushButton::clicked, &dialog, [p, &form] {
        if (!form.pick) return;
        const auto chosen = form.pick(p.number->text().trimmed().toStdString());
        if (!chosen) return;
        p.number->setText(QString::number(chosen->number));
        p.layer->setText(QString::number(chosen->layer));
        p.name->setText(core::ui::fromAnsi(chosen->name));
    });
    return p;
}

// The species list's picker, the typed number preset.
std::optional<ReplaceSpeciesForm::Picked> pickFromList(const std::string &preset)
{
    species::SPECIES picker;
    // The typed text becomes the preset of the list when it gives a number above zero: "12"
    // presets 12, while "0" presets nothing.
    const long nr = long(xbase::Val(preset).value);
    const auto chosen = picker.Pick("Select a species", nr > 0 ? std::optional<int>(int(nr)) : std::nullopt);
    if (!chosen) return std::nullopt;
    return ReplaceSpeciesForm::Picked{chosen->nSpecies, chosen->nLayer, chosen->cName};
}

} // namespace

// Runs the dialog modally and returns true when a replacement was accepted. Apart from the default
// picker set on entry, `form` is changed only after `accept` has agreed; Cancel leaves the
// caller's values alone.
bool QtReplaceSpeciesWindow::show(ReplaceSpeciesForm &form,
                                  const std::function<bool(const ReplaceSpeciesForm &)> &accept)
{
    // Set before the rows are built and kept in the caller's form. A picker that the caller
    // supplied takes precedence over the species list.
    if (!form.pick) form.pick = pickFromList;
    QDialog dialog(parent_);
    dialog.setObjectName(form.oneDb ? "Renumber_Species_OneDbf" : "Renumber_Species_ManyDbf");
    dialog.setWindowTitle(core::ui::fromAnsi(form.caption));
    auto *grid = new QGridLayout(&dialog);
    // The dialog keeps the size of its rows: the name lines must not open empty bands.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    QLineEdit *file = numberedEdit(&dialog, "15", form.file, "");
    // The path can't be typed; it comes from the caller or from the browse button, whose handler
    // runs `form.proper` on it first.
    file->setReadOnly(true);
    auto *browse = core::ui::namedButton(&dialog, "110", "...");
    browse->setProperty("bitmap", "_tree");
    browse->setToolTip("Select a file");
    file->setMinimumWidth(300);
    grid->addWidget(new QLabel("Conversion file", &dialog), 0, 0);
    grid->addWidget(file, 0, 1, 1, 3);
    grid->addWidget(browse, 0, 4);
    // The next free grid row. With one database open the relevé range takes row 1, so the species
    // blocks start at rows 2 and 4 and the buttons sit in row 6; otherwise these are 1, 3 and 5.
    int row = 1;
    // Both stay null when several databases are handled, and the Replace handler tests them before
    // reading.
    QLineEdit *min = nullptr, *max = nullptr;
    if (form.oneDb) {
        min = numberedEdit(&dialog, "101", form.min, "999999");
        max = numberedEdit(&dialog, "102", form.max, "999999");
        grid->addWidget(new QLabel("Releves   Min.", &dialog), row, 0);
        grid->addWidget(min, row, 1);
        grid->addWidget(new QLabel("Max.", &dialog), row, 2);
        grid->addWidget(max, row, 3);
        ++row;
    }
    const SpeciesPick from = speciesRow(dialog, *grid, row, "Old species", form, "105", form.oldNr, "12",
                                        form.oldLayer, "107", "1010");
    const SpeciesPick to = speciesRow(dialog, *grid, row + 2, "New species", form, "106", form.newNr, "13",
                                      form.newLayer, "108", "1011");
    auto *replace = core::ui::namedButton(&dialog, "10", "&Replace");
    auto *cancel = core::ui::namedButton(&dialog, "11", "&Cancel");
    auto *help = core::ui::namedButton(&dialog, "998", "&Help");
    replace->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {replace, cancel, help})
        buttons->addWidget(b);
    grid->addLayout(buttons, row + 4, 0, 1, 5);

    const auto text = [](const QLineEdit *edit) { return edit->text().trimmed().toStdString(); };
    // Replace needs a conversion file or a real difference between old and new. Species 120 layer
    // 1 to 120 layer 1 keeps it off; 120 layer 1 to 120 layer 2 turns it on. The comparison is on
    // text, so "012" and "12" count as different.
    const auto updateReplace = [&] {
        replace->setEnabled(!text(file).empty() || text(from.number) != text(to.number) ||
                            text(from.layer) != text(to.layer));
    };
    for (QLineEdit *edit : {from.number, to.number, from.layer, to.layer})
        QObject::connect(edit, &QLineEdit::textChanged, &dialog, updateReplace);
    // The signals report later changes only, so the state for the preset values has to be worked
    // out once here.
    updateReplace();
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
        const std::string chosen =
            core::prompt().openFile("Select a conversion file", "All files (*.dbf) |*.dbf|", "");
        // A cancelled file choice, a missing check or a file that fails the check leaves the
        // dialog as it was.
        if (chosen.empty() || !form.proper || !form.proper(chosen)) return;
        file->setText(core::ui::fromAnsi(chosen));
        // A conversion file says everything: the other controls go out of use.
        for (QWidget *w : dialog.findChildren<QWidget *>())
            if (w != browse && w != replace && w != cancel && w != help && !w->inherits("QLabel"))
                w->setEnabled(false);
        // The file edit is not connected to `updateReplace`, so the button must be refreshed by
        // hand after the path is set.
        updateReplace();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { core::ui::MYHELPTOPIC(22); });
    // Fills a copy, so that a refusal by `accept` keeps the dialog open with `form` unchanged.
    // Disabled edits still hold their text, so the species and range values are passed on next to
    // a conversion file too.
    QObject::connect(replace, &QPushButton::clicked, &dialog, [&] {
        ReplaceSpeciesForm chosen = form;
        chosen.file = text(file);
        if (min) chosen.min = text(min);
        if (max) chosen.max = text(max);
        chosen.oldNr = text(from.number);
        chosen.newNr = text(to.number);
        chosen.oldLayer = text(from.layer);
        chosen.newLayer = text(to.layer);
        if (!accept(chosen)) return;
        form = chosen;
        dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
}

void installReplaceSpeciesDialog(QWidget *parent)
{
    // Static, because the installed pointer must stay valid after this function returns. A second
    // call changes the parent of the same object.
    static QtReplaceSpeciesWindow window;
    window = QtReplaceSpeciesWindow(parent);
    installReplaceSpeciesWindow(&window);
}

} // namespace database::ui
