// Reading a Cornell condensed species file: `FORMAT`, the descriptor of its heading (the
// Fortran format line and the couplet count), and the file's three blocks (the data lines
// of couplets, the eight-character species codes, the relevé labels), read and checked
// before anything is written.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace importing
{

class FORMAT
{
  public:
    int WidthRel = 0;
    int WasteSpace = 0;
    int Couplets = 0;
    int WidthSpec = 0;
    int WidthCov = 0;
    int Decimals = 0;
    bool IsThirdLine = false;
    bool IsVespan = false;
    bool IsWrong = false;
    std::vector<std::string> aLines;

    // The title and the format line (on the second line or else the third); leaves the
    // reader at the first data line.
    void Scan(int nHandle);
    // One format line, and the couplet-count line after it when there is one.
    void Read(int nHandle);
    // The format line alone.
    void parse(const std::string &cLine);
};

// A refused file: the text names the line and what is wrong. Empty when the text reader
// has shown its own message already (a line it will not hold).
class CornellError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

struct CornellCouplet {
    int species = 0;  // 1-based index into the codes
    std::string text; // the value as written, trimmed
    double value = 0;
};

struct CornellLine {
    long index = 0; // the relevé index
    long lineNo = 0;
    std::vector<CornellCouplet> couplets;
};

struct CornellFile {
    FORMAT format;
    std::vector<CornellLine> lines;
    long highestReleve = 0;
    int highestSpecies = 0;
    std::vector<std::string> codes;  // in capitals, as many as the highest species index
    std::vector<std::string> labels; // as many as the highest relevé index (blank when missing)
    std::vector<double> values;      // the distinct values, ascending
    bool lOrdinal = false;           // the largest value is at most 9
};

// Reads and checks `cFile`. `withBlocks` false reads the data lines only (a resumed
// import, whose codes and labels are in its work tables). Throws CornellError.
CornellFile readCornellFile(const std::string &cFile, bool withBlocks = true);

// The displayed code a file value gets before a scale is chosen: percentages ("00") keep
// values below 1 as they are and round the others; ordinal classes ("05") take the larger
// of 1 and the whole part.
std::string initialCoverCode(double value, bool lOrdinal);

} // namespace importing

namespace core
{
class TCOVER;
}

namespace importing
{

// The displayed codes of the file's values on the target scale: ordinal classes on an
// ordinary or percentage scale go through scale "05" (the class's percentage there), every
// other value is taken as a percentage (a number on "98"/"99").
std::vector<std::string> cornellCoverCodes(const std::vector<double> &values, bool lOrdinal,
                                           core::TCOVER &target, core::TCOVER &ordinal05);

} // namespace importing
