// The Cornell condensed species file: a heading with the Fortran format of the relevé
// lines, the relevé lines of couplets {species index, value}, the end line "0000", the
// species codes and the relevé labels, 8 characters each and 10 to a line.
//
// Sequence numbers and species indices are written in 5 characters while the largest of
// them fits; otherwise every integer field is one character wider and the format line says
// so, so a large export never holds "*****" where a number belongs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/layer_values.h"
#include "species/species_codes.h"
#include "xbase/dbf_table.h"

namespace exporting
{

class ExportRun;

// The options of a Cornell export, named after their elements.
struct CornellInfo {
    std::string e1Folder;                // target folder
    std::string e2File = "pwexport.cc!"; // output file name
    int e3Header = 1;                    // 1 Classic, 2 CANOCO, 3 VESPAN
    int e4Transform = 1;                 // 1 percentages ... 6 absence/presence
    std::string e5LabelField;            // header field that labels a relevé
    std::string e6Title;                 // blank: "Selection: n releves"
    core::LayerOptions e7Layers;         // layer options
    bool e8ExcludeEmpty = true;          // leave relevés without species out
    int e9Parameter = 1;                 // 1 cover, n > 1 species field n + 3
    xbase::DbStruct e10AbuFields;        // species-table structure
    int e11Codes = 1;                    // 1 letter codes, 2 old 8-character codes
    std::optional<species::EcoExclusion> e12Exclude;
    bool e13Dummy = false; // dummy species in an empty relevé
};

// The text of the file, line by line, without line ends.
class CornellFormat
{
  public:
    // w and d: width and decimals of a value; intWidth: of sequence numbers and indices.
    CornellFormat(int w, int d, int intWidth = 5) : w_(w), d_(d), intWidth_(intWidth) {}
    // The integer width for the largest sequence number or species index.
    static int widthFor(long largest) { return largest > 99999 ? 6 : 5; }
    int perLine() const { return 75 / (6 + w_); } // n
    std::string formatText() const;               // "(I5,5(I5,F8.2))"
    std::vector<std::string> heading(int header, const std::string &title) const;
    // Str(index, intWidth) + Str(value, w, d).
    std::string couplet(long index, double value) const;
    void appendCouplet(std::string &line, long index, double value) const;
    // The relevé's lines: n couplets after the sequence number per line (sorted texts).
    std::vector<std::string> releveLines(long seq, const std::vector<std::string> &couplets) const;
    // 8-character items, 10 to a line.
    static std::vector<std::string> tenPerLine(const std::vector<std::string> &items);

  private:
    int w_, d_, intWidth_;
    // The texts of the values written lately: a file holds millions of couplets but few
    // distinct values (the classes of the cover scales).
    struct ValueText {
        uint64_t bits = 0;
        bool used = false;
        std::string text;
    };
    mutable std::array<ValueText, 64> values_{};
    void appendValue(std::string &line, double value) const;
};

// The label of a relevé from a header value: a number as Str(v, 8), text cut to 8, other
// types through cValToChar cut to 8; K when the value is empty.
std::string cornellLabel(const xbase::Value &value, const std::string &key);

// Writes the file of the selection; false when nothing was written (cancelled, failed).
bool EXP_CORNELL(ExportRun &run, CornellInfo &aInfo);

} // namespace exporting
