// The passes of a query run over one open database (query_run.h): the species passes that
// fill the work table, and the header pass that counts the relevés into the selection.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/dbfaccess.h"
#include "mainwin/query.h"
#include "mainwin/query_run.h"
#include "xbase/error.h"
#include "xbase/keep_place.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace mainwin::query_run
{

namespace
{

// Pending window messages run (and Cancel is looked at) every this many rows read.
constexpr unsigned kPollEvery = 64;

xbase::Value releveKey(long releve)
{
    return xbase::Value::character(xbase::Str(double(releve), 6, 0));
}

void useTag(xbase::WorkArea &area, const char *tag)
{
    const size_t position = area.orderPosition(tag);
    if (position == 0) throw xbase::Error(xbase::ErrorKind::NotFound, std::string("tag ") + tag);
    if (area.order() != position) area.setOrder(position);
}

class Pass
{
  public:
    Pass(QUERY &q, QuerySays &says, bool &abort, int nDb, const Compiled &compiled, const Plan &plan,
         xbase::WorkArea &hab, xbase::WorkArea &abu)
        : q_(q), says_(says), abort_(abort), nDb_(nDb), c_(compiled), p_(plan), hab_(hab), abu_(abu),
          habNr_(hab.fieldIndex("RELEVE_NR")), abuNr_(abu.fieldIndex("RELEVE_NR")),
          abuSpecies_(abu.fieldIndex("SPECIES_NR")), abuLayer_(abu.fieldIndex("LAYER")),
          abuCover_(abu.fieldIndex("COVER_CODE"))
    {
        if (habNr_ < 0 || abuNr_ < 0 || abuSpecies_ < 0)
            throw xbase::Error(xbase::ErrorKind::NotFound, "field RELEVE_NR or SPECIES_NR");
    }

    std::optional<std::string> run()
    {
        // A run reads the whole tables: the header pass's own filter would replace any filter,
        // and the scope the species window keeps on the relevé it shows would hide the others.
        xbase::KeepPlace keepHab(hab_, xbase::KeepPlace::LiftFilter),
            keepAbu(abu_, xbase::KeepPlace::LiftFilter);
        if (p_.fast) return guarded(&Pass::fast);
        const bool lists = !p_.listA.empty() || !p_.listN.empty();
        if (lists && guarded(&Pass::species)) return failure_;
        if (!lists && p_.hasAbu && !p_.hasHab) return guarded(&Pass::speciesRows);
        if (!abort_) guarded(&Pass::header);
        return failure_;
    }

  private:
    // An error while a pass runs (a text that compiled but cannot be evaluated on these
    // records) ends the run: what it selected so far would be a wrong answer.
    std::optional<std::string> guarded(void (Pass::*pass)())
    {
        try {
            (this->*pass)();
        } catch (const xbase::Error &error) {
            failure_ = error.what();
        }
        return failure_;
    }

    bool poll()
    {
        if (++polls_ % kPollEvery == 0 && says_.cancelled()) abort_ = true;
        return !abort_;
    }
    long habReleve() const { return long(hab_.table().number(habNr_)); }
    long abuReleve() const { return long(abu_.table().number(abuNr_)); }
    bool habHolds() const { return !c_.hab.valid() || c_.hab.evalLogical(&hab_); }
    bool abuHolds() const { return !c_.abu.valid() || c_.abu.evalLogical(&abu_); }
    bool count(long releve) { return q_.Count(releve, nDb_, says_, abort_); }

    // Every species row of the key (in tag "species_nr", so layer 0 reads every layer) whose
    // cover lies in the range and that satisfies the species-field condition: its relevé.
    template <class Found> void forKey(const SpeciesKey &k, Found &&found)
    {
        useTag(abu_, "species_nr");
        const bool anyCover = k.min == 0 && k.max == 24000;
        for (bool at = abu_.seek(xbase::Value::character(k.key)); at && !abu_.eof() && poll(); abu_.skip(1)) {
            if (long(abu_.table().number(abuSpecies_)) != k.species) break;
            if (k.layer != 0 && abuLayer_ >= 0 && long(abu_.table().number(abuLayer_)) != k.layer) continue;
            const long releve = abuReleve();
            if (!anyCover && (abuCover_ < 0 ||
                              !q_.CoverOke(releve, std::string(abu_.table().raw(abuCover_)), k.min, k.max)))
                continue;
            if (!abuHolds()) continue;
            found(releve);
        }
    }

    // One species alone: each relevé of its rows counts once.
    void fast()
    {
        std::unordered_set<long> seen;
        forKey(p_.listA.front(), [&](long releve) {
            if (seen.insert(releve).second) count(releve);
        });
    }

    // The work table: for species that must occur the number of keys found per relevé (the
    // obligatory ones first, which alone may add a relevé); species that must not occur take
    // their relevés out, or alone put them in.
    void species()
    {
        const size_t fixed = size_t(std::max(0, q_.nFixed));
        for (size_t k = 0; k < p_.listA.size() && !abort_; ++k) {
            std::unordered_set<long> seen;
            forKey(p_.listA[k], [&](long releve) {
                if (!seen.insert(releve).second) return;
                if (auto it = work_.find(releve); it != work_.end())
                    ++it->second;
                else if (fixed == 0 || k == 0)
                    work_.emplace(releve, 1);
            });
            if (fixed > 1 && k + 1 == fixed) dropBelow(int(fixed));
        }
        if (!p_.listA.empty()) dropBelow(q_.nMatch + q_.nFixed);
        for (size_t k = 0; k < p_.listN.size() && !abort_; ++k)
            forKey(p_.listN[k], [&](long releve) {
                if (!p_.listA.empty())
                    work_.erase(releve);
                else
                    work_.emplace(releve, 1);
            });
    }

    void dropBelow(int number)
    {
        std::erase_if(work_, [number](const auto &w) { return w.second < number; });
    }

    std::vector<long> workReleves() const
    {
        std::vector<long> out;
        out.reserve(work_.size());
        for (const auto &w : work_)
            out.push_back(w.first);
        std::sort(out.begin(), out.end());
        return out;
    }

    // Only a species-field condition: every species row that satisfies it counts its relevé.
    void speciesRows()
    {
        abu_.setOrder(size_t(0));
        for (abu_.goTop(); !abu_.eof() && poll(); abu_.skip(1))
            if (abuHolds() && !count(abuReleve())) break;
    }

    // The relevé has a species row that satisfies the species-field condition.
    bool hasSpeciesRow(long releve)
    {
        useTag(abu_, "releve_nr");
        for (bool at = abu_.seek(releveKey(releve)); at && !abu_.eof(); abu_.skip(1)) {
            if (abuReleve() != releve) break;
            if (abuHolds()) return true;
        }
        return false;
    }

    void header()
    {
        if (!p_.listA.empty()) {
            const std::vector<long> releves = workReleves();
            if (!p_.hasHab) {
                for (const long releve : releves)
                    if (!count(releve)) break;
                return;
            }
            // The header records of the relevés found, read in record order.
            useTag(hab_, "releve_nr");
            std::vector<uint32_t> records;
            for (const long releve : releves) {
                if (!poll()) return;
                for (bool at = hab_.seek(releveKey(releve)); at && !hab_.eof() && habReleve() == releve;
                     hab_.skip(1))
                    records.push_back(hab_.recNo());
            }
            std::sort(records.begin(), records.end());
            for (const uint32_t recno : records) {
                hab_.goTo(recno);
                if (!poll()) return;
                if (habHolds() && !count(habReleve())) return;
            }
            return;
        }
        const bool listN = !p_.listN.empty();
        const uint32_t last = hab_.recCount();
        for (uint32_t recno = 1; recno <= last; ++recno) {
            hab_.goTo(recno);
            if (!poll()) return;
            if (hab_.deleted() || !habHolds()) continue;
            const long releve = habReleve();
            if (listN ? work_.count(releve) != 0 : (p_.hasAbu && !hasSpeciesRow(releve))) continue;
            if (!count(releve)) return;
        }
    }

    QUERY &q_;
    QuerySays &says_;
    bool &abort_;
    int nDb_;
    const Compiled &c_;
    const Plan &p_;
    xbase::WorkArea &hab_, &abu_;
    int habNr_, abuNr_, abuSpecies_, abuLayer_, abuCover_;
    unsigned polls_ = 0;
    std::optional<std::string> failure_;
    std::unordered_map<long, int> work_; // relevé -> keys found
};

} // namespace

std::optional<std::string> headerScale(xbase::WorkArea &hab, long releve)
{
    const int scale = hab.fieldIndex("COVERSCALE");
    if (scale < 0 || hab.orderPosition("releve_nr") == 0) return std::nullopt;
    xbase::KeepPlace keep(hab, xbase::KeepPlace::LiftFilter);
    useTag(hab, "releve_nr");
    if (!hab.seek(releveKey(releve))) return std::nullopt;
    return std::string(hab.table().raw(scale));
}

std::optional<std::string> runDatabase(QUERY &q, QuerySays &says, bool &abort, int nDb,
                                       const Compiled &compiled, const Plan &plan)
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    xbase::WorkArea *abu = core::workspace().find("abu");
    if (!hab || !abu) return std::nullopt;
    return Pass(q, says, abort, nDb, compiled, plan, *hab, *abu).run();
}

} // namespace mainwin::query_run
