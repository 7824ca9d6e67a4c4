// The JUICE export dialog: a common file name, the layer options, and the header fields to
// include, with the saved choice of [Preferences] "Header data".
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/access.h"
#include "core/dictionary.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/ui/ansi_text.h"
#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "export/driver/walk.h"
#include "export/juice.h"
#include "export/ui/cornell_dialogs.h"
#include "export/ui/export_dialog.h"
#include "platform/profile_file.h"
#include "species/flora.h"
#include "xbase/runtime.h"

namespace exporting::ui
{

namespace
{

constexpr const char *kChoiceSection = "Preferences";
constexpr const char *kChoiceKey = "Header data";

std::string iniFile()
{
    const core::ACCESS *access = core::OACCESS();
    return access ? access->cIniFile : std::string();
}

// The saved item numbers; numbers beyond the list are left out.
std::vector<int> savedChoice(size_t items)
{
    std::vector<int> out;
    const std::string file = iniFile();
    if (file.empty()) return out;
    for (const auto &part : core::CDADELIMIT(platform::getProfileString(file, kChoiceSection, kChoiceKey), ",")) {
        const int n = int(xbase::Val(part).value);
        if (n >= 1 && size_t(n) <= items) out.push_back(n);
    }
    return out;
}

} // namespace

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
    b->addWidget(new QLabel("Select items", &dlg));
    auto *items = new QListWidget(&dlg);
    items->setObjectName("103");
    items->setSelectionMode(QAbstractItemView::MultiSelection);
    for (const auto &e : owner.aComHabFlds)
        items->addItem(core::ui::fromAnsi(xbase::RTrim(e.size() > core::kDicDesc ? e[core::kDicDesc].str() : "")));
    b->addWidget(items);
    auto *row = new QHBoxLayout;
    auto *load = new QPushButton("&Load", &dlg);
    load->setObjectName("107");
    load->setToolTip("Load preferences");
    auto *save = new QPushButton("&Save", &dlg);
    save->setObjectName("108");
    save->setToolTip("Save preferences");
    row->addWidget(load);
    row->addWidget(save);
    b->addLayout(row);
    QPushButton *run = dlg.findChild<QPushButton *>("1001");
    const auto chosen = [items] {
        std::vector<int> out;
        for (int i = 0; i < items->count(); ++i)
            if (items->item(i)->isSelected()) out.push_back(i + 1);
        return out;
    };
    const auto update = [=] {
        const bool on = header->isChecked();
        const bool any = !chosen().empty();
        items->setEnabled(on);
        load->setEnabled(on && !savedChoice(size_t(items->count())).empty());
        save->setEnabled(on && any);
        if (run) run->setEnabled(any || !on);
    };
    QObject::connect(items, &QListWidget::itemSelectionChanged, &dlg, update);
    QObject::connect(header, &QCheckBox::toggled, &dlg, update);
    QObject::connect(load, &QPushButton::clicked, &dlg, [=] {
        for (int n : savedChoice(size_t(items->count()))) items->item(n - 1)->setSelected(true);
    });
    QObject::connect(save, &QPushButton::clicked, &dlg, [=] {
        std::string text;
        for (int n : chosen()) text += (text.empty() ? "" : ",") + std::to_string(n);
        if (!iniFile().empty()) platform::writeProfileString(iniFile(), kChoiceSection, kChoiceKey, text);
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
        ran = EXP_JUICE(exportRun, info, owner.aComHabFlds, chosen());
    };
    dlg.exec();
    return ran;
}

} // namespace exporting::ui
