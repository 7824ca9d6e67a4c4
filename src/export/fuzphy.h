// The FuzPhy input files: a header file of comma-separated field values, one line per
// relevé, and a species file of species codes and cover codes, eight pairs to a line.
#pragma once

#include <string>

#include "core/layer_values.h"
#include "xbase/dbf_table.h"

namespace exporting
{

class ExportRun;

struct FuzPhyInfo {
    std::string e1Folder;
    std::string e2Header = "pwexport.hab";
    std::string e3Species = "pwexport.spe";
    core::LayerOptions e4Layers;
};

// The header file's first line: the names of the fields but the remarks (field 36), each
// cut to 8 characters, joined with ",".
std::string fuzphyNames(const xbase::DbStruct &aCumHabFlds);
bool EXP_FUZPHY(ExportRun &run, FuzPhyInfo &aInfo, const xbase::DbStruct &aCumHabFlds,
                const xbase::DbStruct &aCumAbuFlds);

} // namespace exporting
