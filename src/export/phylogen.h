// The phylogeny of the popup folder (phylogen.dbf: SPECIES_NR and one node text PHYLOGEN per
// row, a species may have several rows) and what is made of it with the species of relevés:
// the node statistics and cover classes per relevé of the selection (phylogen.csv and
// cover.csv), the mean phylogenetic distance between the species of every relevé of the open
// database (two header fields), and the occurrence table of the FLOR program.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace exporting
{

class ExportRun;
class EXPORT;

// The cover class 1 to 9 of a percentage.
int TRANSCOVER(double nPercent);
// Path lengths past the common leading characters of both, plus 1.
double DISTANCE(const std::string &cPath1, const std::string &cPath2);
// The standard deviation of the values around `nMean`; 0 for fewer than two values. Never
// below 0, so rounding cannot make it NaN.
double STDEV(const std::vector<double> &aValues, double nMean);

// Reads phylogen.dbf of the popup folder (its name in any case); false when it is missing or
// cannot be read. CLOSEPHYLOGENDB lets go of it.
bool OPENPHYLOGENDB();
void CLOSEPHYLOGENDB();
// The path (right-trimmed PHYLOGEN of the first row) of every number the phylogeny holds.
std::vector<std::string> GETDATA(const std::vector<int> &aSpeciesNrs);

// phylogen.csv and cover.csv in the folder for the relevés of the selection, replacing both
// together; false when the phylogeny did not open, a file could not be made or the run was
// cancelled (the earlier files stay then).
bool EXP_PHYLOGEN(ExportRun &run, const std::string &cFolder);
// PHYLO_DIST and PHYLO_STDV of every relevé of the open database with two or more species
// on the phylogeny, the fields added when missing. The header table is rewritten beside and
// swapped in whole. False when nothing was written.
bool MEANPHYLOGENETICDISTANCE();
// The FLOR table `cFile` (its extension replaced by ".dbf") with one record per species row
// of the selected relevés. False after "Unable to open file '...'!" or when cancelled.
bool EXP_FLOR(ExportRun &run, const std::string &cFile);

// A writer run behind the progress meter with Cancel, `text` its title and text.
bool runUnderMeter(const std::string &text, const std::function<bool(ExportRun &)> &writer);

// Mode 26: the folder, the questions before replacing, the run under the meter.
bool Phylogen(EXPORT &owner);
// Mode 37: the file, the run under the meter.
bool Flor(EXPORT &owner);

} // namespace exporting
