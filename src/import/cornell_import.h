// Writing the relevés of a read Cornell condensed file into the open database: one new
// relevé per relevé index (numbered from the database's offset), its label into a header
// text field or the remarks, one species row per matched couplet with the value's code.
#pragma once

#include <string>
#include <vector>

#include "import/cornell_format.h"

namespace core
{
class Progress;
}

namespace importing
{

// The species a code was matched to (number 0: unmatched, its couplets are skipped).
struct CornellMatch {
    long speciesNr = 0;
    int layer = 0;
};

struct CornellChoices {
    std::string scale;                   // the target scale's code
    std::vector<std::string> coverCodes; // the displayed code of each of the file's values
    std::string labelField;              // the header field of the labels; "REMARKS" for the remarks
    int nLayer = 0;                      // the layer of rows whose code gave layer 0
    std::string coverField;              // a species field for the values ("" : COVER_CODE); scale "04"
};

// The text the remarks get for a label.
std::string cornellRemarks(const std::string &label);

// Writes the relevés. Refused before anything is written (with its message): a cover value
// without a code, numbers that would pass 999,999, a lock that is not granted. Returns the
// number of relevés written, -1 when refused.
// Input errors of single values go to the message log. `meter` moves per data line.
long importCornell(const CornellFile &file, const std::vector<CornellMatch> &matches,
                   const CornellChoices &choices, core::Progress *meter = nullptr);

} // namespace importing
