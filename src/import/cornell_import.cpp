// Writing the relevés of a Cornell condensed file; see cornell_import.h.
#include "import/cornell_import.h"

#include <algorithm>
#include <map>

#include "core/cover.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/remarks.h"
#include "database/releve_save.h"
#include "database/tadmin.h"
#include "import/file_locks.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace importing
{

namespace
{

// The largest number that fits the six digits in which RELEVE_NR is written.
constexpr long kHighestReleve = 999999;

} // namespace

// The byte \x82 is é in the DOS code pages 437 and 850. The blank after it ends the escape; a hex
// digit there would be taken into it.
std::string cornellRemarks(const std::string &label)
{
    return "Orig. relev\x82 nr: " + label;
}

// Gives -1 when refused before anything is written, otherwise the number of relevés begun, even
// after an error halfway. `matches` needs an entry for every species index in the file, and
// `coverCodes` one for each of `file.values` in the same order; neither is tested here.
long importCornell(const CornellFile &file, const std::vector<CornellMatch> &matches,
                   const CornellChoices &choices, core::Progress *meter)
{
    const bool numbers = choices.scale == "98" || choices.scale == "99";
    const bool intoField = !choices.coverField.empty();
    // Only the ordinary route looks up `coverCodes`. Number scales and a separate cover field work
    // from the file's value, so blanks in the map do not matter there.
    if (!numbers && !intoField && std::any_of(choices.coverCodes.begin(), choices.coverCodes.end(),
                                [](const std::string &c) { return xbase::AllTrim(c).empty(); })) {
        core::prompt().alert("Not all cover values have been translated");
        return -1;
    }
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find("hab");
    xbase::WorkArea *abu = ws.find("abu");
    xbase::WorkArea *rem = ws.find("rem");
    if (!hab || !abu || !rem) return -1;
    core::TCOVER cover;
    if (!cover.Set(choices.scale)) {
        core::prompt().alert("Unknown cover scale '" + choices.scale + "'");
        return -1;
    }
    // Locked before the highest number is read, so that no other user can append relevés in
    // between and take the same numbers.
    FileLocks locks;
    if (!locks.take(*hab) || !locks.take(*abu) || !locks.take(*rem)) {
        core::prompt().alert("Unable to lock the database");
        return -1;
    }
    const std::optional<long> last = database::highestReleveNumber(*hab);
    // File indices are added to this: after relevé 1200, index 3 becomes 1203. In an empty table
    // whose range starts at 5001 the offset is 5000, so index 1 gets 5001. Gaps between indices
    // remain gaps.
    const long offset = last ? *last : std::max(0L, database::allowedReleveRange(*hab).low - 1);
    if (offset + file.highestReleve > kHighestReleve) {
        core::prompt().alert("The releves of this file would be numbered past " +
                             xbase::Str(double(kHighestReleve), 6) + "; nothing has been imported");
        return -1;
    }
    const int labelField = choices.labelField.empty() ? -1 : hab->fieldIndex(choices.labelField);
    const bool intoRemarks = xbase::Upper(choices.labelField) == "REMARKS";
    const int layerField = abu->fieldIndex("LAYER");
    const int coverField = abu->fieldIndex("COVER_CODE");
    const double numberMax = double(choices.scale == "98" ? core::kMaxNumber98 : core::kMaxNumber99);
    const int valueField = intoField ? abu->fieldIndex(choices.coverField) : -1;
    if (intoField && valueField < 0) {
        core::prompt().alert("The species table has no field " + xbase::Upper(choices.coverField));
        return -1;
    }
    // When the values go into another field, every row still gets a cover code: the first of the
    // scale, or an empty one if the scale has no codes.
    const std::string firstCode = cover.aCode.empty() ? std::string() : cover.SaveCode(cover.aCode.front());
    core::ERRORS *log = core::OERRORS();
    if (log) log->Open();
    if (meter) meter->setTotal(static_cast<long long>(file.lines.size()));
    // Remembers which relevés have their header, so an index spread over several lines, adjacent
    // or not, gets one header record.
    std::map<long, bool> written;
    long count = 0;
    long done = 0;
    const auto error = core::MYHANDLER([&] {
        for (const CornellLine &line : file.lines) {
            if (meter) meter->set(++done);
            const long releve = offset + line.index;
            if (!written.count(releve)) {
                written[releve] = true;
                hab->appendBlank(false);
                hab->replace("RELEVE_NR", xbase::Value::number(double(releve), 6));
                if (database::TADMIN *admin = database::oAdmin(); admin && admin->lOpen)
                    admin->Append(releve);
                hab->replace("COVERSCALE", xbase::Value::character(choices.scale));
                // Indices start at 1 because 0 ends the data block, hence the subtraction.
                const std::string label = size_t(line.index) <= file.labels.size()
                                              ? xbase::RTrim(file.labels[size_t(line.index - 1)])
                                              : std::string();
                if (intoRemarks) {
                    const std::string text = cornellRemarks(label);
                    hab->replace("REMARKS", xbase::Value::character(text));
                    core::SAVEREMARKS(releve, text);
                } else if (labelField >= 0 && hab->table().field(labelField).type == 'C') {
                    hab->replace(labelField, xbase::Value::character(label));
                }
                ++count;
            }
            for (const CornellCouplet &c : line.couplets) {
                const CornellMatch &m = matches[size_t(c.species - 1)];
                // An unmatched species is left out, but the relevé's header stays even if none of
                // its species is matched.
                if (m.speciesNr <= 0) continue;
                abu->appendBlank(false);
                abu->replace("RELEVE_NR", xbase::Value::number(double(releve), 6));
                abu->replace("SPECIES_NR", xbase::Value::number(double(m.speciesNr), 5));
                if (intoField) {
                    abu->replaceRaw(coverField, firstCode);
                    const xbase::FieldInfo &f = abu->table().field(valueField);
                    // The inner handler confines a value the field does not accept to its own row:
                    // it is logged, the row stays and the import goes on.
                    const auto bad = core::MYHANDLER([&] {
                        abu->replace(valueField, f.type == 'N' || f.type == 'F'
                                                     ? xbase::Value::number(c.value, f.width, f.decimals)
                                                     : xbase::Value::character(c.text));
                    });
                    if (bad && log)
                        log->Write(releve, "Input error field '" + f.name + "' (" + bad->what() + ")");
                } else {
                    // The search finds an exact match because the reader put this same number into
                    // the ascending `values`. With values 1, 2.5 and 7, a cover of 2.5 is at
                    // position 1 and takes `coverCodes[1]`.
                    const auto at = std::lower_bound(file.values.begin(), file.values.end(), c.value);
                    const std::string shown =
                        numbers ? xbase::AllTrim(xbase::Str(std::min(c.value, numberMax), 10, 0))
                                : choices.coverCodes[size_t(at - file.values.begin())];
                    abu->replaceRaw(coverField, cover.SaveCode(shown));
                }
                if (layerField >= 0)
                    abu->replace(layerField,
                                 xbase::Value::number(double(m.layer ? m.layer : choices.nLayer), 1));
            }
        }
        // Reached only when all lines went through; inside the handler, so that a failing commit
        // is reported like any other error.
        hab->commit();
        abu->commit();
        rem->commit();
    });
    if (log) log->Close();
    if (error)
        core::prompt().alert(std::string("Error importing the Cornell condensed file (") + error->what() +
                             ")");
    return count;
}

} // namespace importing
