// Pure text functions on species names: the rank-word table, the name parser that turns a
// full name with its author citation into the stored scientific name, the shortener that
// fits a name into a field, and the maker of the seven-character letter codes. None of them
// touches a table, so the import, the list tools and the shipped example list compute the
// same values from the same names.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace species
{

// One row of the rank-word table: the word as matched in capitals, the abbreviation the
// parser writes, and the character the letter-code maker uses for it.
struct Operant {
    std::string_view word;
    std::string_view abbreviation;
    std::string_view code;
};

// The thirty-three rows of the rank-word table, in their fixed order.
const std::array<Operant, 33> &operants();

// The first row whose word equals `word` in capitals, or nullptr.
const Operant *rankWord(std::string_view word);
// The first row whose abbreviation equals `word`: exactly, or in capitals when `anyCase`.
const Operant *rankAbbreviation(std::string_view word, bool anyCase);

// The words of `text` separated by runs of blanks.
std::vector<std::string> nameWords(std::string_view text);

// The genus of a stored name (word 2 when word 1 is the hybrid mark "x" in any case, else
// word 1) and whether it is a hybrid genus.
struct Genus {
    std::string name;
    bool hybrid = false;
};
Genus genusOf(const std::vector<std::string> &words);

// Full name of a synonym as the list keeps it: its own name, " = ", the accepted name.
std::string synonymAuthor(std::string_view own, std::string_view accepted);

// Makes the letter codes of accepted names walked in name order. Genus parts are unique
// over the whole list; species parts are unique within their genus.
class LetterCodeMaker
{
  public:
    // Marks the genus part (characters 1 to 4) of a code that already exists.
    void takeGenusPart(std::string_view code);
    // The code of the next name in name order (its stored scientific name): the genus part
    // followed by the species part, if any. Marks both parts taken.
    std::string next(std::string_view name);

  private:
    std::set<std::string> genusTaken_;
    std::set<std::string> speciesTaken_;
    std::string genus_;
    std::string genusPart_;
    bool started_ = false;
};

// The genus part of a letter code: four characters in capitals, not among `taken`.
std::string genusCodePart(const Genus &genus, const std::set<std::string> &taken);

// One accepted name for `letterCodes`: its stored scientific name and its letter code.
struct CodeEntry {
    std::string name;
    std::string code;
};
// The letter code each entry ends with: entries are walked in name order (the names
// compared as bytes, padded to the field width, equal names in the given order); an entry
// with a code keeps it and reserves its genus part, an empty code is made. The result is in
// the order of `entries`.
std::vector<std::string> letterCodes(const std::vector<CodeEntry> &entries);

} // namespace species

// The name parser: the scientific name written from a full name, each written word followed
// by one blank except where the parse ends early (see species_names.cpp). With
// `authorCitation` the citation is recognised and left out.
std::string GetSpecName(std::string_view fullName, bool authorCitation);

// `name` fitted to exactly `width` characters: the longest words lose their last letters
// until the name fits, then it is padded or cut. Width 22 also drops an "(incl." or
// "(excl." tail.
std::string Shorten(std::string_view name, int width);

// The three-character species part of a letter code for a name split into `words`, not
// among `taken` (the parts taken within the genus); "" for fewer than two words.
std::string CreateSpecCode(const std::vector<std::string> &words, const std::set<std::string> &taken);
