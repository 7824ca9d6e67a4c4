// The species-list store: the key functions and tag layouts, opening a list with its index
// file (checked against Perl's XBase::Index), protection, the look-ups, and the flags that
// each open list keeps for itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "core/dbfaccess.h"
#include "platform/tool_output.h"
#include "species/flora.h"
#include "test_flora_env.h"
#include "xbase/expr.h"
#include "xbase/workarea.h"

namespace fs = std::filesystem;

namespace
{

// Takes the digits two at a time, so "504F41" gives "POA". An odd last digit is dropped by the i +
// 1 test, an empty text gives an empty key, and std::stoi throws when a pair does not start with a
// hexadecimal digit.
std::string fromHex(const std::string &hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The entries of a tag as Perl's XBase::Index walks them: {key, record number}, keys padded
// back to `width` (the module drops trailing blanks).
std::vector<std::pair<std::string, int>> perlTag(const std::string &cdx, const std::string &tag, size_t width)
{
    // toolOutput merges stderr into the answer, so a complaint from Perl arrives here as ordinary
    // lines and can be told apart only by its missing tab.
    std::istringstream lines(toolOutput("/usr/bin/perl '" PLOTDESK_SOURCE_DIR "/tests/xbase/scripts/cdx_dump.pl' '" +
                                        cdx + "' " + tag + " C"));
    std::vector<std::pair<std::string, int>> entries;
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        // A line without a tab is not an entry. Returning it alone with record number 0 makes the
        // caller's comparison fail and puts the tool's own words in the failure text.
        if (tab == std::string::npos) return {{"unreadable: " + line, 0}};
        std::string key = fromHex(line.substr(0, tab));
        // The larger of the two lengths is taken so that resize can only add blanks and never cut
        // a key: with width 6, "POA" becomes "POA   " again.
        key.resize(std::max(width, key.size()), ' ');
        entries.push_back({key, std::stoi(line.substr(tab + 1))});
    }
    return entries;
}

// The key and FOR texts the index file stores for a tag, as Perl's reader finds them.
std::string perlTagTexts(const std::string &cdx, const std::string &tag)
{
    // The script stands in single quotes so that the shell leaves $ARGV and $i to Perl. The answer
    // has no line end, and a tag without a FOR text ends in the bar, as in "lettercode|". If the
    // tag cannot be opened, the message of die comes back instead and fails the comparison.
    return toolOutput("/usr/bin/perl -MXBase::Index -e 'my $i = XBase::Index->new($ARGV[0], tag => $ARGV[1], "
                      "type => \"C\") or die; print \"$i->{key_string}|$i->{for_string}\"' '" +
                      cdx + "' " + tag);
}

// Record numbers in the order the engine walks the area's controlling tag.
std::vector<int> engineWalk(xbase::WorkArea &area, size_t tag)
{
    // The order is set before goTop, because the tag decides which record is first. The area is
    // left at end of file with this tag still controlling, so a caller must choose its order and
    // position again afterwards.
    area.setOrder(tag);
    std::vector<int> recnos;
    for (area.goTop(); !area.eof(); area.skip(1))
        recnos.push_back(int(area.recNo()));
    return recnos;
}

} // namespace

TEST(FloraTables, LayersAndRankWords)
{
    // The position in aExt is the layer number. Layer 0 has an empty suffix, and positions 6 and 9
    // hold the "-hl" and "-ml" that the look-up tests expect behind a name.
    species::FLORA flora;
    ASSERT_EQ(flora.aExt.size(), 10u);
    EXPECT_EQ(flora.aExt[0], "");
    EXPECT_EQ(flora.aExt[6], "-hl");
    EXPECT_EQ(flora.aExt[9], "-ml");
    EXPECT_EQ(species::layerNames()[8], "8 - Seedling (< 1 year) (sl)");
    ASSERT_EQ(flora.aOperants.size(), 33u);
    EXPECT_EQ(flora.aOperants[9].word, "f.");         // never matched: words compare in capitals
    EXPECT_EQ(flora.aOperants[16].abbreviation, "Sec"); // no full stop
    EXPECT_EQ(flora.aOperants[32].code, "^");
    EXPECT_FALSE(flora.lAllowModiAll);
    EXPECT_FALSE(flora.lEcoChanged);
    EXPECT_TRUE(flora.aFloras.empty());
}

TEST(FloraKeys, AbbreviatAndNativeName)
{
    // `native` chooses the function under test: nativeNameKey for common names, abbreviatKey for
    // the 56 characters wide species names.
    struct Case {
        std::string text;
        bool native;
        std::string key;
    };
    // Two words give three capitals each, so "Poa annua" becomes POA + ANN. A lone word is treated
    // differently by the two functions: the common name "heather" gives its first six letters,
    // while a species name that fills all 56 characters without a blank gives its first three
    // twice, ABCABC. Short words are filled with blanks, so that even an empty name has a key of
    // six characters.
    const std::vector<Case> cases = {
        {xbase::PadR("Poa annua", 56), false, "POAANN"},
        {xbase::PadR("Poa", 56), false, "POA   "},
        {std::string(56, 'a'), false, "AAAAAA"},
        {"Abcdefg" + std::string(49, 'z'), false, "ABCABC"},
        {xbase::PadR("Hylocomium splendens", 56), false, "HYLSPL"},
        {"common reed", true, "COMREE"},
        {"heather", true, "HEATHE"},
        {"Ling  ", true, "LING  "},
        {"Cat's-ear and more", true, "CATAND"},
        {"", true, "      "},
    };
    for (const Case &c : cases) {
        const std::string key = c.native ? species::nativeNameKey(c.text) : species::abbreviatKey(c.text);
        EXPECT_EQ(key, c.key.substr(0, 6)) << c.text;
    }
}

TEST(FloraTags, BothLayouts)
{
    struct Case {
        species::ListFlags flags;
        std::vector<std::string> tags;
    };
    species::ListFlags plain;
    species::ListFlags full;
    full.lNative = full.lRespectSynonyms = true;
    species::ListFlags noNative;
    noNative.lRespectSynonyms = true;
    species::ListFlags old;
    old.lOldCode = old.lNative = old.lRespectSynonyms = true;
    // lNative stays false here, yet commonname is expected: the old-code layout has that tag
    // regardless of the flag, while validnr still depends on lRespectSynonyms in both layouts.
    species::ListFlags oldNoValid;
    oldNoValid.lOldCode = true;
    const std::vector<Case> cases = {
        {plain, {"speciesnr", "lettercode", "combinatio"}},
        {full, {"speciesnr", "lettercode", "combinatio", "commonname", "validnr"}},
        {noNative, {"speciesnr", "lettercode", "combinatio", "validnr"}},
        {old, {"speciesnr", "lettercode", "combinatio", "commonname", "oldspecnr", "oldletcode", "validnr"}},
        {oldNoValid, {"speciesnr", "lettercode", "combinatio", "commonname", "oldspecnr", "oldletcode"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> names;
        for (const core::IndexDefinition &def : species::speciesTags(c.flags)) {
            names.push_back(def.tag);
            EXPECT_TRUE(def.bag.empty());
            // Several records may share a key, such as POAANN for both "Poa annua" and "Poa annua
            // var. reptans". A unique tag would keep just one of them and hide the other from a
            // walk.
            EXPECT_FALSE(def.unique);
        }
        EXPECT_EQ(names, c.tags);
    }
    const auto ordinary = species::speciesTags(full);
    EXPECT_EQ(ordinary[0].key, "str(species_nr, 5)");
    EXPECT_EQ(ordinary[1].key, "lettercode");
    EXPECT_EQ(ordinary[2].key, "_abbreviat()");
    EXPECT_EQ(ordinary[3].key, "_nativename()");
    EXPECT_EQ(ordinary[4].key, "Str(valid_nr, 5, 0)");
    for (const auto &def : ordinary)
        EXPECT_TRUE(def.forText.empty()) << def.tag;
    const auto oldCode = species::speciesTags(old);
    // The old-code list tells records of one species apart by layer, so the layer digit follows
    // the five characters of the number: species 12 in layer 3 has the key "   123".
    EXPECT_EQ(oldCode[0].key, "str(species_nr, 5) + Str(layer, 1)");
    EXPECT_EQ(oldCode[1].key, "Upper(lettercode)");
    EXPECT_EQ(oldCode[4].key, "str(oldspecnr, 5, 0)");
    EXPECT_EQ(oldCode[5].key, "oldletcode");
    // Positions 1 to 3 are lettercode, combinatio and commonname. A record of layer 1 to 8 is
    // therefore absent from these tags but present in the number tags, whose FOR text is empty.
    for (size_t i : {1, 2, 3})
        EXPECT_EQ(oldCode[i].forText, "layer == 0 .OR. layer == 9") << i;
    for (size_t i : {0, 4, 5, 6})
        EXPECT_TRUE(oldCode[i].forText.empty()) << i;
}

// Each layout's index file: tag names and positions, key texts, and every visible record
// once per tag with keys ascending as bytes, in the order Perl's reader walks them too.
TEST(FloraOpen, BuildsTheTagsOfBothLayouts)
{
    // All four combinations of layout and protection are built, each in its own FloraEnv, and
    // `what` names the combination in the failure messages.
    for (const bool oldCode : {false, true}) {
        for (const bool isProtected : {false, true}) {
            FloraEnv t;
            ListShape shape;
            shape.oldCode = oldCode;
            shape.isProtected = isProtected;
            std::vector<SpeciesRow> rows = sampleRows();
            if (oldCode) rows.push_back({7, "POA-ANN", "Poa annua", "Poa annua", "", "", false, 7, 1, 6});
            t.makeList("List", rows, shape);
            const std::string what = std::string(oldCode ? "old-code" : "ordinary") + (isProtected ? " protected" : "");
            ASSERT_TRUE(t.flora.Open("List")) << what;
            // The list was opened as "List"; asking for "list" and "LIST" shows that its flags are
            // found whatever the case of the name.
            EXPECT_EQ(t.flora.flags("list").lIsProtected, isProtected) << what;
            EXPECT_EQ(t.flora.flags("LIST").lOldCode, oldCode);
            xbase::WorkArea &area = core::workspace().area("List");
            // Opening leaves the first tag in control. Orders count from 1 because 0 means record
            // order, whereas the vector of tags counts from 0, hence the i + 1 in the loop below.
            EXPECT_EQ(area.order(), 1u) << what;
            const std::vector<core::IndexDefinition> tags = species::speciesTags(t.flora.flags("List"));
            // This must stop the test on a mismatch, since the loop uses one index for both the
            // definitions and the area's orders.
            ASSERT_EQ(area.orderCount(), tags.size()) << what;
            const std::string cdx = t.speciesDir() + "List/species.cdx";
            ASSERT_TRUE(fs::exists(cdx));

            for (size_t i = 0; i < tags.size(); ++i) {
                EXPECT_EQ(area.orderName(i + 1), xbase::Upper(tags[i].tag)) << what;
                EXPECT_EQ(perlTagTexts(cdx, xbase::Upper(tags[i].tag)), tags[i].key + "|" + tags[i].forText) << what;
                // The keys this list should have under the tag, for the visible records.
                std::vector<std::pair<std::string, int>> expected;
                // The expected keys are worked out from the definition's text for each record,
                // independently of the index file, so that Perl's reading and the engine's walk
                // are both held against the same list.
                const xbase::Expression key = xbase::Expression::compile(tags[i].key, &area);
                std::optional<xbase::Expression> cond;
                if (!tags[i].forText.empty()) cond = xbase::Expression::compile(tags[i].forText, &area);
                // Record order shows every visible record, including those that a FOR text keeps
                // out of a tag. It has to be set anew for each tag, because engineWalk leaves the
                // previous one in control.
                area.setOrder(size_t(0));
                for (area.goTop(); !area.eof(); area.skip(1))
                    if (!cond || cond->evalLogical(&area))
                        expected.push_back({key.eval(&area).str(), int(area.recNo())});
                // Only the keys are compared, and the records were collected in record order, so a
                // stable sort leaves equal keys with the lower record number first. A plain sort
                // could swap them and fail a correct index.
                std::stable_sort(expected.begin(), expected.end(),
                                 [](const auto &a, const auto &b) { return a.first < b.first; });
                // The keys of one tag have the same length, so the first gives the width for
                // padding. A tag without entries has no first key, hence the 0.
                const auto perl = perlTag(cdx, xbase::Upper(tags[i].tag), expected.empty() ? 0 : expected[0].first.size());
                EXPECT_EQ(perl, expected) << what << " tag " << tags[i].tag;
                std::vector<int> recnos;
                for (const auto &entry : expected)
                    recnos.push_back(entry.second);
                EXPECT_EQ(engineWalk(area, i + 1), recnos) << what << " tag " << tags[i].tag;
            }
            // The name keys read the deciphered names.
            area.setOrder("combinatio");
            EXPECT_TRUE(area.seek(xbase::Value::character("POAANN"))) << what;
            EXPECT_TRUE(area.seek(xbase::Value::character("POA   "))) << what;
            if (!oldCode) {
                area.setOrder("commonname");
                EXPECT_TRUE(area.seek(xbase::Value::character("COMREE"))) << what;
                EXPECT_TRUE(area.seek(xbase::Value::character("HEATHE"))) << what;
            }
        }
    }
}

TEST(FloraOpen, ProtectionAndFlags)
{
    struct Case {
        std::string what;
        std::vector<SpeciesRow> rows;
        ListShape shape;
        bool isProtected;
    };
    ListShape protectedShape;
    protectedShape.isProtected = true;
    ListShape bare;
    bare.native = bare.author = bare.group = false;
    // lIsLayer depends on the width of the letter code: it is expected to be true at 7 characters
    // and false at 8.
    bare.codeWidth = 8;
    // Protection is judged by an accepted record. With synonyms alone, or no records at all, there
    // is none to judge by, so the flag is expected to stay false even though the shape asks for
    // scrambling.
    const std::vector<SpeciesRow> synonymsOnly = {sampleRows()[4]};
    std::vector<SpeciesRow> synonymFirst = sampleRows();
    // Moves the fifth row to the front and shifts the first four down by one: 0 1 2 3 4 becomes 4
    // 0 1 2 3. The judgement has to pass over this leading synonym to reach an accepted record.
    std::rotate(synonymFirst.begin(), synonymFirst.begin() + 4, synonymFirst.begin() + 5);
    // The first accepted record's short name begins otherwise than its stored name.
    std::vector<SpeciesRow> differs = sampleRows();
    // Nothing is scrambled in this case, but the flag comes from comparing the two names, so a
    // first letter that differs is enough for the list to count as protected.
    differs[0].shortName = "Annual grass";
    const std::vector<Case> cases = {
        {"plain", sampleRows(), {}, false},
        {"scrambled", sampleRows(), protectedShape, true},
        {"scrambled after a synonym", synonymFirst, protectedShape, true},
        {"synonyms only", synonymsOnly, protectedShape, false},
        {"empty", {}, protectedShape, false},
        {"short name differs", differs, {}, true},
        {"no optional fields", sampleRows(), bare, false},
    };
    for (const Case &c : cases) {
        FloraEnv t;
        t.makeList("Flags", c.rows, c.shape);
        ASSERT_TRUE(t.flora.Open("Flags")) << c.what;
        const species::ListFlags &f = t.flora.flags("Flags");
        EXPECT_EQ(f.lIsProtected, c.isProtected) << c.what;
        EXPECT_EQ(f.lNative, c.shape.native) << c.what;
        EXPECT_EQ(f.lAuthor, c.shape.author) << c.what;
        EXPECT_EQ(f.lGroups, c.shape.group) << c.what;
        EXPECT_EQ(f.lRespectSynonyms, c.shape.validNr) << c.what;
        EXPECT_EQ(f.lIsLayer, c.shape.codeWidth == 7) << c.what;
        EXPECT_FALSE(f.lUfk);
        EXPECT_EQ(f.cPath, t.speciesDir() + "Flags/");
    }
}

TEST(FloraOpen, FailureMessagesAndSet)
{
    FloraEnv t;
    EXPECT_FALSE(t.flora.Open("Missing"));
    EXPECT_EQ(t.prompt.scripted.texts("alert"), std::vector<std::string>{"Unable to open species list MISSING"});
    // The fourth argument turns the message off: the open still fails, but the number of alerts
    // stays at 1.
    EXPECT_FALSE(t.flora.Open("Missing", true, true, false));
    EXPECT_EQ(t.prompt.scripted.texts("alert").size(), 1u);

    t.makeList("Plain", sampleRows());
    // A failed Set leaves cAlias as it was, here still empty, so a wrong name cannot displace the
    // current list.
    EXPECT_FALSE(t.flora.Set(""));
    EXPECT_FALSE(t.flora.Set("Missing"));
    EXPECT_EQ(t.flora.cAlias, "");
    ASSERT_TRUE(t.flora.Set("Plain"));
    EXPECT_EQ(t.flora.cAlias, "Plain");
    EXPECT_EQ(t.flora.currentSpeciesList(), "Plain");
    // Set on the open current list leaves the area as it stands.
    xbase::WorkArea *area = core::workspace().find("Plain");
    ASSERT_NE(area, nullptr);
    // Combinatio is the third tag and not the one that opening selects. Had Set opened the list
    // again, the order below would be 1 instead of 3.
    area->setOrder("combinatio");
    EXPECT_TRUE(t.flora.Set("Plain"));
    EXPECT_EQ(core::workspace().find("Plain"), area);
    EXPECT_EQ(area->order(), 3u);
    // Close keeps the name current.
    t.flora.Close();
    EXPECT_EQ(core::workspace().find("Plain"), nullptr);
    EXPECT_EQ(t.flora.cAlias, "Plain");
    EXPECT_FALSE(t.flora.Set("Missing", true));
    EXPECT_EQ(t.flora.cAlias, "Plain");
    EXPECT_EQ(t.prompt.scripted.texts("alert").back(), "Unable to open species list MISSING");
}

TEST(FloraValidList, NamesInUse)
{
    FloraEnv t;
    t.flora.aFloras = {"Example", "Heath"};
    struct Case {
        std::string name;
        bool valid;
    };
    // Names are compared whole and without regard to case: "heath" is taken, "Heathland" is free.
    // The short names are refused although aFloras does not hold them; "abu", for one, is the
    // alias that WithoutAuthorOrLayers opens its table under.
    for (const Case &c : std::vector<Case>{
             {"EXAMPLE", false}, {"heath", false}, {"Heathland", true}, {"hab", false}, {"Abu", false},
             {"__eco", false}, {"conv", false}, {"sel", false}, {"Grassland", true}}) {
        // The log is emptied for each name, so that the alerts compared below come from this call
        // alone.
        t.prompt.scripted.log.clear();
        EXPECT_EQ(t.flora.ValidList(c.name), c.valid) << c.name;
        EXPECT_EQ(t.prompt.scripted.texts("alert"),
                  c.valid ? std::vector<std::string>{} : std::vector<std::string>{"Name species list already in use"})
            << c.name;
    }
}

TEST(FloraLookups, NamesSynonymsAndGroups)
{
    // The expectations are the same for both kinds of list: a scrambled list must answer in
    // readable names, exactly as a plain one does.
    for (const bool isProtected : {false, true}) {
        FloraEnv t;
        ListShape shape;
        shape.isProtected = isProtected;
        t.makeList("Look", sampleRows(), shape);
        ASSERT_TRUE(t.flora.Set("Look"));
        EXPECT_EQ(t.flora.lIsProtected(), isProtected);
        xbase::WorkArea &area = core::workspace().area("Look");
        area.setOrder("lettercode");

        EXPECT_EQ(t.flora.GetSpeciesName(2), "Phragmites australis");
        // A number that the list does not hold comes back as its own digits, so the caller always
        // has something to show.
        EXPECT_EQ(t.flora.GetSpeciesName(99999), "99999");
        EXPECT_EQ(t.flora.GetFullSpeciesName(3), "Calluna vulgaris (L.) Hull");
        EXPECT_EQ(t.flora.GetFullSpeciesName(99999), "99999");
        // An empty AUTHOR is what the list holds.
        EXPECT_EQ(t.flora.GetFullSpeciesName(4), "");
        EXPECT_EQ(area.order(), 2u) << "look-ups keep the caller's order";

        // IsSynonym changes its argument: for a synonym it puts in the accepted number, 5 becoming
        // 1. For an accepted or unknown number it returns false and leaves the variable alone.
        int nr = 5;
        EXPECT_TRUE(t.flora.IsSynonym(nr));
        EXPECT_EQ(nr, 1);
        nr = 2;
        EXPECT_FALSE(t.flora.IsSynonym(nr));
        EXPECT_EQ(nr, 2);
        nr = 777;
        EXPECT_FALSE(t.flora.IsSynonym(nr));
        EXPECT_EQ(nr, 777);

        // The seeks further down use number keys of five characters, which match only under the
        // first tag; lettercode was in control until here.
        area.setOrder(size_t(1));
        EXPECT_EQ(t.flora.ValidNr(5), 1);
        EXPECT_EQ(t.flora.ValidNr(2), 2);
        // The two functions answer an unknown number differently: ValidNr hands it back unchanged,
        // while GroupNr gives 0 for no group.
        EXPECT_EQ(t.flora.ValidNr(777), 777);
        EXPECT_EQ(t.flora.ValidNr(0), 0);
        EXPECT_EQ(t.flora.GroupNr(6), 3);
        EXPECT_EQ(t.flora.GroupNr(0), 0);
        EXPECT_EQ(t.flora.GroupNr(777), 0);
        EXPECT_EQ(t.flora.Group(6), 3);

        // The positioned record: a synonym's own name, its accepted name, layers.
        ASSERT_TRUE(area.seek(xbase::Value::character("    5")));
        EXPECT_EQ(t.flora.Abbreviat(6, false), "Poa annua var. reptans-hl");
        // Without the second argument the name is padded to 40 characters; false gives it without
        // trailing blanks. Layer 0 adds no suffix.
        EXPECT_EQ(t.flora.Abbreviat(0), xbase::PadR("Poa annua var. reptans", 40));
        // Record 5 is a synonym of 1, so ValidName goes to the accepted record for its name and
        // then adds the suffix of layer 9.
        EXPECT_EQ(t.flora.ValidName(9, false), "Poa annua-ml");
        EXPECT_EQ(t.flora.ValidNameAuthor(0, false),
                  (std::pair<std::string, std::string>{"Poa annua", "Poa annua L."}));
        ASSERT_TRUE(area.seek(xbase::Value::character("    2")));
        EXPECT_EQ(t.flora.ShortName(), xbase::PadR("Phragmites australis ", 25));
        EXPECT_EQ(t.flora.GetFullSpeciesNameNoLayer(4), "");
    }
}

TEST(FloraLookups, WithoutAuthorOrLayers)
{
    FloraEnv t;
    ListShape shape;
    // Without an AUTHOR field the full name falls back on the species name. This differs from a
    // field that exists but is empty, which gives an empty text.
    shape.author = false;
    shape.codeWidth = 8;
    t.makeList("Bare", sampleRows(), shape);
    ASSERT_TRUE(t.flora.Set("Bare"));
    EXPECT_FALSE(t.flora.lIsLayer());
    EXPECT_FALSE(t.flora.lAuthor());
    EXPECT_EQ(t.flora.GetFullSpeciesNameNoLayer(6), "Hylocomium splendens");
    EXPECT_EQ(t.flora.GetFullSpeciesName(6), xbase::PadR("Hylocomium splendens", 40));

    // The default layer is that of the current row of the species table.
    const std::string rows = t.env.root.path() + "pwabund.dbf";
    xbase::DbfTable::create(rows, {{"RELEVE_NR", 'N', 6, 0}, {"SPECIES_NR", 'N', 5, 0}, {"LAYER", 'N', 1, 0}});
    {
        // The inner block lets go of the table once its row is stored, before OPENDBASE opens the
        // same file under the alias "abu".
        auto table = xbase::DbfTable::open(rows, {false, false});
        table->appendBlank();
        table->put("LAYER", xbase::Value::number(9, 1, 0));
        table->close();
    }
    ASSERT_TRUE(core::OPENDBASE(rows, "abu"));
    // The look-up takes its layer from the row this area stands on. The only row holds layer 9,
    // hence the "-ml" below, even though the list itself has no layers.
    core::workspace().area("abu").goTop();
    EXPECT_EQ(t.flora.GetFullSpeciesName(6), xbase::PadR("Hylocomium splendens-ml", 40));
    xbase::WorkArea &list = core::workspace().area("Bare");
    ASSERT_TRUE(list.seek(xbase::Value::character("    6")));
    // Without layers the short name gets no suffix.
    EXPECT_EQ(t.flora.ShortName(), xbase::PadR("Hylocomium splendens ", 25));
}

TEST(FloraLookups, OpenTheCurrentListWhenClosed)
{
    FloraEnv t;
    t.makeList("Lazy", sampleRows());
    // Assigning cAlias directly makes the list current without opening it, which Set would have
    // done. The first look-up then has to open it.
    t.flora.cAlias = "Lazy";
    EXPECT_EQ(core::workspace().find("Lazy"), nullptr);
    EXPECT_EQ(t.flora.GetSpeciesName(1), "Poa annua");
    EXPECT_NE(core::workspace().find("Lazy"), nullptr);
    // A current list that cannot be opened is treated like an unknown number: the digits come back
    // and no alert is shown.
    t.flora.cAlias = "Gone";
    EXPECT_EQ(t.flora.GetSpeciesName(1), "1");
    EXPECT_TRUE(t.prompt.scripted.texts("alert").empty());
}

// Working on another list, protected or plain, never changes what the current list's
// names, flags and keys read; each list's keys follow its own flags.
TEST(FloraFlagsPerList, TheCurrentListKeepsItsNamesAndKeys)
{
    for (const bool currentProtected : {false, true}) {
        FloraEnv t;
        ListShape current;
        current.isProtected = currentProtected;
        ListShape other;
        other.isProtected = !currentProtected;
        t.makeList("Current", sampleRows(), current);
        t.makeList("Other", sampleRows(), other);
        ASSERT_TRUE(t.flora.Set("Current"));

        // Another list opened writable and exclusive, as the list tools do, and its index rebuilt.
        ASSERT_TRUE(t.flora.Open("Other", false, false));
        t.flora.Close("Other");
        // With the index file gone, Open has to build it again and so evaluates the key functions
        // for every record. The list is closed first, so that it is not in use while its file is
        // removed.
        fs::remove(t.speciesDir() + "Other/species.cdx");
        ASSERT_TRUE(t.flora.Open("Other"));
        EXPECT_EQ(t.flora.flags("Other").lIsProtected, !currentProtected);
        // Called without a name, lIsProtected answers for the current list, whose protection is
        // the opposite of that of the list just opened.
        EXPECT_EQ(t.flora.lIsProtected(), currentProtected);

        // The current list's index rebuilt while the other list was the last opened.
        t.flora.Close("Current");
        fs::remove(t.speciesDir() + "Current/species.cdx");
        ASSERT_TRUE(t.flora.Set("Current"));
        EXPECT_EQ(t.flora.lIsProtected(), currentProtected);

        for (const char *alias : {"Current", "Other"}) {
            xbase::WorkArea &area = core::workspace().area(alias);
            area.setOrder("combinatio");
            EXPECT_TRUE(area.seek(xbase::Value::character("PHRAUS"))) << alias;
            EXPECT_EQ(area.recNo(), 2u) << alias;
            EXPECT_TRUE(area.seek(xbase::Value::character("CALVUL"))) << alias;
            // Back to the number tag, since the seeks after this loop look for species numbers in
            // both areas.
            area.setOrder(size_t(1));
        }
        ASSERT_TRUE(core::workspace().area("Current").seek(xbase::Value::character("    5")));
        EXPECT_EQ(t.flora.Abbreviat(0, false), "Poa annua var. reptans");
        // raw gives the field as it is stored, scrambled when the current list is protected.
        // DeCode must return the same readable text in both rounds, with the full width of 56
        // characters.
        EXPECT_EQ(t.flora.DeCode(core::workspace().area("Current").table().raw(3)),
                  xbase::PadR("Poa annua var. reptans", 56));
        // _ABBREVIAT in an expression reads with the flags of the record's own list.
        for (const char *alias : {"Current", "Other"}) {
            // "Other" is not the current list, so a key function that took the current list's
            // flags would decipher a plain name or leave a scrambled one, and CALVUL would not
            // come out.
            xbase::WorkArea &area = core::workspace().area(alias);
            ASSERT_TRUE(area.seek(xbase::Value::character("    3")));
            EXPECT_EQ(xbase::Expression::compile("_abbreviat()", &area).eval(&area).str(), "CALVUL") << alias;
        }
    }
}
