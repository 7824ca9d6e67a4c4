// EXPORT: one Export menu action. The constructor checks the selection, saves the browse
// state, scans the databases that hold the selected relevés, runs the mode's dialog (which
// calls its writer) and restores the browse state and the export folder on every way out.
#pragma once

#include <string>
#include <vector>

#include "core/global.h"
#include "core/layer_values.h"
#include "xbase/dbf_table.h"

namespace core
{
class Progress;
}

namespace exporting
{

// A database holding selected relevés: {upper-case name, area letter, folder}.
struct SelDbf {
    std::string name;
    std::string area;
    std::string path;
};

class EXPORT
{
  public:
    // New: runs the whole export of the mode.
    explicit EXPORT(int nMode);

    std::string cTarget; // aInfo element 1: the target folder, padded to 255
    bool lSave = false;
    bool bValid = false;
    int nProgress = 0;
    std::vector<SelDbf> aSelDbfs;
    xbase::DbStruct aCumHabFlds;            // cumulative header-table structure
    xbase::DbStruct aCumAbuFlds;            // cumulative species-table structure, at most 7 once merged
    std::vector<core::DictRow> aComHabFlds; // header fields every database delivers, as dictionary entries
    core::LayerOptions aCombine;
    int nMode = 0;
    std::vector<std::string> aEncoding;
    bool dialogResult = false; // what the dialog method returned

    void Scan(core::Progress &oMeter);
    void ComHabFlds(bool lGraph = false);

  private:
    void New(int mode);
    void mergeStructures();
    void mergeComHabFlds();
};

// _EXPORT(nMode): the Export menu's command.
void _EXPORT(int nMode);

// A name from the dictionary-entry row (position 2) and its type, width and decimals (3-5).
std::string entryName(const core::DictRow &row);
char entryType(const core::DictRow &row);
int entryWidth(const core::DictRow &row);
int entryDecimals(const core::DictRow &row);

} // namespace exporting
