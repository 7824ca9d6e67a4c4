// The JUICE export dialog: a common file name, the layer options, and the header fields to
// include, with the saved choice of [Preferences] "Header data".
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/dictionary.h"
#include "core/globals.h"
#include "core/ui/ansi_text.h"
#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "export/driver/walk.h"
#include "export/juice.h"
#include "export/ui/cornell_dialogs.h"
#include "export/ui/export_dialog.h"
#include "species/flora.h"
#include "xbase/runtime.h"

namespace exporting::ui
{

bool Juice(EXPORT &owner)
{
    owner.ComHabFlds();
    ExportDialog dlg(owner, "Dialog_Export_Juice", "Export to JUICE input files", 122);
    QVBoxLayout *b = dlg.body();
    b->addWidget(new QLabel("Name for all export files (.cc!, .exp, .str)", &dlg));
    auto *name = new QLineEdit("pwexport", &dlg);
    name->setObjectName("104");
    b->addWidget(name);
    auto *layers = new QPushButton("Combine/Exclude layers >>", &dlg);
    layers->setObjectName("105");
    const auto *flora = dynamic_cast<species::FLORA *>(core::OFLORA());
    layers->setEnabled(!flora || flora->lIsLayer());
    QObject::connect(layers, &QPushButton::clicked, &dlg, [&] { Combine(owner.aCombine, &dlg); });
    auto *header = new QCheckBox("Include header data", &dlg);
    header->setObjectName("102");
    header->setChecked(true);
    b->addWidget(layers);
    b->addWidget(header);
    std::vector<std::string> labels;
    for (const auto &e : owner.aComHabFlds)
        labels.push_back(xbase::RTrim(e.size() > core::kDicDesc ? e[core::kDicDesc].str() : ""));
    QPushButton *run = dlg.findChild<QPushButton *>("1001");
    const auto update = [&dlg, header, run] {
        if (run) run->setEnabled(!dlg.chosenItems().empty() || !header->isChecked());
    };
    dlg.addItemList(labels, "Header data", update);
    QObject::connect(header, &QCheckBox::toggled, &dlg, [&dlg, update](bool on) {
        dlg.enableItemList(on);
        update();
    });
    update();
    // Existing files are replaced without a question; the name must not be empty.
    dlg.gate = [&] {
        if (name->text().trimmed().isEmpty()) {
            core::prompt().alert("Empty file name");
            return false;
        }
        return true;
    };
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        JuiceInfo info;
        info.folder = d.folder();
        info.name = core::ui::toAnsi(name->text().trimmed()).value_or("pwexport");
        info.includeHeader = header->isChecked();
        info.layers = owner.aCombine;
        ExportRun exportRun(d, d.lCancel);
        ran = EXP_JUICE(exportRun, info, owner.aComHabFlds, dlg.chosenItems());
    };
    dlg.exec();
    return ran;
}

} // namespace exporting::ui
