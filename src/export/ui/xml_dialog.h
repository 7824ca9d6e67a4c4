// The dialog of the standard XML interchange export (mode 25).
#pragma once

#include <string>
#include <vector>

namespace exporting
{
class EXPORT;
}

namespace exporting::ui
{

// The character-set label the dialog starts with: [Preferences] "ISO_character_set", a value
// without "(" replaced by DEFAULTENCODING's label, and that as one of `labels` (case aside).
int startEncoding(const std::vector<std::string> &labels);

// Mode 25: "Dialog_Export_Xml32". True when the export ran.
bool Xml(EXPORT &owner);
// Mode 32: "Dialog_Export_Xml32CE". True when the envelope was written.
bool XmlCE(EXPORT &owner);

} // namespace exporting::ui
