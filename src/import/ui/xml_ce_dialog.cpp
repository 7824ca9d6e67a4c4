// "IMPORT_XML_CE": the options of the field-edition import.
#include "import/ui/xml_ce_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QVBoxLayout>

#include "core/ui/dialog_parts.h"
#include "import/xml_ce.h"

namespace importing::ui
{

bool xmlCeDialog(QWidget *parent, XmlCeOptions &options)
{
    QDialog dlg(parent);
    dlg.setObjectName("IMPORT_XML_CE");
    dlg.setWindowTitle("Import PlotwiseCE XML file");
    auto *layout = new QVBoxLayout(&dlg);
    const auto box = [&](const char *id, const char *caption, bool checked) {
        auto *b = new QCheckBox(caption, &dlg);
        b->setObjectName(id);
        b->setChecked(checked);
        layout->addWidget(b);
        return b;
    };
    QCheckBox *overwrite = box("101", "Overwrite existing releves", options.overwrite);
    overwrite->setEnabled(options.overwriteEnabled);
    QCheckBox *scan = box("102", "Automatically scan the PDA for export files", options.scan);
    // The national grid is not offered: the device's coordinates are always added as they are.
    QCheckBox *dutch = box("103", "XY-coordinates are according to the Dutch system", false);
    dutch->setEnabled(false);
    // Help has no page for this dialog.
    QPushButton *help = core::ui::namedButton(&dlg, "998", "&Help");
    QPushButton *ok = nullptr;
    layout->addLayout(core::ui::closingButtons(dlg, "&Oke", ok, {help}));
    QObject::connect(ok, &QPushButton::clicked, &dlg, [&] {
        options.overwrite = overwrite->isChecked();
        options.scan = scan->isChecked();
        options.addXY = !dutch->isChecked();
        dlg.accept();
    });
    return dlg.exec() == QDialog::Accepted;
}

} // namespace importing::ui
