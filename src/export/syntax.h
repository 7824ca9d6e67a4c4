// The multivariate-analysis input files: SYNTAX 5 and SYN-TAX 2000 (a matrix file, species
// and relevé label files and, for SYNTAX 5, an information file) and TAXAL (one file of
// labelled species rows). Both write each cell as a percentage, an ordinal class or presence.
#pragma once

#include <string>

namespace exporting
{

class ExportRun;

struct SyntaxInfo {
    std::string e1Folder;
    std::string e2Matrix = "matrix.syn";
    std::string e3Species = "species.syn";
    std::string e4Releves = "releves.syn";
    std::string e5Info = "info.syn"; // SYNTAX 5 only
    int e6Values = 1;                // 1 percentages, 2 ordinal classes, 3 absence/presence
    int e7Format = 1;                // 1 SYNTAX 5, 2 SYN-TAX 2000
};

struct TaxalInfo {
    std::string e1Folder;
    std::string e2File = "pwexport.tax";
    int e3Values = 1; // as for SYNTAX
    int e4Labels = 1; // 1 species codes, 2 full species names
    std::string e5Title;
};

// A cell value as written: percentages rounded but at least 1 for a present species,
// ordinal classes and presence from the value itself.
int syntaxValue(double v, int nValues);

bool EXP_SYNTAX(ExportRun &run, SyntaxInfo &aInfo);
bool EXP_TAXAL(ExportRun &run, TaxalInfo &aInfo);

} // namespace exporting
