// Name parser, shortener and letter-code maker of the species lists.
#include "species/species_names.h"

#include <algorithm>
#include <numeric>

#include "platform/ascii.h"

namespace species
{

namespace
{

// Each row holds the word in full, the abbreviation written for it and the one-character mark
// CreateSpecCode puts in a code. Both look-ups run from the top and take the first match, so for
// an abbreviation on several rows the topmost row's mark counts.
constexpr std::array<Operant, 33> kOperants{{
    {"SUBSPECIES", "s.", "-"}, {"SUBSP.", "s.", "-"},  {"SSP.", "s.", "-"},
    {"VARIANT", "v.", ";"},    {"VAR.", "v.", ";"},    {"SUBVAR.", "sv.", ";"},
    {"FORMA", "f.", ","},      {"FORM.", "f.", ","},   {"FO.", "f.", ","},
    {"f.", "f.", ","},         {"NM.", "nm.", ","},    {"X", "x", "*"},
    {"SERIE", "Ser.", "$"},    {"SER.", "Ser.", "$"},  {"SECTION", "Sec.", "/"},
    {"SECT.", "Sec.", "/"},    {"SEC.", "Sec", "/"},   {"SUBSECT.", "Subs.", "/"},
    {"GROUP", "gr.", "#"},     {"GRP.", "gr.", "#"},   {"GR.", "gr.", "#"},
    {"AGGR.", "ag.", "#"},     {"AGG.", "ag.", "#"},   {"CULTIVAR", "cul.", ":"},
    {"CULT.", "cul.", ":"},    {"SL", "sl", "~"},      {"S.L.", "s.l.", "~"},
    {"CF", "cf", "?"},         {"CF.", "cf.", "?"},    {"SUBGEN.", "sgen.", "!"},
    {"AFF.", "aff.", "#"},     {"S.STR", "s.s.", "#"}, {"S.S.", "s.s.", "^"},
}};

// Width of the scientific-name field, to which names are padded when they are put in
// name order.
constexpr size_t kNameWidth = 56;

bool isUpperLetter(char c)
{
    return c >= 'A' && c <= 'Z';
}

// The written words joined, each followed by one blank, or without the last blank.
std::string joinWords(const std::vector<std::string> &words, bool trailingBlank)
{
    std::string out;
    for (const auto &w : words) {
        out += w;
        out += ' ';
    }
    if (!trailingBlank && !out.empty()) out.pop_back();
    return out;
}

// Replaces the last character of `part` by the letters of `letters` from `from` (0-based)
// on, then by "A" to "Z", until `part` is not in `taken`.
void resolveClash(std::string &part, std::string_view letters, size_t from,
                  const std::set<std::string> &taken)
{
    // The part must not be empty, as its last character is overwritten; the callers pad it to full
    // length first. When Z is taken as well, the part ends in Z and is returned although taken.
    for (size_t i = from; i < letters.size() && taken.contains(part); ++i)
        part.back() = platform::asciiUpper(letters[i]);
    for (char c = 'A'; c <= 'Z' && taken.contains(part); ++c)
        part.back() = c;
}

// Byte order of two names as the name tag holds them: padded with blanks to the field.
bool nameBefore(const std::string &a, const std::string &b)
{
    const size_t n = std::max({a.size(), b.size(), kNameWidth});
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
        const auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
        if (ca != cb) return ca < cb;
    }
    return false;
}

} // namespace

const std::array<Operant, 33> &operants()
{
    return kOperants;
}

const Operant *rankWord(std::string_view word)
{
    const std::string upper = platform::asciiUpper(word);
    for (const auto &row : kOperants)
        if (row.word == upper) return &row;
    return nullptr;
}

// CreateSpecCode ignores case where the position already points to a rank word, and asks for exact
// case further on in the name, where "F." may be an author's initial and only "f." is the rank.
const Operant *rankAbbreviation(std::string_view word, bool anyCase)
{
    for (const auto &row : kOperants)
        if (anyCase ? platform::equalsNoCase(row.abbreviation, word) : row.abbreviation == word) return &row;
    return nullptr;
}

std::vector<std::string> nameWords(std::string_view text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        // Blanks at the end of the text yield no word. No word is ever empty, which GetSpecName
        // relies on when it reads the first character of one.
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

Genus genusOf(const std::vector<std::string> &words)
{
    if (words.size() >= 2 && platform::equalsNoCase(words[0], "X")) return {words[1], true};
    if (words.empty()) return {};
    return {words[0], false};
}

std::string synonymAuthor(std::string_view own, std::string_view accepted)
{
    return std::string(platform::trimBlanks(own)) + " = " + std::string(platform::trimBlanks(accepted));
}

std::string genusCodePart(const Genus &genus, const std::set<std::string> &taken)
{
    const std::string &g = genus.name;
    std::string part = genus.hybrid ? std::string("*").append(g, 0, 3) : g.substr(0, 4);
    part = platform::asciiUpper(part);
    part.resize(4, ' ');
    // The fourth character tries the genus letters from letter 4 on, or from the last
    // letter of a shorter genus.
    const size_t from = g.size() < 4 ? (g.empty() ? 0 : g.size() - 1) : 3;
    // "Carex" begins as CARE; when that is taken, the e gives CARE again, the x gives CARX, and
    // then CARA to CARZ follow. A hybrid has one genus letter less, so *CAR moves on to *CAE.
    resolveClash(part, g, from, taken);
    return part;
}

void LetterCodeMaker::takeGenusPart(std::string_view code)
{
    if (platform::trimBlanks(code).empty()) return;
    std::string part(code.substr(0, 4));
    part.resize(4, ' ');
    genusTaken_.insert(part);
}

std::string LetterCodeMaker::next(std::string_view name)
{
    const auto words = nameWords(name);
    const Genus genus = genusOf(words);
    // A genus is remembered only while its names follow each other. Coming back to it later finds
    // its old part taken and makes another one, so names must arrive grouped by genus. started_
    // forces a part for the first name even if its genus is empty.
    if (!started_ || genus.name != genus_) {
        started_ = true;
        genus_ = genus.name;
        speciesTaken_.clear();
        genusPart_ = genusCodePart(genus, genusTaken_);
        genusTaken_.insert(genusPart_);
    }
    // The species part of a hybrid genus comes from the words after the hybrid mark.
    const std::vector<std::string> rest(words.begin() + (genus.hybrid ? 1 : 0), words.end());
    // The species part is kept apart within one genus only. "Poa annua" gives "POA ANN"; "Poa
    // annulata" then finds ANN taken and moves to its fourth letter, "POA ANU". A genus alone gets
    // just the genus part.
    const std::string speciesPart = CreateSpecCode(rest, speciesTaken_);
    if (!speciesPart.empty()) speciesTaken_.insert(speciesPart);
    return genusPart_ + speciesPart;
}

std::vector<std::string> letterCodes(const std::vector<CodeEntry> &entries)
{
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return nameBefore(entries[a].name, entries[b].name); });
    LetterCodeMaker maker;
    // The existing codes must all be entered before the first new one is made, or a new genus part
    // could repeat one that comes later in the list.
    for (const auto &e : entries)
        maker.takeGenusPart(e.code);
    std::vector<std::string> codes(entries.size());
    for (size_t i : order) {
        std::string made = maker.next(platform::rtrimBlanks(entries[i].name));
        codes[i] = platform::trimBlanks(entries[i].code).empty() ? made : entries[i].code;
    }
    return codes;
}

} // namespace species

std::string GetSpecName(std::string_view fullName, bool authorCitation)
{
    using species::rankWord;
    std::string text(fullName);
    std::replace(text.begin(), text.end(), '*', 'x');
    auto words = species::nameWords(text);
    if (words.empty()) return {};
    if (words.size() == 1) words.emplace_back("species");

    std::vector<std::string> out;
    if (!authorCitation) {
        // Nothing is dropped here, only rank words are shortened: "Poa annua var. alba" becomes
        // "Poa annua v. alba" with a blank at the end.
        for (const auto &w : words) {
            const auto *row = rankWord(w);
            out.emplace_back(row ? std::string(row->abbreviation) : w);
        }
        return species::joinWords(out, true);
    }

    // A hybrid genus keeps its mark in front.
    if (platform::equalsNoCase(words[0], "X")) {
        out.push_back(words[0]);
        // With the mark removed, words[0] is the genus and the positions used below hold for
        // hybrids too.
        words.erase(words.begin());
    }
    out.push_back(words[0]);
    // Any piece of the joined text matches, so "sp", "sp." and "spec." all do. The test must
    // precede the rank look-up, because "ssp." is a rank word too and "Carex ssp." would end as
    // "Carex s.".
    if (words.size() == 2 &&
        std::string_view("SP.SSP.SPEC.").find(platform::asciiUpper(words[1])) != std::string_view::npos)
        words[1] = "species";
    if (words.size() == 1) return words[0] + " species";
    if (const auto *row = rankWord(words[1])) {
        out.emplace_back(row->abbreviation);
        words.erase(words.begin() + 1);
    }
    if (words.size() >= 2) out.push_back(words[1]);

    const size_t n = words.size();
    auto startsUpper = [](const std::string &w) { return !w.empty() && species::isUpperLetter(w[0]); };
    // Hybrid formulas: "Genus epithet x epithet", "Genus epithet Author x epithet".
    if (n >= 4 && platform::equalsNoCase(words[2], "X")) {
        // A capital after the mark is read as a second genus, which takes one word more: "Festuca
        // rubra x Lolium perenne" copies three words, "Salix alba x fragilis" two. Words after
        // that are dropped.
        out.insert(out.end(), words.begin() + 2, words.begin() + (n >= 5 && startsUpper(words[3]) ? 5 : 4));
        return species::joinWords(out, false);
    }
    if (n >= 5 && platform::equalsNoCase(words[3], "X")) {
        out.insert(out.end(), words.begin() + 2, words.begin() + (n >= 6 && startsUpper(words[4]) ? 6 : 5));
        return species::joinWords(out, false);
    }
    // A nothospecies epithet after the written epithet (words 1 and 2 are written already).
    for (size_t i = 2; i < n; ++i) {
        // The first word beginning with a small x decides. It is copied with the two words after
        // it; with fewer than two left, the loop below handles the name.
        if (words[i][0] != 'x') continue;
        if (i + 2 < n) {
            out.insert(out.end(), words.begin() + i, words.begin() + i + 3);
            return species::joinWords(out, false);
        }
        break;
    }
    // The rest: infraspecific ranks with their epithets and the remarks that close a name;
    // everything else is author citation.
    auto isOneOf = [](const std::string &w, std::initializer_list<std::string_view> list) {
        const std::string lower = platform::asciiLower(w);
        return std::find(list.begin(), list.end(), lower) != list.end();
    };
    for (size_t i = 2; i < n; ++i) {
        if (isOneOf(words[i], {"(incl.", "(excl.", "(=", "+", "(voor", "(dood)", "imperfect", "perfect"})) {
            out.insert(out.end(), words.begin() + i, words.end());
            break;
        }
        const auto *row = rankWord(words[i]);
        if (!row) continue;
        out.emplace_back(row->abbreviation);
        if (i + 1 >= n) continue;
        if (isOneOf(words[i + 1], {"(incl.", "(excl.", "(=", "(dood)", "(voor"})) {
            out.insert(out.end(), words.begin() + i + 1, words.end());
            break;
        }
        // The epithet is consumed along with its rank, so it is not looked up itself. "Poa annua
        // L. var. alba L." becomes "Poa annua v. alba", both author words being skipped.
        out.push_back(words[++i]);
    }
    return species::joinWords(out, true);
}

std::string Shorten(std::string_view name, int width)
{
    if (width <= 0) return {};
    const auto w = static_cast<size_t>(width);
    std::string_view text = name;
    if (width == 22) {
        const std::string lower = platform::asciiLower(text);
        const size_t cut = std::min(lower.find("(incl."), lower.find("(excl."));
        if (cut != std::string::npos) text = text.substr(0, cut);
    }
    text = platform::rtrimBlanks(text);
    std::string out(text);
    if (text.size() > w) {
        auto words = species::nameWords(text);
        // What is left for letters after one blank between words. At width 12, "Poa annua v. alba"
        // may keep 12 - 3 = 9 of its 14 letters and ends as "Poa an v. al".
        const long allowed = width - (static_cast<long>(words.size()) - 1);
        long letters = 0;
        for (const auto &word : words)
            letters += static_cast<long>(word.size());
        while (allowed > 0 && letters > allowed) {
            // Among equally long words the last one loses a letter, so the genus is spared
            // longest.
            size_t longest = 0;
            for (size_t i = 1; i < words.size(); ++i)
                if (words[i].size() >= words[longest].size()) longest = i;
            if (words[longest].size() <= 1) break;
            words[longest].pop_back();
            --letters;
        }
        out = species::joinWords(words, true);
    }
    out.resize(w, ' ');
    return out;
}

// Works on names already abbreviated: "v." is recognised and "var." is not, so "Poa annua var.
// alba" is coded as plain ANN. The first word is taken as the genus and adds nothing to the part.
std::string CreateSpecCode(const std::vector<std::string> &words, const std::set<std::string> &taken)
{
    using species::rankAbbreviation;
    if (words.size() < 2) return {};
    const std::string &word2 = words[1];
    std::string part;
    std::string_view letters;
    size_t from = 0;
    if (const auto *row = rankAbbreviation(word2, true)) {
        const std::string word3 = words.size() > 2 ? words[2] : std::string();
        part = std::string(row->code) + word3.substr(0, 2);
        // Views words[2] and not word3, which is gone by the time resolveClash reads the letters.
        letters = words.size() > 2 ? std::string_view(words[2]) : std::string_view();
        from = 2;
    } else if (const auto *row3 = words.size() == 3 ? rankAbbreviation(words[2], true) : nullptr) {
        // A rank that closes a name of three words: "Poa annua ag." gives #AN.
        part = std::string(row3->code) + word2.substr(0, 2);
        letters = word2;
        from = 2;
    } else if (platform::equalsNoCase(word2, "species")) {
        // Returned without a clash test, so all unnamed species of a genus share this part.
        return "-SP";
    } else {
        part = word2.substr(0, 1);
        size_t rank = 0;
        const species::Operant *row = nullptr;
        // The last word is left out of the search, because a rank here needs an epithet after it.
        for (size_t i = 2; i + 1 < words.size() && !row; ++i)
            if ((row = rankAbbreviation(words[i], false))) rank = i;
        if (row) {
            // "Poa annua v. alba" gives A;A and, when that is taken, A;L.
            part += std::string(row->code) + words[rank + 1].substr(0, 1);
            letters = words[rank + 1];
            from = 1;
        } else {
            part += word2.substr(1, 2);
            letters = word2;
            from = 3;
        }
    }
    part = platform::asciiUpper(part.substr(0, 3));
    // The fixed length makes the third character the one resolveClash varies, even for a shorter
    // epithet.
    part.resize(3, ' ');
    species::resolveClash(part, letters, from, taken);
    return part;
}
