// Small writers of fixed text layouts for outside programs: the TABELKOP header file, the
// FLORON header and species files, the EVVEGETA project file; and the KRZ job, which fills
// two result fields of a table of class counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace exporting
{

class ExportRun;
class EXPORT;
class ReleveView;

struct TabelkopInfo {
    std::string e1Folder;
    std::string e2File = "pwhabitx.xas";
    bool e3ExcludeEmpty = true; // leave out relevés that have no species
};
bool EXP_TABELKOP(ExportRun &run, TabelkopInfo &aInfo);

// Writes "kop.txt" and "srt.txt" into the folder; they replace the earlier ones together.
bool EXP_FLORON(const std::string &cFolder);
// Mode 24: the folder picker, the overwrite questions, the wait box and "Klaar!".
bool Floron(EXPORT &owner);

struct EvvegetaInfo {
    std::string e1Folder;
    std::string e2File = "pwexport.prj";
};
bool EXP_EVVEGETA(ExportRun &run, EvvegetaInfo &aInfo);

// The table of [Data jobs] "Krz": per record MEDIAAN and MAX_BEDEK from fields 3 to 102.
// False (after a message) when it cannot be had.
bool EXP_KRZ();

// The text of a header value as a fixed layout takes it: character fields as stored,
// numbers as Str with their width, dates as "YYYYMMDD".
std::string layoutText(const xbase::Value &v);
// A header value as a number: numbers as they are, text through Val, anything else 0.
double layoutNumber(const xbase::Value &v);
// A field of the header table the walk stands on, by name in any case; nothing when the
// table lacks it.
std::optional<xbase::Value> headerField(std::string_view name);
// The first digits of a selection too large for a fixed column of `width` digits: false
// after the stop message naming the limit.
bool fitsColumn(long count, int width, const std::string &what);

} // namespace exporting
