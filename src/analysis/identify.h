// Identification of vegetation types by the outside programs ASSOCIA and SynDiaT: the
// selected relevés go out as a Cornell file with a control file, the program runs in a
// write folder, and its ranked syntaxa come back into a result table beside the database
// ("associa.dbf" or "syndiat.dbf") and into header columns. The same class keeps the
// result table open for the header browse, which shows a relevé's results as text.
//
// The programs are Windows programs: they start through a launcher ([ASSOCIA]/[SYNDIAT]
// "Launcher", such as "wine"), and the paths written into the exchange files can be mapped
// onto a drive letter ("Drive"). Only a finished run (exit code 0) is read back, and the
// result files of an earlier run are erased before the start, so nothing stale comes in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/global_ports.h"

namespace core
{
class Progress;
}
namespace xbase
{
class WorkArea;
}

namespace analysis
{

// The answers of the "ASSOCIA options" dialog.
struct AssociaOptions {
    int method = 3;     // the ranking stored: 1 to 5
    bool ignore = true; // ignore species lacking in the reference
    double weight = 1;  // weight for present species (0-1)
    double extra = 0;   // extra weight for present species (0-1)
    double power = 0.6; // power of the qualitative index (0-1)
    int maxDif = 20;    // maximum difference in distance for alternatives (4-100)
    int altern = 10;    // maximum number of alternatives (2-10)
    friend bool operator==(const AssociaOptions &, const AssociaOptions &) = default;
};
// What "Defaults" puts into the options dialog.
inline constexpr AssociaOptions kAssociaDefaults{3, true, 0.5, 0.5, 0.4, 20, 5};

// A reference system: its name as listed (first letter upper case) and its file's stem as
// it is spelled on disk, which is what goes into the exchange files.
struct ReferenceSystem {
    std::string name;
    std::string stem;
    friend bool operator==(const ReferenceSystem &, const ReferenceSystem &) = default;
};

// One syntaxon of a relevé's ASSOCIA result: code and the four index values.
struct AssociaEntry {
    std::string code;
    double value[4] = {0, 0, 0, 0};
};

// One syntaxon of a relevé's SynDiaT result.
struct SyndiatRow {
    std::string code;
    double index[3] = {0, 0, 0};
    std::string name;
};

// The column ranges of a "pwexport.sdr" header, 1-based first and last column; 0 when the
// header did not give one.
struct SdrColumns {
    int code = 0;
    int val[2] = {0, 0}, sat[2] = {0, 0}, sim[2] = {0, 0}, nam[2] = {0, 0};
};

// ---- exchange texts (identify_exchange.cpp) ----

// Numbers as the programs read them: plain decimals without blanks ("0.6", "20", "0.05").
std::string plainNumber(double value);
// A path as the program sees it: with a drive ("Z:") the drive plus the path with "\"
// separators, as Wine maps "/"; without one the path as it is.
std::string exchangePath(const std::string &path, const std::string &drive);
// The lines of "associa.dat" for a program year (2006 and later, 2005, or older).
std::vector<std::string> associaDatLines(int version, const AssociaOptions &options, bool diagnostics,
                                         bool save, const std::string &identDir,
                                         const std::string &systemStem, const std::string &synFile,
                                         const std::string &writeDir, const std::string &drive);
// The lines of "syndiat.cmd".
std::vector<std::string> syndiatCmdLines(const std::string &writeDir, const std::string &system,
                                         const std::string &optionSet, bool batch, const std::string &drive);
// USERPATH: the SynDiaT user folder named in "fieldrec2.ini" of the SynDiaT folder, "/"
// terminated; "" when the file, the line or the folder is missing.
std::string USERPATH(const std::string &syndiatDir, const std::string &drive = {});
// The files of one extension in a folder as reference systems, by name ("*.sys" ...).
std::vector<ReferenceSystem> referenceSystems(const std::string &folder, const std::string &extension,
                                              bool sorted = true);
// The year class of the ASSOCIA program: 2006, 2005 or 2004 (older), from [ASSOCIA]
// "Version" when it holds one of those, else from the file's modification date.
int associaVersion(const std::string &program);
// Lines joined with CR LF, one after the last.
std::string crlfText(const std::vector<std::string> &lines);

// ---- result files (identify_results.cpp) ----

// The entries of one 15-line block of "typall.out" for method 3: up to `maxAlt` fields of
// line 8, stopping at an empty code; values 2-4 from lines 9-11, held between -99 and 999,
// as value 1 is. Nothing when the block is short or its relevé number is not a number.
struct AssociaBlock {
    long releve = 0;
    std::vector<AssociaEntry> entries;
};
std::optional<AssociaBlock> parseTypallBlock(const std::vector<std::string> &lines, int maxAlt);
// A header line of "pwexport.sdr" that sets a column range (COD, VAL, SAT, SIM, NAM).
void readSdrHeader(const std::string &line, SdrColumns &columns);
// The relevé number in positions 2 to 9 of a line; 0 when there is none.
long sdrNumber(const std::string &line);
// One syntaxon line of a block; TORBALIN codes are put in capitals with "-R"/"-D" as "RG"/"DG".
SyndiatRow sdrRow(const std::string &line, const SdrColumns &columns, bool torbalin);

// The windows of the identification, installed by the dialogs library.
class IDENTIFY;
class IdentifyDialogs
{
  public:
    virtual ~IdentifyDialogs() = default;
    // "_classify_associa" and "_classify_syndiat": collect the settings and, on Execute,
    // run the identification behind the dialog's meter. False when cancelled.
    virtual bool associa(IDENTIFY &identify) = 0;
    virtual bool syndiat(IDENTIFY &identify) = 0;
};
void setIdentifyDialogs(IdentifyDialogs *dialogs);
IdentifyDialogs *identifyDialogs();

class IDENTIFY
{
  public:
    // ---- data, as declared ----
    int nProg = 1;             // 1 ASSOCIA, 2 SynDiaT
    std::string cProgram;      // the program file
    int nStore = 0;            // alternatives stored in header columns
    bool lSave = false;        // keep the exchange files in cWriteDir
    bool lAssocia = false;     // the program file exists
    bool lAssocia2005 = false; // ASSOCIA of 2005 or later
    bool lAssocia2006 = false; // ASSOCIA of 2006 or later
    bool lNewSysTable = false; // the system is "PG-2005"
    bool lSelected = false;
    std::string cWriteDir; // folder of the exchange files
    bool lIsOpen = false;  // "associa" holds this object's result table
    std::string cAssFile;  // the result table without extension
    long nDeleted = 0;     // result rows deleted in this object's life
    std::string cSystem;   // the chosen reference system (its file stem)
    bool lMultipleDbfs = false;
    bool lGo = true;
    bool lDiagn = false;

    // The dialogs' further state.
    AssociaOptions options;
    std::string cOptionSet; // SynDiaT option set ("" none)
    bool lBatch = true;     // SynDiaT run mode

    // ---- methods ----
    // `folder`: the database folder whose result table is meant (nil: the open database's).
    explicit IDENTIFY(const std::string &folder = {});
    ~IDENTIFY();
    IDENTIFY(const IDENTIFY &) = delete;
    IDENTIFY &operator=(const IDENTIFY &) = delete;

    void Run();
    // The settings of the dialogs ([ASSOCIA], [SYNDIAT]); written back unless cancelled.
    void readSettings();
    void writeSettings() const;
    // The reference systems of the chosen program, and SynDiaT's option sets.
    std::vector<ReferenceSystem> associaSystems() const;
    std::vector<ReferenceSystem> syndiatSystems() const;
    std::vector<ReferenceSystem> syndiatOptionSets() const;
    // Whether the "alternatives to store" field may change: a header table is open and the
    // user may edit it.
    bool storeEditable() const;

    // The runs the dialogs' Execute buttons start; `lCancel` is set by their Cancel button.
    void ExecAssocia(core::Progress &progress, bool &lCancel);
    void ExecSyndiat(core::Progress &progress, bool &lCancel);
    // The exchange files 2 to 5; false (after the message) when a path cannot be written
    // into them or a file could not be written.
    bool BatchAssocia();
    bool BatchSyndiat();
    // "pwexport.cc!" of the selection; false when it was not written.
    bool CreateCornell(core::Progress &progress, bool &lCancel);

    // Result files (identify_results.cpp).
    void ReadAssResults(core::Progress &progress, int method, int maxAlt, bool &lCancel);
    void ReadSynResults(core::Progress &progress, bool &lCancel);
    void Write2Syndiat(long releve, const std::vector<SyndiatRow> &rows);

    // The result table (identify_table.cpp).
    bool Open(bool keepEmpty = false, const std::string &folder = {});
    bool BOpen(bool keepEmpty = false);
    void CreateAssDbf();
    std::string Refresh(bool indent = true);
    struct Evaluated {
        std::string code;
        std::optional<double> index[4];
        std::string description;
    };
    std::vector<Evaluated> Evaluate();
    void Close();
    // The SYNTAXNAME of the current relevé's result row nn when its code, padded to the
    // header column's 8 characters, is `cell`; "" otherwise (and for ASSOCIA).
    std::string SyndiatName(int nn, const std::string &cell);

    // The process of the last run: its exit code and whether it was stopped (for tests and
    // the dialogs' status).
    std::string lastFailure;

  private:
    std::string programName() const { return nProg == 1 ? "ASSOCIA" : "SynDiaT"; }
    std::string section() const { return nProg == 1 ? "ASSOCIA" : "SYNDIAT"; }
    std::string setting(const std::string &key) const;
    std::vector<std::string> launcher() const;
    std::string drive() const;
    bool findProgram();
    bool prepareWriteDir(std::string &made);
    void eraseResults() const;
    bool runProgram(core::Progress &progress, bool &lCancel);
    bool runOne(core::Progress &progress, bool &lCancel, const std::function<bool()> &batch,
                const std::function<void()> &read);
    bool addHeaderColumns(int count);
    bool openResultsForStore(const std::string &failure);
    void finishStore(const std::string &cleaning, bool reopen);
    void clearColumns(xbase::WorkArea &hab, const std::vector<std::string> &prefixes);
    void reopenAfterColumns();

    std::string savedWriteDir_;
    bool columnsAdded_ = false;
    int version_ = 2006;
};

// _IDENTIFY: a new object runs when it may.
void _IDENTIFY();

} // namespace analysis
