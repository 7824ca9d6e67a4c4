// The JUICE input files: the header data of the chosen fields as a fixed-width file with its
// structure file (name.exp, name.str) and the species data as a Cornell condensed file
// (name.cc!), written together: a cancel or failure leaves every earlier file as it was.
#pragma once

#include <string>
#include <vector>

#include "core/global.h"
#include "core/layer_values.h"

namespace exporting
{

class ExportRun;

struct JuiceInfo {
    std::string folder;
    std::string name = "pwexport"; // common file name without extension
    bool includeHeader = true;
    core::LayerOptions layers;
};

bool EXP_JUICE(ExportRun &run, const JuiceInfo &info, std::vector<core::DictRow> &aFields,
               const std::vector<int> &aChosen);

} // namespace exporting
