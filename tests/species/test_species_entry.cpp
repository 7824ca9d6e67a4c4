// The species-and-cover entry without its window: the cover checks of every kind of scale,
// adding, refusing and replacing rows, the rows read from a relevé (species number 0 hidden,
// more than 19 fields), the kept model of a refused lock, and NR_OF_SPEC.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "species/species_releve.h"
#include "test_species_entry_env.h"

using species::AddOutcome;
using species::CoverCheck;
using species::EntryFocus;
using species::SpeciesEntryModel;
using xbase::Value;

namespace
{

// Gives "nr|layer|cover" with nothing trimmed, so the padding of the cover counts in a comparison:
// species 1 in layer 6 with + reads "1|6|+ ".
std::string rowText(const species::EntryRow &row)
{
    return std::to_string(row.nr) + "|" + row.layer + "|" + row.cover;
}

// Keeps the order of the model, so comparing the result also checks how the rows are sorted and
// where a replaced row stands.
std::vector<std::string> rowTexts(const SpeciesEntryModel &m)
{
    std::vector<std::string> out;
    for (const auto &row : m.rows())
        out.push_back(rowText(row));
    return out;
}

// ---- the cover field's rule ------------------------------------------------------------

struct CoverCase {
    const char *what;
    std::string scale;
    std::string typed;
    std::optional<std::string> picker; // the picker's answer ("" cancels); none: not opened
    CoverCheck result;
    // The cover text after the check, which may rewrite it in place.
    std::string after;
    std::vector<std::string> messages;
};

TEST(SpeciesEntryModel, CoverRuleOfEveryKindOfScale)
{
    // Each numeric limit is tried on both sides, 65024 and 65025, 24000 and 24001. A refused
    // number stays in the field as typed, whereas a cancelled picker leaves the field blank.
    const std::vector<CoverCase> cases{
        {"= stands for +", "01", "= ", {}, CoverCheck::Accepted, "+ ", {}},
        {"a code of the scale", "01", "2a", {}, CoverCheck::Accepted, "2a", {}},
        {"empty passes here, Add refuses it", "01", "  ", {}, CoverCheck::Accepted, "  ", {}},
        {"unknown code: the picker's choice", "01", "7 ", "3 ", CoverCheck::Accepted, "3 ", {}},
        {"unknown code, picker cancelled", "01", "7 ", "", CoverCheck::Refused, "  ", {}},
        {"98 at its limit", "98", "65024", {}, CoverCheck::Accepted, "65024", {}},
        {"98 past its limit", "98", "65025", {}, CoverCheck::Refused, "65025", {"alert:Number must be <= 65024"}},
        {"99 at its limit", "99", "24000", {}, CoverCheck::Accepted, "24000", {}},
        {"99 past its limit", "99", "24001", {}, CoverCheck::Refused, "24001", {"alert:Number must be <= 24.000"}},
        {"percentage", "00", "50 ", {}, CoverCheck::Accepted, "50 ", {}},
        {"percentage of 100 and more", "00", "9X ", {}, CoverCheck::Accepted, "9X ", {}},
        {"percentage 0 is refused silently", "00", "0  ", {}, CoverCheck::Refused, "0  ", {}},
        {"percentage with a letter", "00", "5a ", {}, CoverCheck::Refused, "5a ", {}},
    };
    for (const CoverCase &c : cases) {
        SCOPED_TRACE(c.what);
        EntryEnv env;
        // An empty answer stands both for a cancelled picker and for a case that expects none. The
        // check of `offered` at the end of the loop tells the two apart.
        FakeCoverWindows picker(c.picker.value_or(""));
        SpeciesEntryModel m;
        ASSERT_TRUE(m.setScale(c.scale));
        // A copy, because validCover changes the text it is given, as when "= " becomes "+ ".
        std::string text = c.typed;
        EXPECT_EQ(m.validCover(text), c.result);
        EXPECT_EQ(text, c.after);
        EXPECT_EQ(env.logged(), c.messages);
        EXPECT_EQ(picker.offered.empty(), !c.picker.has_value());
    }
}

TEST(SpeciesEntryModel, UnknownScaleOpensNothing)
{
    EntryEnv env;
    // A row is given as relevé, species number, cover and layer, then any extra values. Relevé 7
    // is the one the entry opens, so its row would show up in the model if the refused scale did
    // not stop prepareEntry first.
    env.makeDatabase({{7, 1, "1 ", 6}}, {.scale = "xx"});
    species::SPECIES s;
    SpeciesEntryModel m;
    EXPECT_FALSE(species::prepareEntry(s, m, false));
    EXPECT_EQ(env.logged(), std::vector<std::string>{"alert:Unknow cover scale [xx]"});
    EXPECT_TRUE(m.empty());
}

// ---- adding, refusing and replacing rows ------------------------------------------------

struct Step {
    int nr;
    // The position in the layer box, which need not be the layer stored: in the QMN case position
    // 3 is kept as layer 6, and position 0 means that no layer was chosen.
    int layerEntry;
    std::string cover;
    bool added;
    // Index from 0 of the row to replace; without it the step adds a new row.
    std::optional<size_t> modify = {}; // modify mode on this row first
};

struct AddCase {
    const char *what;
    bool layers;
    bool qmn;
    std::vector<Step> steps;
    std::vector<std::string> rows; // "nr|layer|cover"
    std::vector<std::string> messages;
};

TEST(SpeciesEntryModel, AddRefuseAndReplaceRows)
{
    // A duplicate is the same species in the same layer, or just the same species when layers are
    // off. A row being replaced doesn't clash with itself: row 0 may stay 1 in layer 6 with a new
    // cover, but turning row 1 into that pair clashes with row 0, and both rows stay as they were.
    const std::vector<AddCase> cases{
        {"= typed is kept as +", true, false, {{1, 6, "= ", true}}, {"1|6|+ "}, {}},
        {"layers 6 and 1, then 6 again",
         true,
         false,
         {{1, 6, "1 ", true}, {1, 1, "2a", true}, {1, 6, "r ", false}},
         {"1|6|1 ", "1|1|2a"},
         {"Species already selected"}},
        {"replacing a row with its own species and layer",
         true,
         false,
         {{1, 6, "1 ", true}, {2, 6, "1 ", true}, {1, 6, "3 ", true, 0}},
         {"1|6|3 ", "2|6|1 "},
         {}},
        {"replacing a row with another chosen species and layer",
         true,
         false,
         {{1, 6, "1 ", true}, {2, 6, "1 ", true}, {1, 6, "3 ", false, 1}},
         {"1|6|1 ", "2|6|1 "},
         {"Species already selected"}},
        {"an empty cover", true, false, {{1, 6, "  ", false}}, {}, {"Empty cover value"}},
        {"QMN without a layer, then the herb layer",
         true,
         true,
         {{1, 0, "1 ", false}, {1, 3, "1 ", true}, {1, 1, "2a", true}},
         {"1|6|1 ", "1|1|2a"},
         {"A vegetation layer is mandatory"}},
        {"no layers: one row per species whatever the box shows",
         false,
         false,
         {{1, 6, "1 ", true}, {1, 1, "2a", false}},
         {"1||1 "},
         {"Species already selected"}},
    };
    for (const AddCase &c : cases) {
        SCOPED_TRACE(c.what);
        EntryEnv env;
        species::SPECIES s;
        SpeciesEntryModel m;
        ASSERT_TRUE(m.setScale("01"));
        m.setLayers(c.layers, c.qmn);
        // The steps of a case share one model, so each step meets the rows that earlier ones left.
        for (const Step &step : c.steps) {
            // Modify mode has to start before the fields are filled, because beginModify loads the
            // old row's layer and cover into them and would overwrite the new input.
            if (step.modify) {
                ASSERT_TRUE(m.beginModify(*step.modify));
            }
            // AddButton takes the species from the position in the list and the layer and cover
            // from the model, so all three are set before the call.
            EntryEnv::positionOn(s, step.nr);
            m.nLayerEntry = step.layerEntry;
            m.cCover = step.cover;
            s.AddButton(m);
            EXPECT_EQ(m.lastAdd().added, step.added) << step.nr << " " << step.layerEntry;
        }
        EXPECT_EQ(rowTexts(m), c.rows);
        EXPECT_EQ(env.texts(), c.messages);
        // Refused input alone doesn't mark the model as changed: the case with only an empty cover
        // ends with no rows and no change.
        EXPECT_EQ(m.changed(), !c.rows.empty());
        // aSpecies is never empty after an add attempt: with no rows it still holds one
        // placeholder element, hence the minimum of 1.
        EXPECT_EQ(s.aSpecies.size(), std::max<size_t>(c.rows.size(), 1)); // the placeholder
    }
}

TEST(SpeciesEntryModel, FocusAndFieldsAfterAddModifyAndUndo)
{
    EntryEnv env;
    // Two extra fields: a number of width 5 with one decimal, then a text of width 10. Their
    // values in aExtra follow the same order.
    env.makeDatabase({}, {.extra = 2});
    species::SPECIES s;
    SpeciesEntryModel m;
    ASSERT_TRUE(species::prepareEntry(s, m, false));
    ASSERT_EQ(m.extraFields().size(), 2u);
    EXPECT_EQ(m.cCover, "  ");

    EntryEnv::positionOn(s, 3);
    m.nLayerEntry = 6;
    m.cCover = "2a";
    m.aExtra = {Value::number(1.5, 5, 1), Value::character("TALL      ")};
    s.AddButton(m);
    EXPECT_TRUE(m.lastAdd().added);
    EXPECT_EQ(m.lastAdd().focus, EntryFocus::Stay);
    EXPECT_EQ(m.lastAdd().row, std::optional<size_t>(0));
    // A successful add blanks the cover and the extra values to their full field widths, ready for
    // the next species, while the stored row keeps what was typed.
    EXPECT_EQ(m.cCover, "  ");
    EXPECT_EQ(m.aExtra[0].num(), 0);
    EXPECT_EQ(m.aExtra[1].str(), std::string(10, ' '));
    EXPECT_EQ(m.nLayerEntry, 6); // "Static layer" is off
    EXPECT_EQ(s.cKey, "");
    ASSERT_EQ(m.rows()[0].extra.size(), 2u);
    EXPECT_EQ(m.rows()[0].extra[1].str(), "TALL      ");
    EXPECT_EQ(m.rows()[0].name, "Calluna vulgaris");

    ASSERT_TRUE(m.beginModify(0));
    EXPECT_EQ(m.addCaption(), "&Replace >>");
    EXPECT_EQ(m.cCover, "2a");
    EXPECT_EQ(m.nLayerEntry, 6);
    EXPECT_EQ(m.aExtra[0].num(), 1.5);
    // Removal is refused in modify mode, where row 0 is still the target of the pending
    // replacement.
    EXPECT_FALSE(m.remove(0)); // not while modifying
    // Undo leaves the row itself alone and clears the entry fields, the layer included; the same
    // row can then be opened again below.
    m.undo();
    EXPECT_EQ(m.addCaption(), "&Add >>");
    EXPECT_EQ(m.nLayerEntry, 0);
    EXPECT_EQ(m.cCover, "  ");

    ASSERT_TRUE(m.beginModify(0));
    EntryEnv::positionOn(s, 3);
    // Only the cover is typed anew. Layer 6 comes from beginModify, which is why the replaced row
    // reads "3|6|5 ".
    m.cCover = "5 ";
    s.AddButton(m);
    EXPECT_EQ(m.lastAdd().focus, EntryFocus::SpeciesList); // an existing relevé
    EXPECT_EQ(rowTexts(m), std::vector<std::string>{"3|6|5 "});
    EXPECT_FALSE(m.modifying());
}

// ---- rows read from the relevé ------------------------------------------------------

TEST(SpeciesEntryModel, LoadedRowsSortedByNameWithoutSpeciesZero)
{
    EntryEnv env;
    // Of these five rows three should reach the model: the one with species number 0 is hidden and
    // the one of relevé 8 belongs elsewhere.
    env.makeDatabase({{7, 3, "1 ", 6, {Value::number(2.5, 5, 1), Value::character("a")}},
                      {7, 0, "+ ", 0},
                      {8, 2, "5 ", 0},
                      {7, 1, "2a", 1},
                      {7, 777, "r ", 0}},
                     {.extra = 2});
    species::SPECIES s;
    SpeciesEntryModel m;
    ASSERT_TRUE(species::prepareEntry(s, m, false));
    // Number 777 is not in the list: its name is empty and sorts first.
    EXPECT_EQ(rowTexts(m), (std::vector<std::string>{"777|0|r ", "3|6|1 ", "1|1|2a"}));
    EXPECT_EQ(m.rows()[1].name, "Calluna vulgaris");
    EXPECT_EQ(m.rows()[2].name, "Poa annua");
    EXPECT_EQ(m.rows()[1].sequence, 2); // read in the order of "releve_nr": 1, 3, 777
    // Reading and sorting the stored rows doesn't count as a change; only the user's edits do.
    EXPECT_FALSE(m.changed());

    const xbase::Array rows = m.asArray();
    ASSERT_EQ(rows.size(), 3u);
    const xbase::Array &row = rows[1].arr();
    ASSERT_EQ(row.size(), 4u + 2u + 2u); // four, two extra values, sequence and nil
    EXPECT_EQ(row[4].num(), 2.5);
    EXPECT_EQ(row[5].str(), "a         ");
    EXPECT_EQ(row[6].num(), 2);
    EXPECT_TRUE(row[7].isNil());

    // A new relevé starts empty: the placeholder.
    SpeciesEntryModel fresh;
    // The last argument tells a new relevé from an existing one. With true the stored rows of
    // relevé 7 are not read.
    ASSERT_TRUE(species::prepareEntry(s, fresh, true));
    EXPECT_TRUE(fresh.empty());
    const xbase::Array placeholder = fresh.asArray();
    // asArray gives one row even for an empty model, and the nil in its first element marks it as
    // the placeholder.
    ASSERT_EQ(placeholder.size(), 1u);
    EXPECT_TRUE(placeholder[0].arr()[0].isNil());
}

TEST(SpeciesEntryModel, MoreThanNineteenFieldsOfferFifteenAndWriteNoFurther)
{
    EntryEnv env;
    std::vector<Value> extra;
    // Fields 5 to 22 make 18 extra values, each carrying its own field number: odd ones as a
    // number, even ones as text such as "f6". A value read from the wrong field therefore shows at
    // once.
    for (int n = 5; n <= 22; ++n)
        extra.push_back(n % 2 ? Value::number(n, 5, 1) : Value::character("f" + std::to_string(n)));
    env.makeDatabase({{7, 1, "1 ", 6, extra}}, {.extra = 18, .dictEntries = 17});
    species::SPECIES s;
    SpeciesEntryModel m;
    ASSERT_TRUE(species::prepareEntry(s, m, false));
    // The entry stops at field 19, and since the first four fields are the fixed ones, 15 remain.
    ASSERT_EQ(m.extraFields().size(), 15u);
    EXPECT_EQ(m.extraFields().front().field, 5);
    EXPECT_EQ(m.extraFields().back().field, 19);
    // Index 12 is field 5 + 12 = 17, the last one that the 17 dictionary entries cover.
    EXPECT_EQ(m.extraFields()[12].label, "Label of X17");
    EXPECT_TRUE(m.extraFields()[12].defined);
    EXPECT_FALSE(m.extraFields()[13].defined); // no dictionary entry for field 18
    ASSERT_EQ(m.rows().size(), 1u);
    EXPECT_EQ(m.rows()[0].extra.size(), 15u);
    EXPECT_EQ(m.rows()[0].extra[14].num(), 19);

    // An added row carries the fifteen values shown, and nothing more is written back.
    EntryEnv::positionOn(s, 2);
    m.nLayerEntry = 1;
    m.cCover = "3 ";
    m.aExtra[0] = Value::number(42, 5, 1);
    s.AddButton(m);
    ASSERT_EQ(m.rows().size(), 2u);
    const species::EntryRow &added = m.rows()[1];
    EXPECT_EQ(added.extra.size(), 15u);
    // An added row ends after its extra values, with 19 elements; a loaded row has two more, its
    // sequence and a nil.
    EXPECT_EQ(m.asArray()[1].arr().size(), 4u + 15u);

    xbase::WorkArea &abu = core::workspace().area("abu");
    // Order 0 is the plain record order, so goTop lands on the first stored record, the row made
    // above. It has to be locked before putExtras writes to it.
    abu.setOrder(size_t(0));
    abu.goTop();
    ASSERT_TRUE(abu.lockRecord());
    // A copy, so that the new values go to the table without touching the model's own row.
    species::EntryRow changed = m.rows()[0];
    for (Value &v : changed.extra)
        v = v.isNumber() ? Value::number(1, 5, 1) : Value::character("new");
    SpeciesEntryModel::putExtras(abu, changed);
    abu.unlock();
    // Field 19 is the last one written. Fields 20 to 22 must keep their first values, as the entry
    // never showed them.
    EXPECT_EQ(abu.get("X19").num(), 1);
    EXPECT_EQ(abu.get("X20").str(), "f20       ");
    EXPECT_EQ(abu.get("X21").num(), 21);
    EXPECT_EQ(abu.get("X22").str(), "f22       ");
}

// ---- the kept model of a refused lock ---------------------------------------------------

TEST(SpeciesEntryModel, AKeptModelStartsAgainAsItWasLeft)
{
    EntryEnv env;
    env.makeDatabase({{7, 3, "1 ", 6}}, {.extra = 1});
    // Declared outside the block so that it outlives the first SPECIES object, as a kept model
    // does between two openings of the entry.
    SpeciesEntryModel m;
    {
        species::SPECIES s;
        ASSERT_TRUE(species::prepareEntry(s, m, false));
        m.markStarted();
        EntryEnv::positionOn(s, 1);
        m.nLayerEntry = 1;
        m.cCover = "2b";
        m.aExtra[0] = Value::number(3, 5, 1);
        s.AddButton(m);
        m.save(); // saved, but the caller could not store the rows
    }
    EXPECT_FALSE(m.changed());
    const std::vector<std::string> before = rowTexts(m);
    // Stops the test here if a row is lacking, since the last check reads the row at index 1.
    ASSERT_EQ(before.size(), 2u);
    // The species table gained a row meanwhile: a kept model does not read it again.
    {
        xbase::WorkArea &abu = core::workspace().area("abu");
        // Species 2 is added to relevé 7 behind the model's back; if prepareEntry read the table
        // again, the rows would differ from `before`.
        ASSERT_TRUE(abu.tryAppend());
        abu.replace("RELEVE_NR", Value::number(7, 6, 0));
        abu.replace("SPECIES_NR", Value::number(2, 5, 0));
        abu.unlock();
    }
    species::SPECIES again;
    ASSERT_TRUE(species::prepareEntry(again, m, false));
    EXPECT_EQ(rowTexts(m), before);
    // save() had cleared the flag, but the rows never reached the table. Preparing the kept model
    // sets it again, so they still count as unsaved.
    EXPECT_TRUE(m.changed());
    EXPECT_EQ(m.rows()[1].extra[0].num(), 3);
}

// ---- the species count of the exports -------------------------------------------------

TEST(SpeciesEntry, NrOfSpecCountsDistinctNumbers)
{
    EntryEnv env;
    // Species 3 stands in two layers of relevé 7 and counts once. Number 0 counts as well,
    // although the entry hides it.
    env.makeDatabase({{7, 3, "1 ", 6}, {7, 3, "1 ", 1}, {7, 1, "2a", 1}, {8, 2, "5 ", 0}, {7, 0, "+ ", 0}});
    xbase::WorkArea &abu = core::workspace().area("abu");
    abu.setOrder("releve_nr");
    // The relevé is passed as a key text of six characters, right-aligned like the RELEVE_NR
    // field, and is looked up with the "releve_nr" order active. A relevé without rows gives 0.
    EXPECT_EQ(species::NR_OF_SPEC(xbase::Str(7, 6)), 3); // 0, 1 and 3
    EXPECT_EQ(species::NR_OF_SPEC(xbase::Str(8, 6)), 1);
    EXPECT_EQ(species::NR_OF_SPEC(xbase::Str(9, 6)), 0);
}

} // namespace
