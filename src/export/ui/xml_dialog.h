// The dialog of the standard XML interchange export (mode 25).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace exporting
{
class EXPORT;
}

namespace exporting::ui
{

class ExportDialog;

// The character-set label the dialog starts with: [Preferences] "ISO_character_set", a value
// without "(" replaced by DEFAULTENCODING's label, and that as one of `labels` (case aside).
int startEncoding(const std::vector<std::string> &labels);

// The character-set row of the XML dialogs: a label and the combo box `id` of the driver's
// labels, started as startEncoding says. `chosen` gives the label picked ("" none) and
// `accepted` refuses (with its alert) one the file cannot be written in.
struct EncodingRow {
    std::function<std::string()> chosen;
    std::function<bool()> accepted;
};
EncodingRow addEncodingRow(ExportDialog &dlg, EXPORT &owner, const char *id, const char *label);

// Mode 25: "Dialog_Export_Xml32". True when the export ran.
bool Xml(EXPORT &owner);
// Mode 32: "Dialog_Export_Xml32CE". True when the envelope was written.
bool XmlCE(EXPORT &owner);

} // namespace exporting::ui
