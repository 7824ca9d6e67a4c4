// The header-data export dialog and the dialogs that define header variables: the variable
// list, the numerical and the nominal definition.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/dictionary.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/office_glue.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "export/driver/export.h"
#include "export/driver/walk.h"
#include "export/header.h"
#include "export/ui/cornell_dialogs.h"
#include "export/ui/export_dialog.h"
#include "xbase/runtime.h"

namespace exporting::ui
{

using core::ui::fromAnsi;

namespace
{

QPushButton *helpButton(QDialog &d, int topic)
{
    auto *help = core::ui::namedButton(&d, "998", "&Help");
    QObject::connect(help, &QPushButton::clicked, &d, [topic] { core::ui::MYHELPTOPIC(topic); });
    return help;
}

std::string label(const core::DictRow &e)
{
    return xbase::RTrim(e.size() > core::kDicDesc ? e[core::kDicDesc].str() : "");
}

} // namespace

bool HANDLE_AS_NUM(const core::DictRow &field, VariableDef &def, QWidget *parent)
{
    QDialog d(parent);
    d.setObjectName("Handle_As_Numerical");
    d.setWindowTitle("Handle as numerical variable");
    auto *l = new QVBoxLayout(&d);
    l->addWidget(new QLabel("Label name", &d));
    auto *name = new QLineEdit(fromAnsi(xbase::Left(entryName(field), 8)), &d);
    name->setObjectName("101");
    name->setMaxLength(8);
    l->addWidget(name);
    auto *missing = new QCheckBox("Distinguish missing values", &d);
    missing->setObjectName("102");
    auto *value = new QLineEdit(entryType(field) == 'N' ? "0" : QString(entryWidth(field), ' '), &d);
    value->setObjectName("103");
    value->setEnabled(false);
    QObject::connect(missing, &QCheckBox::toggled, value, &QWidget::setEnabled);
    l->addWidget(missing);
    l->addWidget(new QLabel("Missing value", &d));
    l->addWidget(value);
    QPushButton *ok = nullptr;
    l->addLayout(core::ui::closingButtons(d, "OK", ok, {helpButton(d, 78)}));
    QObject::connect(ok, &QPushButton::clicked, &d, [&] {
        if (name->text().trimmed().isEmpty()) return;
        d.accept();
    });
    if (d.exec() != QDialog::Accepted) return false;
    def.kind = VariableDef::Kind::Numerical;
    def.label = xbase::Upper(core::ui::toAnsi(name->text().trimmed()).value_or(""));
    def.missing = missing->isChecked();
    def.missingValue = xbase::Val(core::ui::toAnsi(value->text()).value_or("0")).value;
    return true;
}

bool HANDLEASNOM(const std::vector<std::string> &values, VariableDef &def, QWidget *parent)
{
    if (values.empty()) {
        core::prompt().alert("No data found");
        return false;
    }
    QDialog d(parent);
    d.setObjectName("Handle_As_Nominal32");
    d.setWindowTitle("Define classes");
    auto *l = new QVBoxLayout(&d);
    auto *table = new QTableWidget(int(values.size()), 2, &d);
    table->setObjectName("102");
    table->setHorizontalHeaderLabels({"Value", "Label"});
    for (size_t i = 0; i < values.size(); ++i) {
        auto *v = new QTableWidgetItem(fromAnsi(values[i]));
        v->setFlags(v->flags() & ~Qt::ItemIsEditable);
        table->setItem(int(i), 0, v);
        table->setItem(int(i), 1, new QTableWidgetItem(QString(8, ' ')));
    }
    l->addWidget(table);
    const auto labels = [table] {
        std::vector<std::string> out;
        for (int i = 0; i < table->rowCount(); ++i)
            out.push_back(
                xbase::PadR(core::ui::toAnsi(table->item(i, 1)->text()).value_or(""), 8).substr(0, 8));
        return out;
    };
    const auto show = [table](const std::vector<std::string> &ls) {
        for (size_t i = 0; i < ls.size(); ++i)
            table->item(int(i), 1)->setText(fromAnsi(ls[i]));
    };
    auto *fill = core::ui::namedButton(&d, "101", "&Fill");
    auto *clear = core::ui::namedButton(&d, "103", "&Clear");
    QObject::connect(fill, &QPushButton::clicked, &d, [&] {
        auto ls = labels();
        FILL(ls);
        show(ls);
    });
    QObject::connect(clear, &QPushButton::clicked, &d,
                     [&] { show(std::vector<std::string>(values.size(), "        ")); });
    auto *ok = core::ui::namedButton(&d, "1001", "&OK");
    auto *cancel = core::ui::namedButton(&d, "1002", "&Cancel");
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    auto *row = new QHBoxLayout;
    for (QPushButton *b : {fill, clear, ok, cancel, helpButton(d, 79)})
        row->addWidget(b);
    l->addLayout(row);
    if (d.exec() != QDialog::Accepted) return false;
    auto ls = labels();
    FILL(ls);
    def.kind = VariableDef::Kind::Nominal;
    def.values = values;
    def.labels = ls;
    return true;
}

std::optional<std::vector<VariableDef>> CORNELL_DIALOG(const std::vector<std::vector<std::string>> &values,
                                                       const std::vector<core::DictRow> &chosen,
                                                       QWidget *parent)
{
    std::vector<VariableDef> defs(chosen.size());
    std::vector<bool> checked(chosen.size(), false);
    QDialog d(parent);
    d.setObjectName("_Dialog_Export_Header_Cornell");
    d.setWindowTitle("Define variables");
    auto *l = new QVBoxLayout(&d);
    l->addWidget(new QLabel("Selected items", &d));
    auto *fields = new QListWidget(&d);
    fields->setObjectName("101");
    for (const auto &e : chosen)
        fields->addItem(fromAnsi(label(e)));
    l->addWidget(fields);
    l->addWidget(new QLabel("Values found", &d));
    auto *found = new QListWidget(&d);
    found->setObjectName("102");
    l->addWidget(found);
    auto *asNum = core::ui::namedButton(&d, "103", "Define as n&umerical variable");
    auto *asNom = core::ui::namedButton(&d, "104", "Define as n&ominal variable");
    asNum->setEnabled(false);
    asNom->setEnabled(false);
    l->addWidget(asNum);
    l->addWidget(asNom);
    QPushButton *ok = nullptr;
    l->addLayout(core::ui::closingButtons(d, "OK", ok, {helpButton(d, 100)}));
    const auto refresh = [&] {
        for (int i = 0; i < fields->count(); ++i)
            fields->item(i)->setData(Qt::UserRole, checked[size_t(i)] ? "CHECKED" : "UNCHECKED");
        ok->setEnabled(std::find(checked.begin(), checked.end(), true) != checked.end());
    };
    QObject::connect(fields, &QListWidget::currentRowChanged, &d, [&](int row) {
        asNum->setEnabled(row >= 0);
        asNom->setEnabled(row >= 0);
        found->clear();
        if (row >= 0)
            for (const auto &v : values[size_t(row)])
                found->addItem(fromAnsi(v));
    });
    QObject::connect(fields, &QListWidget::itemDoubleClicked, &d, [&](QListWidgetItem *item) {
        checked[size_t(fields->row(item))] = false;
        refresh();
    });
    QObject::connect(asNum, &QPushButton::clicked, &d, [&] {
        const int row = fields->currentRow();
        checked[size_t(row)] = true;
        HANDLE_AS_NUM(chosen[size_t(row)], defs[size_t(row)], &d);
        refresh();
    });
    QObject::connect(asNom, &QPushButton::clicked, &d, [&] {
        const int row = fields->currentRow();
        checked[size_t(row)] = true;
        HANDLEASNOM(values[size_t(row)], defs[size_t(row)], &d);
        refresh();
    });
    QObject::connect(ok, &QPushButton::clicked, &d, [&] {
        std::vector<VariableDef> used = defs;
        for (size_t i = 0; i < used.size(); ++i)
            if (!checked[i]) used[i] = {};
        const auto list = NODOUBLE(used);
        if (list && !list->empty()) d.accept();
    });
    refresh();
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    for (size_t i = 0; i < defs.size(); ++i)
        if (!checked[i]) defs[i] = {};
    return defs;
}

bool Header(EXPORT &owner)
{
    bool excel = false;
    core::MSGRUN("Checking Excel version...", {},
                 [&] { excel = core::ISEXCEL2007INSTALLED() || core::ISEXCEL2010INSTALLED(); });
    owner.ComHabFlds();
    const std::string sheetName = excel ? "pwhabitx.xlsx" : "pwhabitx.xls";
    ExportDialog dlg(owner, "Dialog_Export_Header", "Export to header data file", 31);
    QLineEdit *file1 = dlg.addFileEdit(sheetName);
    QVBoxLayout *b = dlg.body();
    b->addWidget(new QLabel("Output file 2", &dlg));
    auto *file2 = new QLineEdit(&dlg);
    file2->setObjectName("104");
    file2->setEnabled(false);
    b->addWidget(file2);
    auto *skip = new QCheckBox("Exclude releves that have no species", &dlg);
    skip->setObjectName("105");
    skip->setChecked(true);
    b->addWidget(skip);
    auto *format = new QComboBox(&dlg);
    format->setObjectName("106");
    format->addItems({"MS Excel", "SDF", "Delimited", "Dbase III+", "Cornell condensed"});
    b->addWidget(new QLabel("Format", &dlg));
    b->addWidget(format);
    std::vector<std::string> labels;
    for (const auto &e : owner.aComHabFlds)
        labels.push_back(label(e));
    QPushButton *run = dlg.findChild<QPushButton *>("1001");
    dlg.addItemList(labels, "Header data", [&dlg, run] {
        if (run) run->setEnabled(!dlg.chosenItems().empty());
    });
    if (run) run->setEnabled(false);
    QObject::connect(format, &QComboBox::currentIndexChanged, &dlg, [=](int i) {
        const bool text = i == 1 || i == 2;
        file2->setEnabled(text);
        const char *names[] = {"", "pwhabitx.exp", "pwhabitx.exp", "pwhabitx.dbf", "pwhabitx.cc!"};
        file1->setText(i == 0 ? fromAnsi(sheetName) : names[i]);
        file2->setText(text ? "pwhabitx.str" : "");
        if (i == 2)
            if (core::GLOBAL *g = core::OGLOBAL()) g->DefFormat();
    });
    const auto gate = dlg.gate;
    dlg.gate = [&dlg, gate, file2, format] {
        if (!gate()) return false;
        // The structure file of the text forms is asked about as well.
        if (format->currentIndex() != 1 && format->currentIndex() != 2) return true;
        const std::string name = core::ui::toAnsi(file2->text().trimmed()).value_or("");
        if (name.empty()) {
            core::prompt().alert("Empty file name");
            return false;
        }
        return core::overwriteAgreed(dlg.folder() + name);
    };
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        HeaderInfo info;
        info.e1Folder = d.folder();
        info.e2File = d.fileName();
        info.e3StructFile = core::ui::toAnsi(file2->text().trimmed()).value_or("");
        info.e4SkipEmpty = skip->isChecked();
        info.e5Form = format->currentIndex() + 1;
        info.e6Items = int(owner.aComHabFlds.size());
        ExportRun exportRun(d, d.lCancel);
        ran = EXP_HEADER(
            exportRun, info, owner.aComHabFlds, d.chosenItems(), false, false,
            [&d](const auto &values, const auto &chosen) { return CORNELL_DIALOG(values, chosen, &d); });
    };
    dlg.exec();
    return ran;
}

} // namespace exporting::ui
