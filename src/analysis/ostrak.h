// The saline-marsh vegetation key (TOstrak): a relevé's species are mapped onto the key's
// species codes, and nine criteria over species groups and covers, tried in order, give the
// type code and the main group (0 to 8). The batch run writes them into the header fields
// OSTRAK2009 and HOOFD2009 of every relevé of the open database.
//
// The key's tables (base folder + "Ostrak/") are data the user supplies. Every group a rule
// names must be in them: a missing group would silently count as empty and classify
// relevés wrongly, so the key refuses to run instead.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/cover.h"

namespace core
{
class Progress;
}

namespace analysis
{

// The groups the rules name.
const std::vector<std::string> &ostrakRuleGroups();

class TOstrak
{
  public:
    using Codes = std::vector<std::string>;

    // ---- data, as declared ----
    std::string cOstrakDir;
    std::map<std::string, double> hReleve;             // key code -> cover of the current relevé
    std::unordered_map<int, std::string> hSpeciesList; // species number -> key code
    std::map<std::string, Codes> hSpeciesGroups;       // group -> its codes
    bool lOke = true;
    std::string cResult;
    struct DetailRow {
        std::string code, cover, groups;
    };
    std::vector<DetailRow> aReleve;
    std::string cReleve;
    double nTotalCover = 0;
    int nMainGroup = -1;
    bool lDetails = false;
    bool lCoverIncludeAlgaeAndLitter = false;
    std::vector<std::string> missingGroups; // groups the rules name that the tables lack

    // Reads the groups and the species list from the key folder (base folder + "Ostrak/"
    // when none is given); lOke false when either cannot be read or a group is missing.
    explicit TOstrak(const std::string &folder = {});

    bool ReadSpeciesGroups();
    bool OpenOstrakSpeciesList();

    // The current relevé of "hab"/"abu": false (after a log line) when its cover scale is
    // unknown or a number scale, which the key cannot read as percentages.
    bool ReadReleve();
    void IdentifyReleve();
    // The covers of a relevé given directly (code -> cover) with its total cover.
    void setReleve(const std::map<std::string, double> &covers, double total);

    // The batch run over the open database; false when it could not start.
    bool Identify(core::Progress &progress, bool &lCancel);

    std::string ExistsInGroups(const std::string &code) const;

    // ---- the rule notation ----
    double CS(const std::string &x) const;
    double CG(const std::string &group, const std::string &except = {}) const;
    double CG(const Codes &list, const std::string &except = {}) const;
    Codes MergeGroups(const std::vector<std::string> &groups) const;
    bool OnlyInGroup(const Codes &list) const;
    bool HighestCoverInGroup(const std::string &x, const Codes &group, const std::string &name = {}) const;
    bool HighestCoverInGroup(const std::string &x, const std::string &group) const;
    bool HighestCoverInGroupEx(const Codes &list, const Codes &group) const;
    double HighestCoverInGroupExx(const std::string &group) const;
    bool HighestCoverInReleve(const std::string &x) const;
    bool MinNrOfSpeciesInGroup(const Codes &group, int k) const;
    bool MinNrOfSpeciesAndMinCoverInGroup(const Codes &group, int k, double c) const;
    const Codes &group(const std::string &name) const;

  private:
    bool Criterium00();
    bool Criterium0();
    bool Criterium1();
    bool Criterium2();
    bool Criterium3();
    bool Criterium4();
    bool Criterium5();
    bool Criterium6();
    bool Criterium7();
    bool Criterium8();
    bool apply(int main, const std::string &code);
    Codes plus(const std::string &g, const Codes &more) const;
    core::TCOVER cover_;
    std::string scale_ = "\x01"; // the scale cover_ holds (none yet)
    bool scaleKnown_ = false;
    std::array<int, 3> abuFields_{-1, -1, -1};
    std::vector<int> accepted_ = std::vector<int>(100000, 0); // species number -> accepted, 0 unknown
};

// OSTRAKIDENTIFICATION: the key's dialog over the open database. _OSTRAKIDENTIFICATION:
// the details of the current relevé.
void OSTRAKIDENTIFICATION();
void _OSTRAKIDENTIFICATION();

// The key's windows, installed by the dialogs library.
class OstrakWindows
{
  public:
    virtual ~OstrakWindows() = default;
    // "_classify_ostrak": Execute runs `run` behind the dialog's meter.
    virtual void dialog(const std::function<void(core::Progress &, bool &)> &run) = 0;
    // "OSTRAK_RESULT": the species of a relevé with their codes, covers and groups.
    virtual void result(const std::vector<TOstrak::DetailRow> &rows) = 0;
};
void setOstrakWindows(OstrakWindows *windows);

} // namespace analysis
