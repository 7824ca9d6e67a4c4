// The dialog of the field-edition envelope (mode 32): the relevés without species, the
// encoding, the species list with its synonyms and ecological values, header data only,
// and the hand-over to the device.
#include <QButtonGroup>
#include <QCheckBox>
#include <QVBoxLayout>

#include "core/access.h"
#include "core/globals.h"
#include "core/ui/ansi_text.h"
#include "export/driver/export.h"
#include "export/driver/walk.h"
#include "export/ui/export_dialog.h"
#include "export/ui/xml_dialog.h"
#include "export/xml.h"
#include "export/xml_ce.h"
#include "platform/profile_file.h"
#include "species/flora.h"

namespace exporting::ui
{

namespace
{

// Whether the species list has an ecological database: attached and detached once.
bool listHasEco()
{
    // The null test must come first, since `EcoConnect` is called on the list. A successful
    // connection is released at once, because only the answer is needed here.
    species::FLORA *flora = species::flora();
    if (!flora || !flora->EcoConnect()) return false;
    flora->EcoDisConnect();
    return true;
}

} // namespace

// Collects the choices of the dialog into an `XmlCeInfo` and hands it to `EXP_XML_CE`. There is no
// file edit here, so only the folder is read from the dialog.
bool XmlCE(EXPORT &owner)
{
    // Probed once before the dialog is built; the answer holds for as long as the dialog is open.
    const bool eco = listHasEco();
    ExportDialog dlg(owner, "Dialog_Export_Xml32CE", "Export to XML files for PlotwiseCE", 146);
    QVBoxLayout *b = dlg.body();
    auto *empty = new QCheckBox("Exclude releves with an empty species list", &dlg);
    empty->setObjectName("103");
    b->addWidget(empty);

    const EncodingRow encoding = addEncodingRow(dlg, owner, "102", "Encoding");

    auto *speciesList = new QCheckBox("Include species list", &dlg);
    speciesList->setObjectName("106");
    speciesList->setChecked(true);
    b->addWidget(speciesList);
    auto *synonyms = new QCheckBox("Include synonyms", &dlg);
    synonyms->setObjectName("109");
    b->addWidget(synonyms);
    auto *ecological = new QCheckBox("Include ecological information", &dlg);
    ecological->setObjectName("111");
    b->addWidget(ecological);
    QButtonGroup *names = radios(&dlg, b, "Species names", {{"108", "Scientific names"}, {"110", "Native names"}}, 1);
    // The native names are never offered.
    for (QAbstractButton *button : names->buttons())
        button->setEnabled(false);
    auto *headerOnly = new QCheckBox("Export header data only", &dlg);
    headerOnly->setObjectName("105");
    b->addWidget(headerOnly);
    auto *device = new QCheckBox("Copy XML export file directly to PDA", &dlg);
    device->setObjectName("104");
    b->addWidget(device);

    // The group box around the radio buttons, reached through the first button. Enabling the box
    // does not enable the buttons, because Qt keeps a child disabled that was disabled on its own.
    QWidget *namesBox = names->buttons().front()->parentWidget();
    // Ecological values need both a database and the species list in the export, while the names
    // box follows the species list alone.
    const auto rules = [&] {
        ecological->setEnabled(eco && speciesList->isChecked());
        namesBox->setEnabled(speciesList->isChecked());
    };
    // Sets the starting state, as the signal connected below fires only on a later change.
    rules();
    QObject::connect(speciesList, &QCheckBox::toggled, &dlg, [&] { rules(); });

    // The character set is the one thing tested before a run; a refusal shows its alert and leaves
    // the dialog open.
    dlg.gate = [&] { return encoding.accepted(); };
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        XmlCeInfo info;
        info.e1Folder = d.folder();
        info.e3SkipEmpty = empty->isChecked();
        info.e5Encoding = encoding.chosen();
        // This dialog has no description field, so the value is 80 blanks, the width to which
        // `Xml` pads its description.
        info.e8Description = std::string(80, ' ');
        info.e9SpeciesList = speciesList->isChecked();
        info.e10HeaderOnly = headerOnly->isChecked();
        info.e11Device = device->isChecked();
        // Qt gives -1 when no button is checked, and the choice then falls back to 1, the
        // scientific names.
        info.e12Names = names->checkedId() > 0 ? names->checkedId() : 1;
        // A disabled box keeps its tick: ticking it and then clearing the species list leaves it
        // checked but disabled. Testing both keeps such a leftover tick out of the export.
        info.e13Eco = ecological->isChecked() && ecological->isEnabled();
        info.e14Synonyms = synonyms->isChecked();
        // The label is stored before the export starts, so it is remembered even if the run fails.
        // `startEncoding` reads the same key when an XML dialog opens next.
        if (const core::ACCESS *access = core::OACCESS(); access && !access->cIniFile.empty())
            platform::writeProfileString(access->cIniFile, "Preferences", "ISO_character_set", info.e5Encoding);
        ExportRun run(d, d.lCancel);
        ran = EXP_XML_CE(run, info);
    };
    dlg.exec();
    return ran;
}

} // namespace exporting::ui
