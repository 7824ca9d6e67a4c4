// Name parser, shortener and letter codes, as tables of names and their expected results.
#include "species/species_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct ParseCase {
    const char *name;
    bool author;
    const char *parsed;
};

class ParseTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseTest, WritesTheScientificName)
{
    const auto &c = GetParam();
    EXPECT_EQ(GetSpecName(c.name, c.author), c.parsed) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ParseTest,
    ::testing::Values(
        // Plain binomials and the citation left out.
        ParseCase{"Poa annua L.", true, "Poa annua "},
        ParseCase{"Hylocomium splendens (Hedw.) Schimp.", true, "Hylocomium splendens "},
        ParseCase{"  Poa   annua  L. ", true, "Poa annua "},
        // One word, and the "sp." forms of the second word.
        ParseCase{"Poa", true, "Poa species "}, ParseCase{"Poa", false, "Poa species "},
        ParseCase{"Carex sp.", true, "Carex species "}, ParseCase{"Carex SPEC.", true, "Carex species "},
        ParseCase{"Carex ssp.", true, "Carex species "},
        // Ranks: written as abbreviations with their epithet; the citation around them dropped.
        ParseCase{"Festuca rubra L. subsp. commutata Gaudin", true, "Festuca rubra s. commutata "},
        ParseCase{"Festuca rubra subsp. commutata", false, "Festuca rubra s. commutata "},
        ParseCase{"Festuca rubra L.", false, "Festuca rubra L. "},
        ParseCase{"Poa subsp. annua L.", true, "Poa s. annua "}, ParseCase{"Poa subsp.", true, "Poa s. "},
        ParseCase{"Rubus fruticosus L. agg.", true, "Rubus fruticosus ag. "},
        ParseCase{"Galium mollugo L. s.l.", true, "Galium mollugo s.l. "},
        ParseCase{"Poa annua L. var. Sect. x", true, "Poa annua v. Sect. x "},
        // The lower-case row "f." never matches, so "L. f." is citation.
        ParseCase{"Poa annua L. f.", true, "Poa annua "},
        ParseCase{"Poa annua L. forma minor", true, "Poa annua f. minor "},
        // Closing remarks are kept with everything after them.
        ParseCase{"Taraxacum officinale F.H. Wigg. (incl. sect. Ruderalia)", true,
                  "Taraxacum officinale (incl. sect. Ruderalia) "},
        ParseCase{"Poa annua L. perfect form", true, "Poa annua perfect form "},
        ParseCase{"Poa annua var. (excl. minor)", true, "Poa annua v. (excl. minor) "},
        ParseCase{"Poa annua var. (dood) x y", true, "Poa annua v. (dood) x y "},
        // Hybrids: the mark of a hybrid genus, a hybrid epithet, hybrid formulas.
        ParseCase{"x Festulolium loliaceum (Huds.) P. Fourn.", true, "x Festulolium loliaceum "},
        ParseCase{"X Festulolium", true, "Festulolium species"},
        ParseCase{"Mentha x piperita L.", true, "Mentha x piperita "},
        ParseCase{"Mentha *piperita L.", false, "Mentha xpiperita L. "},
        ParseCase{"Salix alba x fragilis", true, "Salix alba x fragilis"},
        ParseCase{"Salix alba x Salix fragilis", true, "Salix alba x Salix fragilis"},
        ParseCase{"Salix alba L. x fragilis L.", true, "Salix alba L. x fragilis"},
        ParseCase{"Salix alba L. x Salix", true, "Salix alba L. x Salix"},
        ParseCase{"Salix alba L. x Salix fragilis L.", true, "Salix alba L. x Salix fragilis"},
        ParseCase{"Salix alba Auth. xrubens Schrank ex", true, "Salix alba xrubens Schrank ex"},
        // A hybrid epithet in second place is written once, as the epithet.
        ParseCase{"Salix xrubens Schrank ex Auth.", true, "Salix xrubens "}, ParseCase{"", true, ""},
        ParseCase{"   ", false, ""}));

struct ShortenCase {
    const char *name;
    int width;
    const char *result;
};

class ShortenTest : public ::testing::TestWithParam<ShortenCase>
{
};

TEST_P(ShortenTest, FitsTheWidth)
{
    const auto &c = GetParam();
    const std::string got = Shorten(c.name, c.width);
    EXPECT_EQ(got, c.result) << c.name;
    EXPECT_EQ(got.size(), static_cast<size_t>(std::max(c.width, 0)));
}

const std::string kTwentyFiveWords = [] {
    std::string s;
    for (char c = 'a'; c < 'a' + 25; ++c)
        s += std::string(3, c) + ' ';
    return s;
}();
const std::string kTwelveLongWords = [] {
    std::string s;
    for (char c = 'a'; c < 'a' + 12; ++c)
        s += std::string(5, c) + ' ';
    return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Names, ShortenTest,
    ::testing::Values(
        ShortenCase{"Poa annua ", 22, "Poa annua             "}, ShortenCase{"Poa annua", 4, "Po a"},
        // The longest word loses letters first; of equally long words the last one.
        ShortenCase{"Festuca rubra s. commutata ", 22, "Festuc rubra s. commut"},
        ShortenCase{"Aaaa bbbb cccc", 12, "Aaaa bbb ccc"},
        ShortenCase{"Taraxacum officinale (incl. sect. Ruderalia) ", 22, "Taraxacum officinale  "},
        ShortenCase{"Taraxacum officinale (INCL. sect. Ruderalia) ", 22, "Taraxacum officinale  "},
        ShortenCase{"Poa annua (Excl. x) ", 22, "Poa annua             "},
        ShortenCase{"Poa annua (incl. x)", 30, "Poa annua (incl. x)           "},
        // Twenty-five words leave no letters to share: the name is cut.
        ShortenCase{kTwentyFiveWords.c_str(), 22, "aaa bbb ccc ddd eee ff"},
        // Twelve words cannot fit in 22: every word ends as one letter, then the name is cut.
        ShortenCase{kTwelveLongWords.c_str(), 22, "a b c d e f g h i j k "}, ShortenCase{"Poa annua", 0, ""},
        ShortenCase{"Poa annua", -3, ""}));

struct SpecCodeCase {
    std::vector<std::string> words;
    std::set<std::string> taken;
    const char *part;
};

class SpecCodeTest : public ::testing::TestWithParam<SpecCodeCase>
{
};

TEST_P(SpecCodeTest, MakesTheSpeciesPart)
{
    const auto &c = GetParam();
    EXPECT_EQ(CreateSpecCode(c.words, c.taken), c.part);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SpecCodeTest,
    ::testing::Values(SpecCodeCase{{"Poa"}, {}, ""}, SpecCodeCase{{"Poa", "annua"}, {}, "ANN"},
                      SpecCodeCase{{"Poa", "annularis"}, {"ANN"}, "ANU"},
                      // Letters after the first three, then A, B, C.
                      SpecCodeCase{{"Poa", "annua"}, {"ANN", "ANU"}, "ANA"},
                      SpecCodeCase{{"Poa", "annua"}, {"ANN", "ANU", "ANA"}, "ANB"},
                      SpecCodeCase{{"Poa", "an"}, {"AN "}, "ANA"},
                      // Rank in second place (any case), rank closing a three-word name.
                      SpecCodeCase{{"Mentha", "x", "piperita"}, {}, "*PI"},
                      SpecCodeCase{{"Mentha", "x", "piperita"}, {"*PI"}, "*PP"},
                      SpecCodeCase{{"Poa", "S.", "annua"}, {}, "-AN"},
                      SpecCodeCase{{"Rubus", "fruticosus", "ag."}, {}, "#FR"},
                      SpecCodeCase{{"Rubus", "fruticosus", "ag."}, {"#FR"}, "#FU"},
                      SpecCodeCase{{"Poa", "species"}, {"-SP"}, "-SP"},
                      SpecCodeCase{{"Poa", "SPECIES"}, {}, "-SP"},
                      // A rank inside the name: its code character and the next word's first letter.
                      SpecCodeCase{{"Festuca", "rubra", "s.", "commutata"}, {}, "R-C"},
                      SpecCodeCase{{"Festuca", "rubra", "s.", "commutata"}, {"R-C"}, "R-O"},
                      SpecCodeCase{{"Festuca", "rubra", "s.s.", "x"}, {}, "R#X"},
                      // Inside the name the abbreviation must match exactly.
                      SpecCodeCase{{"Festuca", "rubra", "S.", "commutata"}, {}, "RUB"},
                      SpecCodeCase{{"Festuca", "rubra", "s."}, {}, "-RU"}));

TEST(GenusCode, MakesTheGenusPart)
{
    struct Case {
        const char *name;
        bool hybrid;
        std::set<std::string> taken;
        const char *part;
    };
    const std::vector<Case> cases{{"Poa", false, {}, "POA "},
                                  {"Poa", false, {"POA "}, "POAA"},
                                  {"Poa", false, {"POA ", "POAA"}, "POAB"},
                                  {"Festulolium", false, {"FEST"}, "FESU"},
                                  {"Festulolium", false, {"FEST", "FESU"}, "FESL"},
                                  {"Festulolium", true, {}, "*FES"},
                                  {"Abc", false, {"ABC ", "ABCC"}, "ABCA"}};
    for (const Case &c : cases) {
        species::Genus genus;
        genus.name = c.name;
        genus.hybrid = c.hybrid;
        EXPECT_EQ(species::genusCodePart(genus, c.taken), c.part) << c.name;
    }
}

TEST(LetterCodes, WalkTheNamesInNameOrder)
{
    // Given out of order; one entry keeps its code and reserves its genus part.
    const std::vector<species::CodeEntry> entries{{"Poa annularis", ""},
                                                  {"Poa annua", ""},
                                                  {"Festuca rubra", "FESTRUB"},
                                                  {"x Festulolium loliaceum", ""},
                                                  {"Festulolium loliaceum", ""},
                                                  {"Poa species", ""},
                                                  {"Poa", ""}};
    const std::vector<std::string> expected{"POA ANU", "POA ANN", "FESTRUB", "*FESLOL",
                                            "FESLLOL", "POA -SP", "POA "};
    EXPECT_EQ(species::letterCodes(entries), expected);
}

TEST(RankWords, MatchWordsInCapitalsAndAbbreviationsExactly)
{
    EXPECT_EQ(species::operants().size(), 33u);
    ASSERT_NE(species::rankWord("subsp."), nullptr);
    EXPECT_EQ(species::rankWord("subsp.")->abbreviation, "s.");
    EXPECT_EQ(species::rankWord("f."), nullptr);
    EXPECT_EQ(species::rankWord("sec.")->abbreviation, "Sec");
    // "s.s." belongs to two rows; the first one counts.
    EXPECT_EQ(species::rankAbbreviation("s.s.", false)->code, "#");
    EXPECT_EQ(species::rankAbbreviation("S.", false), nullptr);
    EXPECT_EQ(species::rankAbbreviation("S.", true)->code, "-");
}

TEST(SynonymAuthor, JoinsBothNamesTrimmed)
{
    EXPECT_EQ(species::synonymAuthor(" Deschampsia flexuosa (L.) Trin. ", "Avenella flexuosa (L.) Drejer  "),
              "Deschampsia flexuosa (L.) Trin. = Avenella flexuosa (L.) Drejer");
}

} // namespace
