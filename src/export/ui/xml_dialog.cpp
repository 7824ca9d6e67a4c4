// The XML interchange export dialog: the file, the relevés without species, the character
// set, a description, the mail of the zipped file, and the upload that is never offered.
#include "export/ui/xml_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/access.h"
#include "core/globals.h"
#include "core/office_glue.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "export/driver/export.h"
#include "export/driver/walk.h"
#include "export/ui/export_dialog.h"
#include "export/xml.h"
#include "platform/profile_file.h"
#include "xbase/runtime.h"

namespace exporting::ui
{

using core::ui::fromAnsi;

namespace
{

// `XmlCE` writes this key as a literal of its own, so the spelling here must stay equal to the one
// there for both dialogs to share the setting.
constexpr const char *kCharacterSet = "ISO_character_set";
constexpr const char *kEmailAddress = "Email_address";

// An empty result stands for "no ini file"; the two helpers below test for it before they touch
// the profile.
std::string iniFile()
{
    const core::ACCESS *access = core::OACCESS();
    return access ? access->cIniFile : std::string();
}

// Falls back to `def` when there is no ini file, and passes it on as the default for a missing key
// otherwise.
std::string preference(const char *key, const std::string &def)
{
    const std::string file = iniFile();
    return file.empty() ? def : platform::getProfileString(file, "Preferences", key, def);
}

// Does nothing without an ini file, so callers need no test of their own.
void savePreference(const char *key, const std::string &value)
{
    if (const std::string file = iniFile(); !file.empty())
        platform::writeProfileString(file, "Preferences", key, value);
}

} // namespace

int startEncoding(const std::vector<std::string> &labels)
{
    std::string label = preference(kCharacterSet, "Windows-1252 (Latin 1)");
    // A stored value without "(" is not in the form of the labels. "Windows-1252 (Latin 1)" is
    // looked up as it stands, whereas a bare "1252" is replaced by the default label.
    if (label.find('(') == std::string::npos) label = core::DEFAULTENCODING();
    // Only the stored label is trimmed, so an entry of `labels` must have no outer blanks to be
    // found.
    for (size_t i = 0; i < labels.size(); ++i)
        if (xbase::Lower(labels[i]) == xbase::Lower(xbase::AllTrim(label))) return int(i);
    // No match gives -1, which leaves the combo box without a selection; `chosen` then returns an
    // empty string.
    return -1;
}

// Fills the combo box in the order of `aEncoding`, so that a combo index is also an index into
// that vector. The two functions returned keep pointers to the box and the vector, so they may be
// used only while the dialog and `owner` exist.
EncodingRow addEncodingRow(ExportDialog &dlg, EXPORT &owner, const char *id, const char *label)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(label, &dlg));
    auto *encoding = new QComboBox(&dlg);
    encoding->setObjectName(id);
    for (const auto &text : owner.aEncoding)
        encoding->addItem(fromAnsi(text));
    encoding->setCurrentIndex(startEncoding(owner.aEncoding));
    row->addWidget(encoding, 1);
    dlg.body()->addLayout(row);
    const std::vector<std::string> *labels = &owner.aEncoding;
    const auto chosen = [encoding, labels] {
        const int at = encoding->currentIndex();
        // Returns the driver's own label and not the displayed text, which avoids converting back
        // from Unicode. The range test covers an empty selection, where the index is -1.
        return at >= 0 && size_t(at) < labels->size() ? (*labels)[size_t(at)] : std::string();
    };
    return {chosen, [chosen] {
                // `encodingRefusal` gives a message when the label cannot be used. Showing it here
                // means the gates of both dialogs need only the boolean.
                if (const auto refusal = encodingRefusal(chosen())) {
                    core::prompt().alert(*refusal);
                    return false;
                }
                return true;
            }};
}

// Adds a file name, a description and mail to the shared encoding row. The gate checks the file
// first and the character set second, so a refused file raises no alert about the encoding.
bool Xml(EXPORT &owner)
{
    ExportDialog dlg(owner, "Dialog_Export_Xml32", "Export to XML file", 125);
    QVBoxLayout *b = dlg.body();
    dlg.addFileEdit(xbase::PadR("pwexport.xml", 255));
    auto *empty = new QCheckBox("Exclude releves that have no species", &dlg);
    empty->setObjectName("103");
    b->addWidget(empty);

    const EncodingRow encoding = addEncodingRow(dlg, owner, "106", "Character set");

    b->addWidget(new QLabel("Description", &dlg));
    auto *description = new QLineEdit(&dlg);
    description->setObjectName("109");
    description->setMaxLength(80);
    b->addWidget(description);
    auto *mail = new QCheckBox("Send file as e-mail attachment", &dlg);
    mail->setObjectName("104");
    b->addWidget(mail);
    auto *upload = new QCheckBox("Submit data to Veloxa ", &dlg);
    upload->setObjectName("105");
    // Stays disabled, and its state is not read when the export runs.
    upload->setEnabled(false);
    b->addWidget(upload);

    // The file gate, then the character set the bytes are written in; the dialog stays open.
    dlg.gate = [&] { return dlg.fileGate() && encoding.accepted(); };
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        XmlInfo info;
        info.e1Folder = d.folder();
        info.e2File = d.fileName();
        info.e3SkipEmpty = empty->isChecked();
        info.e5Encoding = encoding.chosen();
        // Padded to the fixed width of 80, the same limit the edit sets. Text that cannot be
        // converted to ANSI becomes 80 blanks.
        info.e8Description = xbase::PadR(core::ui::toAnsi(description->text()).value_or(std::string()), 80);
        // The dialog has no field for the address; it comes from the preferences, or is blank when
        // none is stored.
        info.e9Email = xbase::PadR(preference(kEmailAddress, ""), 80);
        info.e10Mail = mail->isChecked();
        // Both preferences are written before the export, so they are kept whatever its outcome.
        // The address loses its padding again on the way back to the ini file.
        savePreference(kCharacterSet, info.e5Encoding);
        savePreference(kEmailAddress, xbase::RTrim(info.e9Email));
        ExportRun run(d, d.lCancel);
        ran = EXP_XML(run, info, owner.aCumHabFlds, owner.aCumAbuFlds);
    };
    dlg.exec();
    return ran;
}

} // namespace exporting::ui
