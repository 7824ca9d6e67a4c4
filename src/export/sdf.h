// The SDF export (mode 6): the header data, species data and remarks of the selection as
// three fixed-width text files, and a fourth file describing their layout.
#pragma once

#include <string>

#include "xbase/dbf_table.h"

namespace exporting
{

class ExportRun;

// The options of the SDF export, named after their elements.
struct SdfInfo {
    std::string e1Folder;
    std::string e2Header = "pwexport.hab";
    std::string e3Species = "pwexport.abu";
    std::string e4Remarks = "pwexport.rem";
    std::string e5Structure = "pwexport.str";
};

// Writes the four files over the cumulative header and species structures. True when they
// were written; a cancelled run keeps the earlier files.
bool EXP_SDF(ExportRun &run, SdfInfo &aInfo, const xbase::DbStruct &aCumHabFlds, const xbase::DbStruct &aCumAbuFlds);

} // namespace exporting
