// The import of relevés recorded in the field edition on the handheld device: data-set
// files "releves_*.xml" that pdalink copies from the device into the private temporary
// folder. The file is read line by line as the device writes it (one element per line):
// the device's dictionary adds the header and species fields the tables lack, then the
// plot rows and the species rows are written into the open database under file locks.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace importing
{

inline constexpr int kFieldImport = 15;

// The options of "IMPORT_XML_CE".
struct XmlCeOptions {
    bool overwrite = false;       // 101 "Overwrite existing releves"
    bool overwriteEnabled = true; // 101 is offered (the header table holds relevés)
    bool scan = true;             // 102 "Automatically scan the PDA for export files"
    bool addXY = false;           // set by "&Oke": add the coordinate fields
};

// The dialog, which the ui implements and start-up installs: true for "&Oke".
using XmlCeDialog = std::function<bool(XmlCeOptions &)>;
void installXmlCeDialog(XmlCeDialog dialog);

// The dialog with its starting values; true for "&Oke".
bool DIALOG(XmlCeOptions &options);
// Import type 15, the menu action.
void IMP_XML_CE();
// Reads one file into the open database; false on a refusal or failure (after its message).
bool IMPORTXMLCE(const std::string &file, bool lOverwrite, bool lAddXY);
// Erases every "releves_*.xml" of the private temporary folder.
void DELETEFILES();
// The value of an element line: between the first ">" and the next "<" (to the end without one).
std::string GETVALUE(std::string_view cLine);
// The element name of a line: between its first character and the first ">".
std::string GETFIELD(std::string_view cLine);

} // namespace importing
