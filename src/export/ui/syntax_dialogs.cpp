// The SYNTAX and TAXAL export dialogs.
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/global.h"
#include "core/globals.h"
#include "core/ui/ansi_text.h"
#include "export/driver/export.h"
#include "export/driver/walk.h"
#include "export/syntax.h"
#include "export/ui/export_dialog.h"
#include "export/ui/table_program_dialogs.h"
#include "xbase/runtime.h"

namespace exporting::ui
{

namespace
{

using core::ui::fromAnsi;

// The cover-value choice; "Ordinal (0-9)" opens the class bounds.
QButtonGroup *coverValues(ExportDialog &dlg, std::initializer_list<std::pair<const char *, const char *>> ids)
{
    // Both callers list "Ordinal (0-9)" second, which is the id 2 tested below; a changed order
    // would open the bounds for another choice.
    auto *group = radios(&dlg, dlg.body(), "Cover values", ids, 1);
    // `idClicked` comes from a user's click and not from checking a button in code, so building
    // the dialog does not open the class bounds. A click on the already chosen button opens them
    // again.
    QObject::connect(group, &QButtonGroup::idClicked, &dlg, [](int id) {
        if (id == 2)
            if (core::GLOBAL *g = core::OGLOBAL()) g->Perc2Ord();
    });
    return group;
}

// Text that cannot be converted to ANSI counts as empty, and trailing blanks are dropped.
std::string ansi(const QLineEdit *edit)
{
    return xbase::RTrim(core::ui::toAnsi(edit->text()).value_or(std::string()));
}

} // namespace

// Builds the dialog from the default names in `info`, and writes the fields back into the same
// `info` when the user runs the export. `info` and `ran` are locals captured by reference, valid
// because `exec` blocks until the dialog closes.
bool Syntax(EXPORT &owner)
{
    SyntaxInfo info;
    ExportDialog dlg(owner, "Dialog_Export_Syntax", "Export to SYNTAX-5 input files", 34);
    dlg.setMinimumWidth(kTableDialogWidth);
    QVBoxLayout *b = dlg.body();
    auto *format = radios(&dlg, b, "Format", {{"110", "SYNTAX 5"}, {"111", "SYN-TAX 2000"}}, 1);
    // The order is matrix, species, relevés, info. The format switch and the run handler both
    // address the edits by these positions.
    std::array<QLineEdit *, 4> files{};
    files[0] = dlg.addFileEdit(info.e2Matrix, "Export file 1");
    const std::array<std::string, 3> others = {info.e3Species, info.e4Releves, info.e5Info};
    // The first edit came from `addFileEdit`, so the rest are shifted by one: i = 0 gives the
    // caption "Export file 2", the object name "103" and `files[1]`.
    for (size_t i = 0; i < others.size(); ++i) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel("Export file " + QString::number(i + 2), &dlg));
        files[i + 1] = new QLineEdit(fromAnsi(others[i]), &dlg);
        files[i + 1]->setObjectName(QString::number(103 + i));
        row->addWidget(files[i + 1], 1);
        b->addLayout(row);
    }
    auto *values = coverValues(
        dlg, {{"107", "Percentages (0-100)"}, {"108", "Ordinal (0-9)"}, {"109", "Absence/Presence"}});
    // A click on a format puts its standard names into the first three edits and replaces whatever
    // was typed there. The array of pointers is captured by value; the edits themselves belong to
    // the dialog.
    QObject::connect(format, &QButtonGroup::idClicked, &dlg, [files](int id) {
        const bool five = id == 1;
        const std::array<const char *, 3> names =
            five ? std::array<const char *, 3>{"matrix.syn", "species.syn", "releves.syn"}
                 : std::array<const char *, 3>{"matrix.dat", "columns.lab", "rows.lab"};
        for (size_t i = 0; i < names.size(); ++i)
            files[i]->setText(names[i]);
        // The fourth file can be edited for the first format only. Its text stays in the disabled
        // edit and is still passed on in `e5Info`.
        files[3]->setEnabled(five);
    });
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        info.e1Folder = d.folder();
        info.e2Matrix = ansi(files[0]);
        info.e3Species = ansi(files[1]);
        info.e4Releves = ansi(files[2]);
        info.e5Info = ansi(files[3]);
        info.e6Values = values->checkedId();
        info.e7Format = format->checkedId();
        ExportRun run(d, d.lCancel);
        // Holds the outcome of the latest run, which becomes the result of the function.
        ran = EXP_SYNTAX(run, info);
    };
    dlg.exec();
    return ran;
}

// Works like `Syntax` with a single file, whose name is read through the dialog's `fileName`. The
// title has no default in the edit, so it goes out empty unless the user types one.
bool Taxal(EXPORT &owner)
{
    TaxalInfo info;
    ExportDialog dlg(owner, "Dialog_Export_Taxal", "Export to TAXAL input file", 39);
    dlg.setMinimumWidth(kTableDialogWidth);
    dlg.addFileEdit(info.e2File);
    QVBoxLayout *b = dlg.body();
    auto *title = new QLineEdit(&dlg);
    title->setObjectName("110");
    // Limits the typed title to 60 characters; `ansi` later drops its trailing blanks.
    title->setMaxLength(60);
    b->addWidget(new QLabel("Title", &dlg));
    b->addWidget(title);
    auto *values = coverValues(
        dlg, {{"104", "Percentages (0-100)"}, {"105", "Ordinal (0-9)"}, {"106", "Absence/Presence"}});
    auto *labels =
        radios(&dlg, b, "Label species using", {{"108", "Species codes"}, {"109", "Full species names"}}, 1);
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        info.e1Folder = d.folder();
        info.e2File = d.fileName();
        info.e3Values = values->checkedId();
        // 1 stands for species codes and 2 for full names, following the order of the pairs above.
        info.e4Labels = labels->checkedId();
        info.e5Title = ansi(title);
        ExportRun run(d, d.lCancel);
        ran = EXP_TAXAL(run, info);
    };
    dlg.exec();
    return ran;
}

} // namespace exporting::ui
