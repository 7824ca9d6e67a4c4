// The dialogs of the GIS exports: shapefile, Google Earth and mapping file.
#include "export/ui/gis_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/dictionary.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "export/driver/walk.h"
#include "export/google_earth.h"
#include "export/map_file.h"
#include "export/shapefile.h"
#include "export/ui/export_dialog.h"
#include "species/flora.h"
#include "xbase/runtime.h"

namespace exporting::ui
{

using core::ui::fromAnsi;

namespace
{

// Builds the three map export dialogs on the shared ExportDialog and ties them to their mode
// numbers. Each function fills a local info structure from its controls inside the run callback,
// starts its writer and returns the writer's result, which stays false when the dialog closes
// without a run. The callbacks refer to locals of the function, which works because exec() blocks
// until the dialog has closed.
std::string label(const core::DictRow &e)
{
    return xbase::RTrim(e.size() > core::kDicDesc ? e[core::kDicDesc].str() : "");
}

// The cast gives null both when there is no list and when the list is not a FLORA, and either case
// counts as nothing chosen.
bool speciesChosen()
{
    const auto *flora = dynamic_cast<species::FLORA *>(core::OFLORA());
    return flora && !flora->aSelectedSpecies.empty();
}

} // namespace

bool Shapefile(EXPORT &owner)
{
    // The coordinates come from the database's own fields beyond the basic set.
    std::vector<std::string> xyLabels;
    // Indexes 0 to 35 are the basic fields. With 39 fields, indexes 36, 37 and 38 are offered;
    // with 36 or fewer the dialog never opens.
    for (size_t i = 36; i < owner.aComHabFlds.size(); ++i)
        xyLabels.push_back(label(owner.aComHabFlds[i]));
    if (xyLabels.empty()) {
        core::prompt().alert("Sorry, there are no fields available to define XY-coordinates");
        return false;
    }
    ShapefileInfo info;
    owner.ComHabFlds();
    ExportDialog dlg(owner, "Dialog_Export_Shapefile_int", "Export to Shape file", 137);
    dlg.addFileEdit(info.e2File);
    QVBoxLayout *b = dlg.body();
    const auto combo = [&](const char *id, const char *caption) {
        b->addWidget(new QLabel(caption, &dlg));
        auto *c = new QComboBox(&dlg);
        c->setObjectName(id);
        for (const auto &l : xyLabels)
            c->addItem(fromAnsi(l));
        b->addWidget(c);
        return c;
    };
    QComboBox *x = combo("103", "X-coordinate (Longitude)");
    QComboBox *y = combo("104", "Y-coordinate (Latitude)");
    auto *group = new QGroupBox("Attribute data", &dlg);
    auto *groupLayout = new QVBoxLayout(group);
    b->addWidget(group);
    std::vector<std::string> labels;
    // Labels follow the order of aComHabFlds, so the item numbers from chosenItems() point into
    // that same vector, counted from 1. Skipping or sorting entries here would export the wrong
    // fields.
    for (const auto &e : owner.aComHabFlds)
        labels.push_back(label(e));
    dlg.addItemList(labels, "Shapefile", {}, "111");
    // The list, its caption and its two buttons move into the group, under this dialog's ids.
    for (auto [from, to] : {std::pair{"107", "113"}, std::pair{"108", "115"}})
        if (auto *button = dlg.findChild<QPushButton *>(from)) button->setObjectName(to);
    for (QLabel *l : dlg.findChildren<QLabel *>())
        if (l->text() == "Select items") groupLayout->addWidget(l);
    // Adding a widget to the group's layout takes it out of the dialog body and makes it a child
    // of the group. ExportDialog keeps its own pointers to the list and buttons, so their
    // enabling, loading and saving work on after the move and the new names.
    groupLayout->addWidget(dlg.findChild<QListWidget *>("111"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(dlg.findChild<QPushButton *>("113"));
    buttons->addWidget(dlg.findChild<QPushButton *>("115"));
    groupLayout->addLayout(buttons);
    auto *species = new QCheckBox("Export selected species names ", &dlg);
    species->setObjectName("117");
    species->setEnabled(speciesChosen() && !info.e5Aggregate);
    b->addWidget(species);
    // Copies the default gate before replacing it, so the new one can end with the file checks.
    // Calling dlg.gate from inside the replacement would call itself without end.
    const auto fileGate = dlg.gate;
    dlg.gate = [x, y, fileGate] {
        // Both boxes are filled from the same labels, so equal indexes mean the same field. Both
        // start at index 0, so the user has to change at least one, and with a single coordinate
        // field the export cannot start.
        if (x->currentIndex() == y->currentIndex()) {
            core::prompt().alert("You may not select the same field for X and y-coordinate");
            return false;
        }
        return fileGate();
    };
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        info.e1Folder = d.folder();
        info.e2File = d.fileName();
        info.e6Species = species->isEnabled() && species->isChecked();
        // The box index serves directly as index into xyLabels. It cannot be -1, because an empty
        // list returned early above.
        info.e8XLabel = xyLabels[size_t(x->currentIndex())];
        info.e9YLabel = xyLabels[size_t(y->currentIndex())];
        ExportRun run(d, d.lCancel);
        ran = EXP_SHAPEFILE(run, info, owner.aComHabFlds, d.chosenItems());
    };
    dlg.setMinimumWidth(420);
    dlg.exec();
    return ran;
}

bool GoogleEarth(EXPORT &owner)
{
    GoogleEarthInfo info;
    ExportDialog dlg(owner, "Dialog_Export_GoogleEarth", "Export to Shapefile", 137);
    dlg.addFileEdit(info.e2File);
    const auto check = [&](const char *id, const char *caption) {
        auto *c = new QCheckBox(caption, &dlg);
        c->setObjectName(id);
        c->setChecked(true);
        dlg.body()->addWidget(c);
        return c;
    };
    QCheckBox *compress = check("103", "Create compressed KMZ file ");
    QCheckBox *show = check("104", "Immediately show distribution in Google Earth");
    // Records the writer's result, because exec() reports acceptance after a failed or cancelled
    // run too.
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        info.e1Folder = d.folder();
        info.e2File = d.fileName();
        info.e3Compress = compress->isChecked();
        info.e4Show = show->isChecked();
        ExportRun run(d, d.lCancel);
        ran = EXP_GOOGLEEARTH(run, info);
    };
    dlg.setMinimumWidth(420);
    dlg.exec();
    return ran;
}

bool Map(EXPORT &owner)
{
    MapInfo info;
    ExportDialog dlg(owner, "Dialog_Export_Map", "Export to mapping file", 93);
    QLineEdit *file = dlg.addFileEdit(info.e2File);
    auto *group = new QGroupBox("Select a format", &dlg);
    auto *groupLayout = new QVBoxLayout(group);
    auto *layouts = new QButtonGroup(&dlg);
    const char *captions[] = {"Great-Brittain (GINMAP-format)", "South-Africa", "Greece", "DMAP-format",
                              "QuickMap data file (Spain only)"};
    // Object names run from 104 to 108 and button ids from 1 to 5: i = 3 gives name "107" and id
    // 4, the DMAP format. The id is what goes into e3Layout, so the captions must keep their
    // order.
    for (int i = 0; i < 5; ++i) {
        auto *r = new QRadioButton(captions[i], group);
        r->setObjectName(QString::number(104 + i));
        layouts->addButton(r, i + 1);
        groupLayout->addWidget(r);
    }
    // button() returns null for an unknown id, so the preset layout has to lie between 1 and 5.
    layouts->button(info.e3Layout)->setChecked(true);
    dlg.body()->addWidget(group);
    // idClicked comes only from a user's click, so the preset above leaves the file name alone.
    // Each click replaces a name the user typed, and since setText emits no editingFinished, the
    // overwrite question waits for the run button.
    QObject::connect(layouts, &QButtonGroup::idClicked, &dlg,
                     [file](int id) { file->setText(id == 5 ? "pwexport.dbf" : "pwexport.map"); });
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        info.e1Folder = d.folder();
        info.e2File = d.fileName();
        info.e3Layout = layouts->checkedId();
        ExportRun run(d, d.lCancel);
        ran = EXP_MAP(run, info);
    };
    dlg.setMinimumWidth(420);
    dlg.exec();
    return ran;
}

// The numbers must match the modes the driver looks up: 16 opens Map, 31 Shapefile and 33
// GoogleEarth.
void registerGisDialogs()
{
    registerModeDialog(16, [](EXPORT &e) { return Map(e); });
    registerModeDialog(31, [](EXPORT &e) { return Shapefile(e); });
    registerModeDialog(33, [](EXPORT &e) { return GoogleEarth(e); });
}

} // namespace exporting::ui
