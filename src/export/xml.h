// The standard XML interchange file ("Plot_package"): the selected relevés of any number of
// databases with their provenance, and what a receiving installation needs to rebuild them
// (the cover scales, references and popup codes used, the species that occur, the whole
// dictionary template). One element per line, indented by tabs, lines ended by CR LF; every
// text value goes through PROCESSSTRINGEXPORT. The file can be zipped and the archive handed
// to the user's mail program.
//
// The bytes are ANSI whatever the dialog's character set says, so the declaration must name
// the ANSI code page in use: a label naming another one is refused before anything is written.
#pragma once

#include <optional>
#include <string>

#include "xbase/dbf_table.h"

namespace exporting
{

class ExportRun;

// The options of an XML export, named after their elements.
struct XmlInfo {
    std::string e1Folder;                // target folder
    std::string e2File = "pwexport.xml"; // file name
    bool e3SkipEmpty = false;            // leave out relevés without species rows
    bool e4 = false;                     // not read
    std::string e5Encoding;              // character-set label ("Windows-1252 (Latin 1)")
    bool e6 = true;                      // not read
    bool e7MembersOnly = false;          // share with members only
    std::string e8Description;
    std::string e9Email;    // the sender's address, written into the file
    bool e10Mail = false;   // zip the file and mail the archive
    bool e11Upload = false; // never offered: the upload is not built
};

// The full path of the file: the folder as given, the file name right-trimmed and lower-cased.
std::string xmlFilePath(const XmlInfo &aInfo);
// The archive of an XML file: its folder, its name without extension in lower case, ".zip".
std::string xmlZipPath(const std::string &xmlPath);
// The encoding name of a label: the part before " (".
std::string encodingName(const std::string &label);
// The refusal of a character-set label that does not name the ANSI code page the file is
// written in; nothing for the right one.
std::optional<std::string> encodingRefusal(const std::string &label);

// n tab characters.
std::string TABS(int n);

// Writes the file of the selection and, with e10Mail, the archive, which goes to the mail
// program. False when nothing was written (refused, cancelled, failed).
bool EXP_XML(ExportRun &run, XmlInfo &aInfo, const xbase::DbStruct &aCumHabFlds,
             const xbase::DbStruct &aCumAbuFlds);

// Compresses the complete file `source` into the archive `archive` as one entry `entryName`
// at level 9, under the wait text "Compressing XML file...". False after "Unable to
// compress " + the XML file's path in capitals.
bool ZIPXMLFILE(const std::string &source, const std::string &entryName, const std::string &archive,
                const std::string &xmlPath);
// Hands the archive to the mail program with the subject "Plotwise for Windows XML file"; the
// user names the recipients there. False after "Unable to send e-mail".
bool SENDEMAIL(const std::string &archive);

} // namespace exporting
