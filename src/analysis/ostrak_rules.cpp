// The saline-marsh key's rules: the gate, then the nine criteria in order, each a list of
// conditions over species covers (C), group covers (G), counts and highest covers, the first
// that holds giving the type code.
#include "analysis/ostrak.h"

#include <algorithm>

#include "core/errors.h"
#include "core/globals.h"

namespace analysis
{

namespace
{

// group() returns a reference to this list for an unknown name, so it has to live as long as the
// program.
const TOstrak::Codes kNone;

bool contains(const TOstrak::Codes &list, const std::string &code)
{
    return std::find(list.begin(), list.end(), code) != list.end();
}

} // namespace

// ReadSpeciesGroups checks the tables against this list. A criterion that names a new group needs
// it added here, otherwise its absence goes unnoticed and group() supplies an empty list. As a
// local static it is built on the first call.
const std::vector<std::string> &ostrakRuleGroups()
{
    static const std::vector<std::string> groups = {
        "1",         "1a",        "1m",        "2",  "3",         "4",  "A",
        "B",         "BR",        "Cc",        "Cr", "D",         "E",  "Elytr_j-b",
        "Elytr_rep", "Festu_rub", "K",         "K1", "K2",        "L1", "L2",
        "M",         "N",         "Odont_ver", "P",  "Pucci_dis", "Q",  "Salic_eur",
        "Salic_pro", "Salic_spp", "Spart_spp", "V",  "W",         "Z",  "gras"};
    return groups;
}

// Uses find rather than the index operator, which would add an empty group to the map and make a
// missing name look present.
const TOstrak::Codes &TOstrak::group(const std::string &name) const
{
    const auto it = hSpeciesGroups.find(name);
    return it == hSpeciesGroups.end() ? kNone : it->second;
}

// Works on a copy, so the group itself stays unchanged for the other criteria, and it skips codes
// already in it.
TOstrak::Codes TOstrak::plus(const std::string &g, const Codes &more) const
{
    Codes out = group(g);
    for (const auto &c : more)
        if (!contains(out, c)) out.push_back(c);
    return out;
}

// A species that is not in the relevé has cover 0, so the rules can add and compare covers without
// first testing for presence.
double TOstrak::CS(const std::string &x) const
{
    const auto it = hReleve.find(x);
    return it == hReleve.end() ? 0 : it->second;
}

// This is a plain sum: covers of 60 and 70 give 130, although nTotalCover stays within 100. The
// loop runs over the relevé, so a code listed twice in a group still counts once.
double TOstrak::CG(const Codes &list, const std::string &except) const
{
    double sum = 0;
    for (const auto &[code, cover] : hReleve)
        if (code != except && contains(list, code)) sum += cover;
    return sum;
}

double TOstrak::CG(const std::string &g, const std::string &except) const
{
    return CG(group(g), except);
}

// The union holds each code once, so a cover sum over it differs from adding the group sums. A
// species with cover 10 in both "D" and "V" adds 10 here, but 20 in CG("D") + CG("V").
TOstrak::Codes TOstrak::MergeGroups(const std::vector<std::string> &groups) const
{
    Codes out;
    for (const auto &g : groups)
        for (const auto &c : group(g))
            if (!contains(out, c)) out.push_back(c);
    return out;
}

// True for a relevé without key species, which is why Criterium2 also asks for E > 0. Species the
// key does not know are not in hReleve and do not count against it.
bool TOstrak::OnlyInGroup(const Codes &list) const
{
    return std::all_of(hReleve.begin(), hReleve.end(),
                       [&](const auto &s) { return contains(list, s.first); });
}

// The species must belong to the group, occur in the relevé and have strictly more cover than each
// other member. A tie fails for both: with 20 and 20 neither is highest.
bool TOstrak::HighestCoverInGroup(const std::string &x, const Codes &g, const std::string &name) const
{
    if (!contains(g, x)) {
        // Asking about a species outside its group points to a mismatch between rules and tables,
        // so it is logged, but only for a named group, with the log open and not in the detail
        // view.
        if (!lDetails && !name.empty())
            if (core::ERRORS *log = core::OERRORS(); log && log->lOpen)
                log->Write(std::string_view(), "'" + x + "' komt niet voor in groep" + name);
        return false;
    }
    const auto it = hReleve.find(x);
    if (it == hReleve.end()) return false;
    for (const auto &[code, cover] : hReleve)
        if (code != x && contains(g, code) && cover >= it->second) return false;
    return true;
}

bool TOstrak::HighestCoverInGroup(const std::string &x, const std::string &g) const
{
    return HighestCoverInGroup(x, group(g), g);
}

// True when at least one species of the list is the highest of the group. An absent species enters
// with cover 0, so it could win if no group member occurred at all. Criterium5 calls this only
// after Q > 0, when a present member of the group rules that out.
bool TOstrak::HighestCoverInGroupEx(const Codes &list, const Codes &g) const
{
    for (const auto &x : list) {
        if (!contains(g, x)) continue;
        const double own = CS(x);
        bool highest = true;
        for (const auto &[code, cover] : hReleve)
            if (code != x && contains(g, code) && cover >= own) highest = false;
        if (highest) return true;
    }
    return false;
}

// Gives the highest cover itself, or 0 when no species of the group occurs.
double TOstrak::HighestCoverInGroupExx(const std::string &g) const
{
    double high = 0;
    for (const auto &[code, cover] : hReleve)
        if (contains(group(g), code)) high = std::max(high, cover);
    return high;
}

// Compares only species that have a key code. Others raise the total cover but cannot take the
// first place, and a tie again gives false.
bool TOstrak::HighestCoverInReleve(const std::string &x) const
{
    const auto it = hReleve.find(x);
    if (it == hReleve.end()) return false;
    for (const auto &[code, cover] : hReleve)
        if (code != x && cover >= it->second) return false;
    return true;
}

// Counts presence alone, whatever the cover; MinNrOfSpeciesAndMinCoverInGroup adds a lowest cover
// that each counted species must reach by itself.
bool TOstrak::MinNrOfSpeciesInGroup(const Codes &g, int k) const
{
    int n = 0;
    for (const auto &s : hReleve)
        if (contains(g, s.first)) ++n;
    return n >= k;
}

bool TOstrak::MinNrOfSpeciesAndMinCoverInGroup(const Codes &g, int k, double c) const
{
    int n = 0;
    for (const auto &[code, cover] : hReleve)
        if (contains(g, code) && cover >= c) ++n;
    return n >= k;
}

// Stores the outcome and returns true, so that a criterion can set its code and end the search in
// one statement.
bool TOstrak::apply(int main, const std::string &code)
{
    nMainGroup = main;
    cResult = code;
    return true;
}

// A result already set, such as "kaal", is final, so each relevé has to come in through ReadReleve
// or setReleve, which reset it. The order of the criteria is part of the key, because a relevé can
// meet several of them and the first one wins. The last needs no test, since it gives a code in
// every case.
void TOstrak::IdentifyReleve()
{
    if (!cResult.empty()) return;
    if (!Criterium00()) return;
    if (Criterium0() || Criterium1() || Criterium2() || Criterium3() || Criterium4() || Criterium5() ||
        Criterium6() || Criterium7())
        return;
    Criterium8();
}

// Decides whether the relevé can be judged at all. On false it has set the result itself, and
// nMainGroup stays at -1.
bool TOstrak::Criterium00()
{
    const double T = nTotalCover;
    if (T <= 1) {
        cResult = "Kaal";
        return false;
    }
    const Codes U = MergeGroups({"Z", "E", "W", "K"});
    const size_t n = hReleve.size();
    if (MinNrOfSpeciesAndMinCoverInGroup(U, 2, 2) ||
        (MinNrOfSpeciesAndMinCoverInGroup(U, 1, 6) && CG("A") + CS("Hippo rha") < 10) ||
        (n >= 1 && CG("D") + CG("V") < 5) || n == 1 || CS("Phrag aus") > 25)
        return true;
    cResult = "???";
    return false;
}

// Comes before all other criteria, so these covers decide whatever else grows there. The limits
// are strict: 9 and 7 make 16 and give "Xk", while exactly 15 does not.
bool TOstrak::Criterium0()
{
    if (CS("Atrip lit") + CS("Tripl mar") > 15) return apply(0, "Xk");
    if (CS("Atrip pro") > 50) return apply(0, "Xx");
    return false;
}

bool TOstrak::Criterium1()
{
    const double W = CG("W");
    // A tie is enough: W = 10 against Q + B + V = 10 still applies, but W must be above 0. Past
    // this point the method always gives a code.
    if (!(W > 0 && W >= CG("Q") + CG("B") + CG("V"))) return false;
    const double z = CS("Zoste nol") + CS("Zoste mar"), r = CS("Ruppi cir") + CS("Ruppi mar"),
                 p = CS("Potam pec") + CS("Zanic pal");
    // The first sum wins a tie and the second must be strictly greater: z = 10, r = 6 and p = 4
    // give a "Wz" code. The last letter follows the species with more cover, and on a tie the one
    // named first in the comparison.
    if (z > 0 && z >= r + p)
        return apply(1, std::string("Wz") + (CS("Zoste mar") >= CS("Zoste nol") ? "m" : "n"));
    if (r > 0 && r > z + p)
        return apply(1, std::string("Wr") + (CS("Ruppi cir") >= CS("Ruppi mar") ? "c" : "m"));
    if (p > 0 && CG("Z") + CG("V") < 5) return apply(1, "Wpp");
    return apply(1, "W*");
}

bool TOstrak::Criterium2()
{
    const double E = CG("E"), A = CG("A") + CS("Hippo rha");
    // There are three ways in: nothing but E species and Glaux mar; some E with little of the
    // other groups; or E above 25, which drops most of those limits and allows more Leymu are.
    // Suaed mar is left out of the Q sum, so it does not count against the second way.
    const bool applies = (E > 0 && OnlyInGroup(plus("E", {"Glaux mar"}))) ||
                         (E > 0 && CG("Q", "Suaed mar") + CG("L1") + CG("L2") + CS("Juncu ger") < 10 &&
                          A < 10 && CG("K") < 5 && CG("Cc") + CG("Cr") < 5 && CS("Leymu are") < 25) ||
                         (E > 25 && A < 10 && CS("Leymu are") < 50);
    if (!applies) return false;
    const double T = nTotalCover;
    // The four limits of 25 keep this code from taking a relevé that one of those species
    // dominates; the rules below have their own codes for them.
    if (CS("Salso kal") + CS("Glauc fla") + CS("Atrip lac") + CS("Atrip gla") > 1 && CS("Honck pep") < 25 &&
        CS("Cakil mar") < 25 && CS("Suaed mar") < 25 && CS("Glaux mar") < 25)
        return apply(2, "Dxs");
    // In a sparse relevé, with a total of 15 or less, being the highest of the group replaces the
    // cover limit. The rule for Cakil mar works in the same way.
    if (CS("Honck pep") > 15 || (T <= 15 && HighestCoverInGroup("Honck pep", "E"))) return apply(2, "Dxh");
    if (CS("Cakil mar") > 15 || (T <= 15 && HighestCoverInGroup("Cakil mar", "E"))) return apply(2, "Dxc");
    // Suaed mar is added to the list because HighestCoverInGroup always answers false for a
    // species outside the group it is given.
    if (CS("Suaed mar") > 15 && HighestCoverInGroup("Suaed mar", plus("E", {"Suaed mar"})))
        return apply(2, "Deu");
    const double s = CS("Glaux mar") + CS("Agros sto");
    // Above 25 the sum decides alone. From 5 to 25 it must also exceed E, with little Leymu are:
    // 10 against E = 6 gives "Deg", 10 against E = 12 does not.
    if (s > 25 || (s >= 5 && s <= 25 && s > E && CS("Leymu are") < 15)) return apply(2, "Deg");
    if (CG("Elytr_j-b") >= 1 && CS("Leymu are") < 15) return apply(2, "Def");
    return apply(2, "E*");
}

bool TOstrak::Criterium3()
{
    const double K = CG("K");
    Codes crAndMore = plus("K", {"Menth aqu", "Juncu art", "Samol val"});
    for (const auto &c : group("Cr"))
        if (!contains(crAndMore, c)) crAndMore.push_back(c);
    // Either K is above 15 with two species from the list, or K merely outweighs two other species
    // but four species of the wider list occur. K must be above 0 in both cases.
    const bool applies = (K > 15 && MinNrOfSpeciesInGroup(plus("K", {"Salix rep", "Calam epi"}), 2)) ||
                         (K > CS("Eleoc uni") + CS("Trigl pal") && MinNrOfSpeciesInGroup(crAndMore, 4));
    if (!applies) return false;
    const double K1 = CG("K1"), K2 = CG("K2"), Cr = CG("Cr"), samolus = CS("Samol val");
    // A tie goes to K1, while K2 has to be strictly greater: K1 = 20 against 10 + 6 + 4 gives
    // "Dvp".
    if (K1 >= K2 + Cr + samolus) return apply(3, "Dvp");
    if (K2 > K1 + Cr + samolus) return apply(3, "Dvs");
    if (MinNrOfSpeciesInGroup(group("Cr"), 2)) return apply(3, "Crs");
    return apply(3, "K*");
}

bool TOstrak::Criterium4()
{
    const double B = CG("B"), T = nTotalCover;
    // The first way needs V at least equal to D and then either one B species with enough cover or
    // two with a little. The second rests on Elytr_rep and two different species from the merged
    // groups, where a species in two of them counts once.
    const bool applies =
        (CG("V") >= CG("D") && ((MinNrOfSpeciesInGroup(group("B"), 1) && B + CS("Agros sto") > 5) ||
                                (MinNrOfSpeciesInGroup(group("B"), 2) && B > 2))) ||
        (CG("Elytr_rep") > 5 && MinNrOfSpeciesInGroup(MergeGroups({"L1", "L2", "Q"}), 2));
    if (!applies) return false;
    const double pucci = CG("Pucci_dis") + CS("Sperl sal");
    // From here the order carries the meaning: most rules for a cover above 50 come before those
    // for 25 or less, so a clear dominant is named before a weaker one further up the list can
    // claim the relevé. Moving a line changes codes.
    if (CS("Altha off") > 0 && CG("BR") > 15 && MinNrOfSpeciesInGroup(group("BR"), 2)) return apply(4, "Bh");
    if (CG("BR") > 5) return apply(4, "Bc");
    if (CS("Phrag aus") > 50) return apply(4, "Bb");
    if (CS("Aster tri") > 50) return apply(4, "Ba");
    if (CG("Elytr_rep") > 25) return apply(4, "Be");
    if (CS("Elytr ath") > 50) return apply(4, "By5");
    if (CG("Spart_spp") > 50) return apply(4, "Bs5");
    if (CS("Bolbo mar") > 50) return apply(4, "Bi5");
    if (CS("Elytr ath") + CS("Atrip pro") > 25 && HighestCoverInGroup("Elytr ath", "1m"))
        return apply(4, "By3");
    if ((pucci > 5 && CS("Atrip pro") < 25) || (T <= 5 && pucci > 1)) return apply(4, "Pe-b");
    if (CS("Sperl sal") > 0 && CS("Cheno rub") + CS("Cheno gla") + CS("Veron cat") > 1)
        return apply(4, "Bcs");
    if (CS("Blysm ruf") >= 5) return apply(4, "Br");
    if (CS("Ononi r-s") + CS("Carex dis") >= 5) return apply(4, "Bo");
    if (CS("Juncu mar") >= 10 && CG("Festu_rub") < 75) return apply(4, "Bm");
    // Repeats the code of the rule at 50 with a lower limit, and therefore asks that the species
    // outweighs all of B and that grasses stay low.
    if (CS("Aster tri") > 25 && CS("Aster tri") > B && CG("gras") < 15) return apply(4, "Ba");
    if (CS("Trigl mar") > 25 && CS("Trigl mar") > B) return apply(4, "Bt");
    if (CG("Spart_spp") > 25) return apply(4, "Bs3");
    if (CS("Schoe tab") > 10) return apply(4, "Bit");
    if (CS("Bolbo mar") > 25 && HighestCoverInGroup("Bolbo mar", "B")) return apply(4, "Bi3");
    if (CS("Phrag aus") > 25) return apply(4, "Bb");
    if (CS("Atrip pro") >= 25 || (T < 25 && HighestCoverInReleve("Atrip pro"))) return apply(4, "Xx");
    if (CS("Festu aru") > 10) return apply(4, "Bgn");
    if (CG("Q") + CG("L1") > 5 && CS("Aster tri") > 15 && HighestCoverInGroup("Aster tri", "1a") &&
        CS("Atrip por") == 0)
        return apply(4, "Ppab");
    if (CS("Pucci mar") >= 25 && CS("Atrip por") == 0) return apply(4, "Pp-b");
    // The upper bound matters because the rule above also needs Atrip por to be absent. With Pucci
    // mar at 30 and some Atrip por, both rules fail and the search goes on.
    if (CS("Pucci mar") >= 5 && CS("Pucci mar") < 25) return apply(4, "P--b");
    if (CG("1") > 1) return apply(4, "Bgt");
    if (CS("Poten ans") > 25) {
        if (CS("Juncu ger") > 25) return apply(4, "Bpj");
        // A fescue sward with silverweed belongs to a later criterion.
        if (CG("Festu_rub") > 25) return false;
        return apply(4, CS("Agros sto") > 25 ? "Bpg" : "Bp");
    }
    if (CS("Juncu ger") >= 35) return apply(4, "Bj");
    if (CS("Agros sto") > 25) return apply(4, "Bg");
    // The second way out without a code: a relevé dominated by Glaux mar is left to the later
    // criteria.
    if (CS("Glaux mar") > 50) return false;
    return apply(4, "B*");
}

bool TOstrak::Criterium5()
{
    const double Q = CG("Q"), T = nTotalCover;
    // Q has to make up at least half of the total cover: with T = 60, Q must be 30 or more. Q is a
    // plain sum while T allows for overlap, so Q can even exceed T.
    if (!(Q > 0 && Q >= T - Q && CG("L1") + CG("L2") < 25)) return false;
    const double eur = CG("Salic_eur") + CS("Salic pus"), pro = CG("Salic_pro");
    // Equal covers give "e". The letter is used only in the "Qq" codes.
    const std::string s = pro > eur ? "p" : "e";
    // Pucci mar joins the comparison, so in a sparse relevé the "0" codes below are given only to
    // a species that also exceeds it.
    const Codes q = plus("Q", {"Pucci mar"});
    const double pucci = CG("Pucci_dis") + CS("Sperl sal");
    if (CG("Spart_spp") > 50) return apply(5, "Ss5");
    if (CS("Suaed mar") > 25 && HighestCoverInGroup("Suaed mar", "1m")) return apply(5, "Qu");
    if (pucci >= 5 || (T <= 5 && pucci > 1)) return apply(5, "Pe");
    if (T <= 5 && HighestCoverInGroupEx(group("Spart_spp"), q)) return apply(5, "Ss0");
    if (T <= 5 && HighestCoverInGroupEx(group("Salic_spp"), q)) return apply(5, "Qq0" + s);
    if (T <= 5 && HighestCoverInGroup("Suaed mar", q, "Q")) return apply(5, "Qu0");
    // Both ends of the range are included, so a cover of exactly 25 still falls under this rule.
    if (CS("Pucci mar") >= CG("Spart_spp") && CS("Pucci mar") >= 5 && CS("Pucci mar") <= 25) {
        if (CG("Salic_spp") > 25) return apply(5, "P-q");
        return apply(5, CS("Suaed mar") > 25 ? "P-u" : "P");
    }
    // A tie gives "Ss3", also when both sums are 0.
    if (CG("Spart_spp") >= CG("Salic_spp")) return apply(5, "Ss3");
    return apply(5, "Qq" + s);
}

bool TOstrak::Criterium6()
{
    // The comparison also holds when both sides are 0, so a relevé without any of these species
    // applies. The second way lets a strong Aster tri in, whatever the left-hand groups amount to,
    // if M, D and V are absent.
    const bool applies = CG("L1") + CG("L2") >= CG("M") + CG("Cc") + CG("Cr") + CG("D") + CG("V") +
                                                    CS("Cirsi arv") + CS("Plant maj") ||
                         (CS("Aster tri") > 50 && CG("M") == 0 && CG("D") == 0 && CG("V") == 0);
    if (!applies) return false;
    const double T = nTotalCover;
    const bool suaeda = CS("Suaed mar") > 25 && HighestCoverInGroup("Suaed mar", "1m");
    // Read as a chain: "q" when Salic_spp is above 25 and exceeds 1a, otherwise "u" when Suaed mar
    // stands out, otherwise nothing. It is added to the Pucci mar codes near the end, giving
    // "Ppq", "Ppu" or "Pp".
    const std::string u = CG("Salic_spp") > 25 && CG("Salic_spp") > CG("1a") ? "q" : suaeda ? "u" : "";
    // Covers above 50 are tried first, and the same species return below at 25, 20 or 15 with
    // extra conditions. With Elytr ath at 30 and Limon vul at 40, the Limon vul rule comes first,
    // provided grasses are below 25.
    if (CS("Elytr ath") > 50) return apply(6, "Py");
    if (CS("Atrip por") > 50) return apply(6, "Ph");
    if (CS("Aster tri") > 50) return apply(6, "Pa");
    if (CG("Spart_spp") > 50) return apply(6, "Pps");
    if (CS("Limon vul") > 25 && CG("gras") < 25) return apply(6, "Pl");
    if (CS("Elytr ath") > 25 && HighestCoverInGroup("Elytr ath", "1m")) return apply(6, "Py");
    if (CS("Juncu mar") > 25) return apply(6, "Pm");
    if (CS("Aster tri") > 25 && CG("gras") < 15) return apply(6, "Pa");
    if (CG("4") > 5 && MinNrOfSpeciesInGroup(group("4"), 2)) return apply(6, "Pg");
    if (CS("Trigl mar") > 25) return apply(6, "Pt");
    if (CS("Plant mar") > 25) return apply(6, "Pw");
    if (CS("Artem mar") > 15) return apply(6, "Pz");
    if (CS("Limon vul") > 15 && HighestCoverInGroup("Limon vul", "1a"))
        return apply(6, suaeda ? "Ppu" : "Ppl");
    if (CS("Atrip por") > 20 && HighestCoverInGroup("Atrip por", "1a"))
        return apply(6, CG("Festu_rub") + CS("Artem mar") > 15 ? "Jfh" : "Ph");
    // Aster tri must exceed the Spart_spp sum as well as each single species of the merged list,
    // so several small Spart_spp covers can together outweigh it.
    if (CS("Aster tri") > 15 && CS("Aster tri") > CG("Spart_spp") &&
        HighestCoverInGroup("Aster tri", MergeGroups({"1a", "Spart_spp"}), "1a+Spart_spp"))
        return apply(6, "Ppa");
    // Compares a sum with the highest single cover of 1a, so Spart_spp has to beat each 1a species
    // but not their total.
    if (CG("Spart_spp") > 15 && CG("Spart_spp") > HighestCoverInGroupExx("1a")) return apply(6, "Pps");
    if (CG("Festu_rub") + CS("Glaux mar") + CS("Artem mar") + CS("Agros sto") > 5 && CG("Festu_rub") > 0 &&
        CS("Juncu ger") > 5)
        return apply(6, "Pj");
    if (CS("Pucci mar") >= 25) return apply(6, "Pp" + u);
    if (CS("Atrip pro") >= 25 || (T < 25 && HighestCoverInReleve("Atrip pro"))) return apply(6, "Xx");
    if (CS("Sperl med") > 25) return apply(6, "P-d");
    // Without a suffix the code is a bare "P", with no dash left hanging.
    if (CS("Pucci mar") >= 1 && CS("Pucci mar") < 25) return apply(6, u.empty() ? "P" : "P-" + u);
    return apply(6, "P*");
}

bool TOstrak::Criterium7()
{
    // Taken over the merged list, so a species that belongs to several of these groups is counted
    // once.
    const double D = CG(MergeGroups({"D", "V", "Cr", "N", "P"}));
    const double festuca = CG("Festu_rub"), agrostis = CS("Agros sto"), juncus = CS("Juncu ger");
    // Festu_rub and Agros sto are taken off, so X can be negative: L2 = 5, M = 20, no Juncu mar,
    // 30 and 10 for the grasses give -15. L1 and Q must then make up for it in the first test
    // below.
    const double X = CG("L2") + CG("M") + CS("Juncu mar") - festuca - agrostis;
    const bool applies =
        CG("Q") + CG("L1") + X > D || (CS("Elytr ath") > 50 && D < X) || (CS("Elytr ath") > 50 && D == 0);
    if (!applies) return false;
    const double L1 = CG("L1"), M = CG("M");
    // Shared by the two Glaux mar rules. "Pex" needs L1 above 5 and at least equal to M without
    // Glaux mar; every other case gives "Jex".
    const auto glaux = [&] { return L1 >= M - CS("Glaux mar") && L1 > 5 ? "Pex" : "Jex"; };
    if (CS("Elytr ath") > 50) return apply(7, "Jy5 ");
    if (CS("Elytr ath") + CS("Atrip pro") > 25 && HighestCoverInGroup("Elytr ath", "1m"))
        return apply(7, "Jy3");
    if (CS("Artem mar") > 50) return apply(7, L1 >= M - CS("Artem mar") ? "Pz" : "Jz");
    if (CS("Juncu mar") > 50) return apply(7, "Jm");
    // A cover above 5 decides alone; between 1 and 5 the accompanying species and the balance of Z
    // against B and Agros sto must confirm it.
    if (CS("Carex ext") > 5 ||
        (CS("Carex ext") > 1 && CS("Centm pul") + CG("Odont_ver") > 1 && CG("Z") > CG("B") + agrostis))
        return apply(7, "Je");
    // A sum above 5 is needed here, while the similar rule in Criterium8 accepts exactly 5. The
    // limits of 50 leave relevés dominated by one of those grasses to other rules.
    if (CS("Sagin mar") + CS("Cochl dan") + CS("Buple ten") + CS("Plant cor") > 5 &&
        MinNrOfSpeciesInGroup(group("Cc"), 2) && festuca < 50 && CS("Parap str") < 50 && agrostis < 50)
        return apply(7, "Ccj");
    if (CS("Glaux mar") > 50) return apply(7, glaux());
    if (CS("Artem mar") > 15 && CS("Artem mar") >= festuca) return apply(7, "Jz");
    if (CS("Atrip por") > 15 && HighestCoverInGroup("Atrip por", "1a")) return apply(7, "Jfh");
    if (CS("Aster tri") > 15) return apply(7, juncus > festuca ? "Jja" : "Jfa");
    if (CS("Juncu mar") > 15 && festuca < 75) return apply(7, "Jm");
    if (CS("Limon vul") > 10 && CS("Limon vul") > CS("Armer mar"))
        return apply(7, juncus > festuca ? "Jjl" : "Jfl");
    // The second alternative can never decide inside the first; it is kept as the key has it.
    if (CS("Glaux mar") > 25 &&
        (CG("gras") < 15 || (CS("Glaux mar") <= 25 && HighestCoverInGroup("Glaux mar", "M"))))
        return apply(7, glaux());
    if (CS("Plant mar") > 25) return apply(7, "Jw");
    // Juncu ger must be strictly above Festu_rub, whereas the next rule accepts a tie, so 30
    // against 30 is decided for Festu_rub.
    if (juncus >= 25 && juncus > festuca && juncus >= agrostis)
        return apply(7, CS("Pucci mar") >= 25 ? "Pj" : "Jj");
    if (festuca >= 25 && festuca >= juncus && festuca >= agrostis) {
        if (CS("Pucci mar") >= 25) return apply(7, "Pf");
        // Artem mar can be above 15 here only when it is below Festu_rub, because the earlier rule
        // took the other cases: 20 against 40 gives "Jf-z".
        return apply(7, CS("Artem mar") > 15 ? "Jf-z" : "Jf");
    }
    if (agrostis >= 15) return apply(7, "Jg");
    if (CS("Pucci mar") >= 25) return apply(7, "Pg");
    return apply(7, "J*");
}

// Takes whatever the other criteria left and always ends with a code, "R*" if nothing else fits.
// Its rules also run from high covers to low ones, so the same species can appear twice with
// different limits.
bool TOstrak::Criterium8()
{
    const double T = nTotalCover, festuca = CG("Festu_rub"), agrostis = CS("Agros sto");
    if (CS("Elytr ath") > 50) return apply(8, "Ry5");
    if (CG("Elytr_rep") > 50) return apply(8, "Re");
    if (CS("Urtic dio") > 25) return apply(8, "Rru");
    if (CS("Cirsi arv") > 25) return apply(8, "Rrc");
    if (CS("Leymu are") > 25) return apply(8, "Rrl");
    if (CS("Sagin mar") + CS("Cochl dan") + CS("Buple ten") + CS("Plant cor") >= 5 &&
        MinNrOfSpeciesInGroup(group("Cc"), 2) && festuca < 50 && CS("Parap str") < 50 && agrostis < 50 &&
        CS("Loliu per") < 50)
        return apply(8, CG("D") > 5 ? "Ccs" : "Cc");
    if (MinNrOfSpeciesInGroup(group("Cr"), 2)) return apply(8, "Crt");
    if (CS("Ononi r-s") + CS("Carex dis") >= 5 && CS("Ononi r-s") > 0) return apply(8, "Ro");
    if (CG("Elytr_rep") > 25) return apply(8, "Re");
    const double grass = agrostis + CS("Poten ans") + CS("Trifo rep");
    // The groups "2" and "3" are compared strictly in both directions, so equal sums give neither
    // code and the search goes on.
    if (CS("Trifo fra") > 1 && grass >= 10 && CG("2") > 5 && CG("2") > CG("3")) return apply(8, "Rgc");
    if (CS("Trifo fra") + CS("Horde sec") > 1 && grass >= 10 && CG("3") > 5 && CG("3") > CG("2"))
        return apply(8, "Rgl");
    if (CS("Horde mar") > 50 ||
        (CS("Horde mar") > 1 && agrostis + CS("Loliu per") + CG("Elytr_rep") + CS("Leont aut") > 10))
        return apply(8, "Rgh");
    if (CS("Polyn avi") > 1 && CG("P") > 10) return apply(8, "Rp");
    if (CS("Loliu per") > 10 && HighestCoverInGroup("Loliu per", "D")) return apply(8, "Rgv");
    if (CS("Elytr ath") >= 25) return apply(8, "Ry3");
    // Some Agros sto or Poten ans is required beside Festu_rub, and a Poten ans cover above 25
    // then chooses "Rpf".
    if (festuca > 15 && agrostis + CS("Poten ans") > 0) return apply(8, CS("Poten ans") > 25 ? "Rpf" : "Rgf");
    if (CS("Trifo rep") + CS("Lotus cor") + CS("Lotus gla") > 25) return apply(8, "Rgt");
    if (CS("Atrip pro") >= 25 || (T < 25 && HighestCoverInReleve("Atrip pro"))) return apply(8, "Xx");
    // At equal covers Urtic dio goes before Cirsi arv: 20 and 20 give "Rru". In a sparse relevé
    // the highest place is enough, without a minimum cover.
    if ((CS("Urtic dio") >= 15 && CS("Urtic dio") >= CS("Cirsi arv")) ||
        (T < 15 && HighestCoverInReleve("Urtic dio")))
        return apply(8, "Rru");
    if (CS("Cirsi arv") >= 15 || (T < 15 && HighestCoverInReleve("Cirsi arv"))) return apply(8, "Rrc");
    // Subtracting Leymu are leaves the cover of the other A species, provided the tables list it
    // in that group. Even at 15 or more it gives the code only if those others stay below 5.
    if (CS("Leymu are") >= 15 && CG("A") - CS("Leymu are") + CS("Hippo rha") < 5) return apply(8, "Rrl");
    // The margin of 2 lies above the highest single N species: if that has 10, the two covers
    // together must exceed 12. Larger sums were already taken by Criterium0.
    if (CS("Atrip lit") + CS("Tripl mar") > 2 + HighestCoverInGroupExx("N")) return apply(8, "Xk");
    return apply(8, "R*");
}

} // namespace analysis
