// The Cornell condensed export's dialogs.
#include "export/ui/cornell_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "export/cornell.h"
#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "export/driver/walk.h"
#include "export/ui/export_dialog.h"
#include "export/ui/table_program_dialogs.h"
#include "export/ui/xml_dialog.h"
#include "export/ui/phylogen_dialogs.h"
#include "species/flora.h"
#include "species/flora_eco.h"
#include "xbase/runtime.h"

namespace exporting::ui
{

namespace
{

using core::ui::fromAnsi;

// Shows the Cornell condensed export dialog with its two helper dialogs, one for layers and one
// for excluding species. Cornell fills a CornellInfo from the controls when its run callback is
// called and passes it to EXP_CORNELL. The layer choice lives in the owner and is copied into the
// info, while the exclusion list is kept in the info itself. Item numbers count from 1 in the
// options and from 0 in the combo boxes and vectors. The last function ties mode numbers to their
// dialogs.
species::FLORA *flora()
{
    return dynamic_cast<species::FLORA *>(core::OFLORA());
}

// The rows keep the order of aEco, so an index here plus 1 is the item number that Picture() and
// EcoExclusion use. Without a species list the result is empty.
std::vector<species::EcoRow> ecoItems()
{
    std::vector<species::EcoRow> rows;
    if (species::FLORA *f = flora())
        for (const auto &v : f->aEco)
            rows.push_back(species::ecoRow(v));
    return rows;
}

} // namespace

// Builds the picture from the item's type and width. A number of width 5 with 2 decimals has 5 - 1
// - 2 = 2 digits before the point and gives "@R 99.99". An item number out of range gives "@ X",
// and a width below 1 counts as 1 for text and whole numbers.
std::string Picture(int nItem)
{
    const auto items = ecoItems();
    if (nItem < 1 || size_t(nItem) > items.size()) return "@ X";
    const auto &r = items[size_t(nItem - 1)];
    if (r.type != "N") return "@ " + std::string(size_t(std::max(r.width, 1)), 'X');
    if (r.decimals > 0)
        return "@R " + std::string(size_t(std::max(r.width - 1 - r.decimals, 0)), '9') + "." +
               std::string(size_t(r.decimals), '9');
    return "@R " + std::string(size_t(std::max(r.width, 1)), '9');
}

void Combine(core::LayerOptions &aCombine, QWidget *parent)
{
    QDialog d(parent);
    d.setObjectName("Combine_Layers");
    d.setWindowTitle("Combine and/or exclude layers");
    auto *l = new QVBoxLayout(&d);
    auto *all = new QCheckBox("Combine all (other) layers ", &d);
    all->setObjectName("101");
    all->setChecked(aCombine.combineAll);
    l->addWidget(all);
    auto *box = new QGroupBox("Exclude ", &d);
    auto *bl = new QVBoxLayout(box);
    // The order is fixed: name i describes aCombine.exclude[i], both when the boxes are filled and
    // when they are read back.
    const char *names[9] = {"Tree layers (high)", "Tree layers -middle-", "Tree layers -low-",
                            "Shrub layer (high)", "Shrub layer -low-",    "Herb layer",
                            "Juvenile",           "Seedling (< 1 year)",  "Moss layer"};
    QCheckBox *layers[9];
    for (int i = 0; i < 9; ++i) {
        layers[i] = new QCheckBox(names[i], box);
        // The object names run from "103" to "111".
        layers[i]->setObjectName(QString::number(103 + i));
        layers[i]->setChecked(aCombine.exclude[size_t(i)]);
        bl->addWidget(layers[i]);
    }
    l->addWidget(box);
    auto *row = new QHBoxLayout;
    auto *ok = new QPushButton("&OK", &d);
    ok->setObjectName("1001");
    auto *cancel = new QPushButton("&Cancel", &d);
    cancel->setObjectName("1002");
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    l->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    // Nothing is written to aCombine while the dialog is open; the boxes are read only after OK.
    if (d.exec() == QDialog::Accepted) {
        aCombine.combineAll = all->isChecked();
        for (int i = 0; i < 9; ++i)
            aCombine.exclude[size_t(i)] = layers[i]->isChecked();
    } else {
        // The defaults also replace choices made in an earlier opening, so leaving without OK does
        // not bring those back.
        aCombine = {};
    }
}

// Collects values for one ecological item. The old list is not shown: the dialog starts empty, and
// OK with at least one value replaces the old list rather than adding to it.
std::optional<species::EcoExclusion> Exclude(const std::optional<species::EcoExclusion> &aOld,
                                             QWidget *parent)
{
    const auto items = ecoItems();
    QDialog d(parent);
    d.setObjectName("Dialog_Export_Cornell_Exclude");
    d.setWindowTitle("Create list ");
    auto *l = new QVBoxLayout(&d);
    auto *item = new QComboBox(&d);
    item->setObjectName("105");
    // Every item is added, in order, so the combo index can be used directly on items.
    for (const auto &r : items)
        item->addItem(fromAnsi(xbase::RTrim(r.longAlias)));
    auto *value = new QLineEdit(&d);
    value->setObjectName("101");
    auto *add = new QPushButton("&Add >>", &d);
    add->setObjectName("102");
    auto *remove = new QPushButton("&Remove <<", &d);
    remove->setObjectName("103");
    auto *list = new QListWidget(&d);
    list->setObjectName("104");
    for (QWidget *w : std::initializer_list<QWidget *>{new QLabel("Item", &d), item, new QLabel("Value", &d),
                                                       value, add, remove, list})
        l->addWidget(w);
    QPushButton *ok = nullptr;
    auto *help = core::ui::namedButton(&d, "998", "&Help");
    l->addLayout(core::ui::closingButtons(d, "&OK", ok, {help}));
    // Puts the entry field in its starting state for the chosen item: "0" for a number, otherwise
    // as many blanks as the item is wide. The picture is stored as a property and follows the
    // item, whose number is the combo index plus 1.
    const auto reset = [&] {
        const int i = item->currentIndex();
        const bool numeric = i >= 0 && items[size_t(i)].type == "N";
        value->setText(numeric ? "0" : QString(i >= 0 ? items[size_t(i)].width : 0, ' '));
        value->setProperty("picture", QString::fromStdString(Picture(i + 1)));
    };
    // Called by hand once, because the connection that calls it on a change of item is made only
    // below.
    reset();
    remove->setEnabled(false);
    // The values belong to the chosen item, so a change of item empties the list; otherwise values
    // of one item would be returned under another.
    QObject::connect(item, &QComboBox::currentIndexChanged, &d, [&] {
        list->clear();
        remove->setEnabled(false);
        reset();
    });
    QObject::connect(add, &QPushButton::clicked, &d, [&] {
        // An entirely blank entry is added as it stands, so that blank can itself be a value to
        // exclude. Other entries lose their trailing spaces only.
        list->addItem(value->text().trimmed().isEmpty() ? value->text()
                                                        : value->text().remove(QRegularExpression("\\s+$")));
        remove->setEnabled(true);
        value->setFocus();
        reset();
    });
    QObject::connect(remove, &QPushButton::clicked, &d, [&] {
        // takeItem() hands the item over to the caller, so it has to be deleted here. Without a
        // selected row the last one is removed.
        delete list->takeItem(list->currentRow() >= 0 ? list->currentRow() : list->count() - 1);
        remove->setEnabled(list->count() > 0);
    });
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(help, &QPushButton::clicked, &d, [] { core::ui::MYHELPTOPIC(106); });
    // An empty list counts as no change, just like Cancel, so an existing exclusion cannot be
    // cleared this way.
    if (d.exec() != QDialog::Accepted || list->count() == 0 || item->currentIndex() < 0) return aOld;
    species::EcoExclusion out;
    out.item = item->currentIndex() + 1;
    // The type of the item decides how the texts are stored, as numbers or as right-trimmed
    // character values.
    const bool numeric = items[size_t(item->currentIndex())].type == "N";
    for (int i = 0; i < list->count(); ++i) {
        const std::string text = core::ui::toAnsi(list->item(i)->text()).value_or(std::string());
        out.values.push_back(numeric ? xbase::Value::number(xbase::Val(text).value)
                                     : xbase::Value::character(xbase::RTrim(text)));
    }
    return out;
}

// The callbacks capture the local variables by reference. This holds because exec() returns only
// when the dialog has closed, while those variables still exist.
bool Cornell(EXPORT &owner)
{
    species::FLORA *list = flora();
    const EcoAttached eco;

    CornellInfo info;
    info.e7Layers = owner.aCombine;
    info.e10AbuFields = owner.aCumAbuFlds;
    ExportDialog dlg(owner, "Dialog_Export_Cornell", "Export to Cornell condensed file ", 28);
    dlg.addFileEdit(info.e2File);
    QVBoxLayout *b = dlg.body();
    const bool oldCode = list && list->lOldCode();
    auto *codes = radios(&dlg, b, "Species codes", {{"120", "7 characters"}, {"121", "8 characters"}}, 1);
    // The choice of code length can be changed only when a species list is present and has the old
    // codes.
    for (auto *btn : codes->buttons())
        btn->setEnabled(oldCode);
    auto *header = radios(&dlg, b, "Format", {{"104", "Classic "}, {"125", "CANOCO"}, {"110", "VESPAN"}}, 1);
    auto *transform = radios(&dlg, b, "Transformation",
                             {{"108", "Percentages"},
                              {"109", "User defined"},
                              {"113", "Logaritmic"},
                              {"115", "Square root"},
                              {"116", "Stand. to site total"},
                              {"124", "Absence/Presence"}},
                             1);
    // idClicked is sent for a click by the user and not when a button is checked from code, so
    // Perc2Ord() is not called while the dialog is being built.
    QObject::connect(transform, &QButtonGroup::idClicked, &dlg, [](int id) {
        if (id == 2)
            if (core::GLOBAL *g = core::OGLOBAL()) g->Perc2Ord();
    });
    auto *label = new QComboBox(&dlg);
    label->setObjectName("105");
    // A row without a description still adds an empty entry. Skipping it would shift the index
    // that is later used on aComHabFlds.
    for (const auto &e : owner.aComHabFlds)
        label->addItem(fromAnsi(xbase::RTrim(e.size() > core::kDicDesc ? e[core::kDicDesc].str() : "")));
    b->addWidget(new QLabel("Code releves using...", &dlg));
    b->addWidget(label);
    auto *param = new QComboBox(&dlg);
    param->setObjectName("117");
    param->addItem("Cover abundance");
    // The first four fields are left out, so entry 1 of the box is field index 4. The box has the
    // cover entry at index 0 and is enabled only when a further field exists.
    for (size_t i = 4; i < owner.aCumAbuFlds.size(); ++i)
        param->addItem(fromAnsi(core::STRCAPFIRST(owner.aCumAbuFlds[i].name)));
    param->setEnabled(param->count() > 1);
    b->addWidget(new QLabel("Species parameter", &dlg));
    b->addWidget(param);
    auto *layers = new QPushButton("Combine/Exclude layers >>", &dlg);
    layers->setObjectName("111");
    const bool hasLayers = !list || list->lIsLayer();
    layers->setEnabled(hasLayers);
    // Layers can be combined only for cover, so another parameter turns the button off. The
    // hasLayers test is repeated here so that going back to cover does not enable it for a list
    // without layers.
    QObject::connect(param, &QComboBox::currentIndexChanged, &dlg,
                     [=](int i) { layers->setEnabled(hasLayers && i == 0); });
    QObject::connect(layers, &QPushButton::clicked, &dlg, [&] {
        Combine(owner.aCombine, &dlg);
        info.e7Layers = owner.aCombine;
    });
    auto *exclude = new QPushButton("Exclude species >>", &dlg);
    exclude->setObjectName("122");
    exclude->setEnabled(!ecoItems().empty());
    // The current exclusion is passed in and assigned back, so Cancel in the helper dialog leaves
    // it as it was.
    QObject::connect(exclude, &QPushButton::clicked, &dlg,
                     [&] { info.e12Exclude = Exclude(info.e12Exclude, &dlg); });
    auto *empty = new QCheckBox("Exclude empty releves", &dlg);
    empty->setObjectName("118");
    empty->setChecked(true);
    auto *dummy = new QCheckBox("Add a dummy species in case of an empty releve", &dlg);
    dummy->setObjectName("123");
    dummy->setEnabled(false);
    // The dummy species applies only when empty relevés are kept. Each toggle clears the box, so a
    // disabled box is never left checked.
    QObject::connect(empty, &QCheckBox::toggled, &dlg, [=](bool on) {
        dummy->setChecked(false);
        dummy->setEnabled(!on);
    });
    auto *title = new QLineEdit(&dlg);
    title->setObjectName("106");
    title->setMaxLength(75);
    for (QWidget *w :
         std::initializer_list<QWidget *>{layers, exclude, empty, dummy, new QLabel("Title", &dlg), title})
        b->addWidget(w);

    bool ran = false;
    // The controls are read at the moment of the run, so the info holds their state at that point.
    dlg.run = [&](ExportDialog &d) {
        info.e1Folder = d.folder();
        info.e2File = d.fileName();
        info.e3Header = header->checkedId();
        info.e4Transform = transform->checkedId();
        info.e11Codes = codes->checkedId();
        const int chosen = label->currentIndex();
        // Stores the field's name, not its position; without a choice the name is empty.
        info.e5LabelField = chosen >= 0 ? exporting::entryName(owner.aComHabFlds[size_t(chosen)]) : "";
        info.e6Title = core::ui::toAnsi(title->text()).value_or(std::string());
        info.e7Layers = owner.aCombine;
        info.e8ExcludeEmpty = empty->isChecked();
        // The parameter counts from 1: cover is 1, and value n stands for field n + 3 counted from
        // 1. Value 2 is thus the fifth field, index 4.
        info.e9Parameter = param->currentIndex() + 1;
        info.e13Dummy = dummy->isChecked();
        ExportRun run(d, d.lCancel);
        ran = EXP_CORNELL(run, info);
    };
    dlg.exec();
    // Stays false when the dialog is closed without a run.
    return ran;
}

// Must be called before the driver can find these dialogs by mode number. The table program and
// phylogen dialogs register their own modes through the two calls in between.
void registerExportDialogs()
{
    registerModeDialog(2, [](EXPORT &e) { return Cornell(e); });
    registerModeDialog(4, [](EXPORT &e) { return Header(e); });
    registerModeDialog(23, [](EXPORT &e) { return Juice(e); });
    registerTableProgramDialogs();
    registerModeDialog(25, [](EXPORT &e) { return Xml(e); });
    registerModeDialog(32, [](EXPORT &e) { return XmlCE(e); });
    registerPhylogenDialogs();
}

} // namespace exporting::ui
