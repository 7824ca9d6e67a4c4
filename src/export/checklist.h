// The species check list (mode 18): every accepted species of the selected relevés once,
// optionally with the numbers of the relevés it occurs in.
#pragma once

#include <string>

namespace exporting
{

class ExportRun;

// The options of the check list, named after their elements.
struct CheckListInfo {
    std::string e1Folder;
    std::string e2File = "checklst.txt";
    int e3Sort = 1;          // 1 alphabetically, 2 systematically
    int e4Layout = 1;        // 1 semicolon delimited, 2 fixed length
    bool e5Releves = false; // the relevé numbers after each species
};

// True when the file was written; a cancelled run writes nothing.
bool EXP_CHECKLST(ExportRun &run, CheckListInfo &aInfo);

} // namespace exporting
