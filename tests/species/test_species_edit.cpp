// The species-list editor's logic: the numbers it proposes, locked records, the field checks
// and their messages, saving in each mode, the delete rules, and packing on close with and
// without another instance holding the list.
#include <gtest/gtest.h>

#include "core/scrambler.h"
#include "species/species.h"
#include "test_species_edit_env.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

using namespace species;

namespace
{

// Both ends are included, so range(90000, 99999) gives 10000 numbers, and the result is empty when
// from is above to.
std::vector<int> range(int from, int to)
{
    std::vector<int> out;
    for (int n = from; n <= to; ++n)
        out.push_back(n);
    return out;
}

// The first list is taken by value, so appending to it leaves the caller's vector as it was.
std::vector<int> plus(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The sample list with an accepted name numbered from 90000, added in a protected list.
std::vector<SpeciesRow> rowsWithNew()
{
    // The new row goes last, so the sample records keep their physical positions and the added one
    // is record 7.
    auto rows = sampleRows();
    rows.push_back(
        {90001, "NEWISPE", "Newia species", "Newia species", "", "Newia species Auct.", false, 90001, 1});
    return rows;
}

ListShape protectedShape()
{
    ListShape shape;
    shape.isProtected = true;
    return shape;
}

} // namespace

// New numbers go upwards, so a number freed by deleting and packing is not handed out again
// while a higher one is left.
TEST(SpeciesEdit, NewNumberIsAboveTheHighestWhileOneIsLeft)
{
    struct Case {
        const char *what;
        std::vector<int> numbers;
        bool isProtected;
        int expected; // 0: none is free
    };
    // The proposal is the highest number plus one, so {1, 2, 4, 5} gives 6 and not 3. Once 99999
    // is taken it becomes the lowest free number from the list's floor, which is 1 in a plain list
    // and 90000 in a protected one: {1, 2, 4, 99999} gives 3, and {1, 90000, 90002, 99999} gives
    // 90001. A protected list with nothing from 90000 up starts there.
    const std::vector<Case> cases{
        {"after the last", {1, 2, 3}, false, 4},
        {"a gap below the highest", {1, 2, 4, 5}, false, 6},
        {"99999 taken: the lowest free", {1, 2, 3, 99999}, false, 4},
        {"99999 taken, a gap", {1, 2, 4, 99999}, false, 3},
        {"protected, all below 90000", {1, 2, 3}, true, 90000},
        {"protected, a gap above 90000", {1, 90000, 90002}, true, 90003},
        {"protected, 99999 taken", {1, 90000, 90002, 99999}, true, 90001},
        {"protected, none free", plus({1}, range(90000, 99999)), true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ListShape shape;
        shape.isProtected = c.isProtected;
        EditEnv env(numberedRows(c.numbers), shape);
        ASSERT_EQ(env.flora.lIsProtected(), c.isProtected);
        SpeciesEditor editor(env.flora, "Flora");
        const auto form = editor.Load(FormMode::New);
        // With no number left, Load gives no form at all, so the caller must test the result
        // before using it.
        if (c.expected == 0) {
            EXPECT_FALSE(form);
            EXPECT_EQ(env.messages(),
                      std::vector<std::string>{"alert:No species number is free up to 99999"});
            continue;
        }
        ASSERT_TRUE(form);
        EXPECT_EQ(form->nNumber, c.expected);
        // A new species is its own accepted name, so both numbers are the same; a synonym's
        // differ.
        EXPECT_EQ(form->nValid, c.expected);
        EXPECT_EQ(form->cTitle, "Add a new species");
        // The code starts as seven blanks, the width of LETTERCODE, and not as an empty string
        // like the other texts.
        EXPECT_EQ(form->cCode, "       ");
        EXPECT_FALSE(form->lSynonym);
        EXPECT_TRUE(form->cShort.empty() && form->cName.empty() && form->cAuthor.empty());
    }
}

TEST(SpeciesEdit, SynonymFormTakesTheAcceptedRecordsValues)
{
    EditEnv env;
    // Load builds the synonym from the record the list stands on, so the move has to come first.
    env.go(1);
    SpeciesEditor editor(env.flora, "Flora");
    const auto form = editor.Load(FormMode::Synonym);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->cTitle, "Add a synonym");
    // The synonym gets a number of its own, one above the six sample species, while nValid points
    // back to the accepted record 1. The full and native names stay blank to be typed in; code,
    // short name and author are taken over.
    EXPECT_EQ(form->nNumber, 7);
    EXPECT_EQ(form->nValid, 1);
    EXPECT_TRUE(form->lSynonym);
    EXPECT_EQ(form->cCode, "POA-ANN");
    EXPECT_EQ(form->cShort, "Poa annua");
    EXPECT_EQ(form->cAuthor, "Poa annua L.");
    EXPECT_EQ(form->cName, "");
    EXPECT_EQ(form->cNative, "");
}

TEST(SpeciesEdit, LockedRecordTitleAndSave)
{
    struct Case {
        bool isProtected;
        int number;
        bool locked;
        const char *title;
    };
    // Protection locks some records and not others. Number 1 is locked in the protected list and
    // open in the plain one, while number 5 is open in both kinds of check although it lies below
    // 90000, so the number alone does not decide.
    const std::vector<Case> cases{
        {true, 1, true, "Edit Poa annua (ReadOnly permission)"},
        {true, 5, false, "Edit Poa annua var. reptans"},
        {true, 90001, false, "Edit Newia species"},
        {false, 1, false, "Edit Poa annua"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        EditEnv env(rowsWithNew(), c.isProtected ? protectedShape() : ListShape{});
        env.go(c.number);
        SpeciesEditor editor(env.flora, "Flora");
        auto form = editor.Load(FormMode::Edit);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->lLocked, c.locked);
        EXPECT_EQ(form->cTitle, c.title);
        EXPECT_EQ(form->saveEnabled(), !c.locked);
        // saveEnabled follows the form's present state: marking a locked record as a synonym makes
        // saving possible, though lLocked was set when the form was loaded.
        form->lSynonym = true;
        EXPECT_TRUE(form->saveEnabled());
    }
}

TEST(SpeciesEdit, ValidCodeMessages)
{
    struct Case {
        bool isProtected;
        xbase::Value value, old;
        bool ok;
        const char *message; // "" none
    };
    using V = xbase::Value;
    // The type of the value picks the check: a number is tested as SPECIES_NR, a string as the
    // letter code. A value equal to the old one passes, since the record may keep what it has.
    // Zero and a blank code both count as empty, codes are compared without regard to case
    // ("phraaus" meets PHRAAUS), and in a protected list 500 is refused for being under 90000
    // although nothing uses it.
    const std::vector<Case> cases{
        {false, V::number(3), V::number(3), true, ""},
        {false, V::number(0), V::number(3), false, "alert:Empty argument"},
        {false, V::number(2), V::number(3), false, "alert:Number code already in use"},
        {false, V::number(77), V::number(3), true, ""},
        {true, V::number(500), V::number(3), false, "alert:You are not allowed to use numbers < 90000"},
        {true, V::number(90001), V::number(90005), false, "alert:Number code already in use"},
        {true, V::number(90002), V::number(90005), true, ""},
        {false, V::character("PHRAAUS"), V::character("POA-ANN"), false, "alert:Letter code already in use"},
        {false, V::character("phraaus"), V::character(""), false, "alert:Letter code already in use"},
        {false, V::character("POA-ANN"), V::character("POA-ANN"), true, ""},
        {false, V::character("       "), V::character("POA-ANN"), false, "alert:Empty argument"},
        {false, V::character("NEWCODE"), V::character(""), true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.isString() ? c.value.str() : std::to_string(c.value.num()));
        EditEnv env(rowsWithNew(), c.isProtected ? protectedShape() : ListShape{});
        // The object is given no list, so it has to work on the one env has set up; env must
        // therefore be built first.
        SPECIES species;
        EXPECT_EQ(species.ValidCode(c.value, c.old), c.ok);
        // The empty message stands for an empty log: an accepted value must not raise any message.
        EXPECT_EQ(env.messages(), std::string(c.message).empty() ? std::vector<std::string>{}
                                                                 : std::vector<std::string>{c.message});
    }
}

TEST(SpeciesEdit, ChecksSeeRecordsTheBrowseHidesAndLeaveItsPlace)
{
    EditEnv env;
    xbase::WorkArea &list = env.list();
    list.setOrder(size_t{3});
    // The filter hides species 2, whose code is PHRAAUS. Both its code and its number must still
    // be refused, because a duplicate is a duplicate whether or not the browse shows it.
    list.setFilter([](const xbase::WorkArea &a) { return a.get("SPECIES_NR").num() != 2; });
    list.goTop();
    const uint32_t recno = list.recNo();
    SpeciesEditor editor(env.flora, "Flora");
    EXPECT_FALSE(editor.ValidLetterCode("PHRAAUS", "POA-ANN"));
    EXPECT_FALSE(editor.ValidNumber(2, 1));
    // The checks search the same work area the browse uses, so they have to put back both the
    // record and the order, or the user's position would jump while typing.
    EXPECT_EQ(list.recNo(), recno);
    EXPECT_EQ(list.order(), 3u);
}

TEST(SpeciesEdit, SaveWritesEveryFieldOfANewSpecies)
{
    struct Case {
        const char *what;
        ListShape shape;
    };
    ListShape oldCode;
    oldCode.oldCode = true;
    const std::vector<Case> cases{{"plain", {}}, {"protected", protectedShape()}, {"old code", oldCode}};
    const std::string author(400, 'a'); // longer than the form shows: kept whole
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EditEnv env(sampleRows(), c.shape);
        SpeciesEditor editor(env.flora, "Flora");
        // Begin comes before Save because it makes the list writable for a manager; until then the
        // list is open read-only.
        ASSERT_TRUE(editor.Begin());
        auto form = editor.Load(FormMode::New);
        ASSERT_TRUE(form);
        form->cCode = "TESTNOV";
        form->cName = "Testia nova";
        form->cShort = "Testia nova";
        form->cNative = "Test plant";
        form->cAuthor = author;
        ASSERT_TRUE(editor.Save(*form));
        const auto records = env.records();
        ASSERT_EQ(records.size(), 7u);
        const StoredRecord &r = records.back();
        // The sample numbers end at 6, so a plain list gives 7, while a protected one starts its
        // own numbers at 90000.
        const int expected = c.shape.isProtected ? 90000 : 7;
        EXPECT_EQ(r.number.at("SPECIES_NR"), expected);
        EXPECT_EQ(r.number.at("VALID_NR"), expected);
        EXPECT_EQ(r.text.at("LETTERCODE"), "TESTNOV");
        EXPECT_EQ(r.text.at("SHORTNAME"), xbase::PadR("Testia nova", 22));
        // Text fields are stored padded to their width, so the expected name must be padded before
        // it is encoded. Encoding the bare name would give a shorter text that could not match the
        // stored field.
        const std::string name = xbase::PadR("Testia nova", 56);
        const core::ScramblerSecrets &secrets = core::defaultScramblerSecrets();
        EXPECT_EQ(r.text.at("ABBREVIAT"),
                  c.shape.isProtected ? core::CDENCODE(name, secrets.key, secrets.mask) : name);
        // AUTHOR is a memo field, so the text comes back at its own length of 400, neither padded
        // nor cut.
        EXPECT_EQ(r.text.at("AUTHOR"), author);
        EXPECT_EQ(r.text.at("NATIVENAME"), xbase::PadR("Test plant", 56));
        EXPECT_FALSE(r.logical.at("SYNONYM"));
        if (c.shape.oldCode) {
            EXPECT_EQ(r.number.at("OLDSPECNR"), expected);
            // The older code is derived from the new one by putting an underscore after the fourth
            // character: TESTNOV becomes TEST_NOV.
            EXPECT_EQ(r.text.at("OLDLETCODE"), "TEST_NOV");
        }
        // The new record is found by the list's tags.
        env.go(expected);
    }
}

TEST(SpeciesEdit, SaveSynonymAndEdit)
{
    EditEnv env;
    SpeciesEditor editor(env.flora, "Flora");
    ASSERT_TRUE(editor.Begin());
    env.go(1);
    auto synonym = editor.Load(FormMode::Synonym);
    ASSERT_TRUE(synonym);
    synonym->cName = "Poa annua subsp. supina";
    ASSERT_TRUE(editor.Save(*synonym));
    // Saving the synonym may leave the list on another record, so the one to edit is chosen afresh
    // before Load reads it.
    env.go(3);
    auto edit = editor.Load(FormMode::Edit);
    ASSERT_TRUE(edit);
    edit->cName = "Calluna vulgaris f. alba";
    ASSERT_TRUE(editor.Save(*edit));

    const auto records = env.records();
    // Six samples and one synonym: the edit rewrote its record in place and did not append. The
    // stored records are in physical order, so the synonym is last and species 3 is at index 2.
    ASSERT_EQ(records.size(), 7u);
    const StoredRecord &s = records.back();
    EXPECT_EQ(s.number.at("SPECIES_NR"), 7);
    EXPECT_EQ(s.number.at("VALID_NR"), 1);
    EXPECT_TRUE(s.logical.at("SYNONYM"));
    // A synonym may share the letter code of its accepted species, which is refused for a new
    // species.
    EXPECT_EQ(s.text.at("LETTERCODE"), "POA-ANN");
    EXPECT_EQ(s.text.at("AUTHOR"), "Poa annua L.");
    EXPECT_EQ(records[2].text.at("ABBREVIAT"), xbase::PadR("Calluna vulgaris f. alba", 56));
    EXPECT_EQ(records[2].number.at("SPECIES_NR"), 3);
}

TEST(SpeciesEdit, SaveRefusals)
{
    EditEnv env;
    SpeciesEditor editor(env.flora, "Flora");
    ASSERT_TRUE(editor.Begin());
    env.go(1);
    auto form = editor.Load(FormMode::New);
    ASSERT_TRUE(form);
    form->cCode = "NEWCODE";
    form->cName = "Nova";
    EXPECT_FALSE(editor.Save(*form)); // no short name
    // A new species may not take the code of the record the list stands on.
    form->cShort = "Nova";
    form->cCode = "POA-ANN";
    EXPECT_FALSE(editor.Save(*form));
    EXPECT_EQ(env.messages(),
              (std::vector<std::string>{"alert:Form not completed", "alert:Letter code already in use"}));
    EXPECT_EQ(env.records().size(), 6u);

    // Another instance holds the file lock: nothing is stored.
    form->cCode = "NEWCODE";
    LockHolder holder(env.table("Flora"));
    ASSERT_TRUE(holder.locked());
    env.clearLog();
    // Answering no to the retry question makes Save give up. The log was cleared just before, so
    // its single entry shows that the user was asked once.
    env.prompt.scripted.answers = {false};
    EXPECT_FALSE(editor.Save(*form));
    ASSERT_EQ(env.prompt.scripted.log.size(), 1u);
    EXPECT_EQ(env.prompt.scripted.log[0].text, "Can not lock file. Retry ?");
    EXPECT_EQ(env.records().size(), 6u);
}

TEST(SpeciesEdit, DeleteRules)
{
    struct Case {
        bool isProtected;
        int number;
        const char *question; // nullptr: refused before asking
    };
    const std::vector<Case> cases{
        {true, 1, nullptr},
        {true, 5, "Delete POA ANNUA VAR. REPTANS ?   "},
        {true, 90001, "Delete NEWIA SPECIES ?   "},
        {false, 1, "Delete POA ANNUA ?   "},
    };
    for (const Case &c : cases) {
        for (bool answer : {false, true}) {
            SCOPED_TRACE(std::to_string(c.number) + (answer ? " yes" : " no"));
            EditEnv env(rowsWithNew(), c.isProtected ? protectedShape() : ListShape{});
            SpeciesEditor editor(env.flora, "Flora");
            ASSERT_TRUE(editor.Begin());
            env.go(c.number);
            env.prompt.scripted.answers = {answer};
            const bool deleted = editor.Delete();
            if (!c.question) {
                EXPECT_FALSE(deleted);
                EXPECT_EQ(env.messages(),
                          std::vector<std::string>{"stop:You have NO permission to delete this species"});
                // No question was asked, so the other answer could not change anything and its
                // round is skipped.
                break;
            }
            EXPECT_EQ(env.messages(), std::vector<std::string>{std::string("noyes:") + c.question});
            EXPECT_EQ(deleted, answer);
            EXPECT_EQ(editor.nDeleted(), answer ? 1 : 0);
            int stored = 0;
            // Deleting marks the record and leaves it in the table until the list is packed, so
            // the stored records are searched for the mark and not counted for a missing one.
            for (const StoredRecord &r : env.records())
                stored += r.deleted ? 1 : 0;
            EXPECT_EQ(stored, answer ? 1 : 0);
        }
    }
}

TEST(SpeciesEdit, PackOnCloseUnlessAnotherInstanceHoldsTheList)
{
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "alone");
        EditEnv env;
        SpeciesEditor editor(env.flora, "Flora");
        ASSERT_TRUE(editor.Begin());
        EXPECT_FALSE(env.list().table().readOnly());
        env.go(3);
        env.prompt.scripted.answers = {true};
        ASSERT_TRUE(editor.Delete());
        // A deleted number is not offered again while the record is there.
        const auto form = editor.Load(FormMode::New);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->nNumber, 7);

        // The other instance arrives after the delete, so packing in End is the step that meets
        // it.
        std::unique_ptr<ChildHolder> holder;
        if (held) {
            holder = std::make_unique<ChildHolder>(env.table("Flora"));
            ASSERT_TRUE(holder->opened());
        }
        env.clearLog();
        // The result of End says whether the list was packed. Being held by another instance is no
        // error: there is no message, and the marked record stays for a later pack.
        EXPECT_EQ(editor.End(), !held);
        EXPECT_EQ(env.messages(), held ? std::vector<std::string>{}
                                       : std::vector<std::string>{"wait:Packing species list..."});
        const auto records = env.records();
        EXPECT_EQ(records.size(), held ? 6u : 5u);
        // The size is tested first because a failed expectation does not stop the test, and a
        // short list would be read past its end. After packing, index 2 holds the record that
        // followed the deleted one, so its mark is off.
        EXPECT_EQ(records.size() > 2 && records[2].deleted, held);
        // Handed back read-only and shared, the deleted record hidden.
        xbase::WorkArea &list = env.list();
        EXPECT_TRUE(list.table().readOnly());
        EXPECT_TRUE(list.table().shared());
        list.setOrder(size_t{1});
        // The first order's key is the number as text, right-aligned in five places, so 3 is
        // sought as "    3". It must not be found even when the record is still stored; finding 4
        // shows that the order itself works.
        EXPECT_FALSE(list.seek(xbase::Value::character(xbase::Str(3, 5))));
        EXPECT_TRUE(list.seek(xbase::Value::character(xbase::Str(4, 5))));
    }
}

TEST(SpeciesEdit, OnlyTheManagerChangesTheList)
{
    EditEnv env;
    // Level 0 is the manager's, so 1 stands for an ordinary user. Begin still succeeds for one,
    // but the list stays read-only.
    core::OACCESS()->nLevel = 1;
    SpeciesEditor editor(env.flora, "Flora");
    ASSERT_TRUE(editor.Begin());
    EXPECT_FALSE(editor.manager());
    EXPECT_FALSE(editor.canEdit() || editor.canAdd() || editor.canAddSynonym());
    EXPECT_TRUE(env.list().table().readOnly());
    // For other users both calls just return false, without a question or an alert, which the
    // empty log confirms.
    EXPECT_FALSE(editor.Delete());
    EXPECT_FALSE(editor.End());
    EXPECT_TRUE(env.messages().empty());
}

TEST(SpeciesEdit, FormResourceByTheListsFields)
{
    struct Case {
        ListFields fields;
        const char *resource;
    };
    auto fields = [](bool native, bool author, bool remarks, bool precis) {
        ListFields f;
        f.native = native;
        f.author = author;
        f.remarks = remarks;
        f.precis = precis;
        return f;
    };
    // precis outranks the rest: with it set, the resource is the same whether the other fields are
    // there or not. Without it the number of native, author and remarks fields decides: none gives
    // Basic, one gives General_Int and two give Plus, whichever two they are.
    const std::vector<Case> cases{
        {fields(true, true, false, true), "Species_Form_Southafr32"},
        {fields(false, false, false, true), "Species_Form_Southafr32"},
        {fields(false, false, false, false), "Species_Form_Basic32"},
        {fields(true, true, false, false), "Species_Form_Plus32"},
        {fields(true, false, true, false), "Species_Form_Plus32"},
        {fields(true, false, false, false), "Species_Form_General_Int32"},
        {fields(false, true, false, false), "Species_Form_General_Int32"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(speciesFormResource(c.fields), c.resource);
}

TEST(SpeciesEdit, ANumberTakenMeanwhileIsProposedAgain)
{
    EditEnv env;
    SpeciesEditor editor(env.flora, "Flora");
    ASSERT_TRUE(editor.Begin());
    auto form = editor.Load(FormMode::New);
    ASSERT_TRUE(form);
    ASSERT_EQ(form->nNumber, 7);
    {
        // Another manager stores number 7 first.
        auto other = xbase::DbfTable::open(env.table("Flora"), {true, false});
        other->appendBlank();
        other->put("SPECIES_NR", xbase::Value::number(7, 5, 0));
        other->put("LETTERCODE", xbase::Value::character("OTHERSP"));
        other->commit();
        other->close();
    }
    form->cCode = "TESTNOV";
    form->cName = form->cShort = "Testia nova";
    // Save checks the number again instead of relying on what Load proposed. On a clash it stores
    // nothing and writes the next free number, 8, into the form, so the same form can be saved
    // again with the typed texts kept.
    EXPECT_FALSE(editor.Save(*form));
    EXPECT_EQ(env.messages(), std::vector<std::string>{"alert:Number code already in use"});
    EXPECT_EQ(form->nNumber, 8);
    EXPECT_EQ(form->nValid, 8);
    ASSERT_TRUE(editor.Save(*form));
    const auto records = env.records();
    // Six samples, the other manager's record and this one: the refused save left no half-written
    // record behind.
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(records.back().number.at("SPECIES_NR"), 8);
}
