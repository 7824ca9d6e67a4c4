// The validators that reach beyond their field: CHECK_UTM and CHECK_LNGLAT filling the form's
// own fields, or in table editing the stored record under the header lock with a provenance
// stamp (never in the new-relevé form); and CHECK_KVD against a small teropnp.dbf.
#include "test_validators_env.h"

#include <filesystem>
#include <fstream>

#include "core/dbfaccess.h"
#include "core/geo.h"
#include "core/globals.h"
#include "database/tadmin.h"
#include "platform/profile_file.h"
#include "xbase/dbf_table.h"
#include "xbase/workarea.h"

namespace
{

namespace fs = std::filesystem;
using namespace validators_test;
using database::EditMode;
constexpr EditMode kForm = EditMode::Form;
constexpr EditMode kControl = EditMode::Control;

// Gives degrees as the 12-character text fields hold them: six decimals, starting at the left,
// blanks behind. For 5.5 Str gives "    5.500000", and trimming and padding turn that into
// "5.500000    ".
std::string degrees(double value)
{
    return xbase::PadR(xbase::AllTrim(xbase::Str(value, 12, 6)), 12);
}

// Reads the whole file in binary, so two results are equal only if every byte is. A file that
// cannot be opened gives an empty string.
std::string bytesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A stored record that records what the fillers write.
struct FakeStore : database::ReleveStore {
    // Serves as both the field list and the values: a name that is not in the map counts as a
    // field the record does not have.
    std::map<std::string, double> numbers;
    // One entry for each call of write, with its fields in the order given, so tests can check how
    // many writes there were as well as what they held.
    std::vector<std::vector<std::pair<std::string, Value>>> writes;
    bool hasField(std::string_view name) const override { return numbers.contains(std::string(name)); }
    double number(std::string_view name) const override
    {
        // A field that is missing reads as 0, the same as an empty one, so only hasField tells the
        // two apart.
        auto it = numbers.find(std::string(name));
        return it == numbers.end() ? 0 : it->second;
    }
    bool write(const std::vector<std::pair<std::string, Value>> &values) override
    {
        // The values are only noted and numbers stays as it was. A test that wants the record to
        // look filled afterwards must set numbers itself.
        writes.push_back(values);
        return true;
    }
};

TEST(CoordinateValidators, UtmFillsTheFormsDegrees)
{
    ValidatorEnv env;
    double lng = 0, lat = 0;
    // The expected degrees come from the same conversion the rule is compared with. The four range
    // checks below therefore test the conversion on its own: zone 31 is centred on 3 degrees east,
    // and 700000 lies 200 km east of that, close to 6 degrees at this latitude.
    ASSERT_TRUE(core::UTMXYTOLNGLAT(700000, 5800000, "31", lng, lat));
    EXPECT_GT(lng, 5.5);
    EXPECT_LT(lng, 6.5);
    EXPECT_GT(lat, 52);
    EXPECT_LT(lat, 53);

    struct Row {
        const char *name;
        std::string zone;
        double x, y;
        std::string longitude; // before
        std::string expectLongitude, expectLatitude;
    };
    const std::string blank(12, ' ');
    // The zone "31 " carries the field's filling blank, while the conversion above was given "31";
    // both must lead to the same point. In the second row a longitude alone is enough to stop the
    // filler, and the latitude stays blank instead of being completed. Coordinates 0 and 0 count
    // as no point.
    const Row rows[] = {
        {"filled", "31 ", 700000, 5800000, blank, degrees(lng), degrees(lat)},
        {"degrees already there", "31 ", 700000, 5800000, "5.1         ", "5.1         ", blank},
        {"no zone", "   ", 700000, 5800000, blank, blank, blank},
        {"no point", "31 ", 0, 0, blank, blank, blank},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Editor editor(kForm);
        editor.set(kUtmX, N(r.x));
        editor.set(kUtmY, N(r.y));
        editor.set(kLongitude, r.longitude);
        editor.set(kUtmZone, r.zone);
        // The verdict is true in every row. The rule only fills other fields, so having nothing to
        // convert is no reason to refuse the zone.
        EXPECT_TRUE(editor.run(kUtmZone, "CHECK_UTM()"));
        EXPECT_EQ(editor.text(kLongitude), r.expectLongitude);
        EXPECT_EQ(editor.text(kLatitude), r.expectLatitude);
        // The shown text and the value behind it are kept apart, and the filler has to update
        // both. Field numbers start at 1 and the vector at 0, hence the minus one.
        EXPECT_EQ(editor.values[kLatitude - 1].str(), r.expectLatitude);
    }
    EXPECT_TRUE(env.messages().empty());
}

TEST(CoordinateValidators, LngLatFillsTheFormsUtm)
{
    ValidatorEnv env;
    std::string zone;
    double x = 0, y = 0;
    ASSERT_TRUE(core::LNGLATTOUTMXY(5.5, 52.25, zone, x, y));
    ASSERT_EQ(zone, "31");

    Editor editor(kForm);
    editor.set(kLongitude, "5.5         ");
    editor.set(kLatitude, "52.25       ");
    EXPECT_TRUE(editor.run(kLatitude, "CHECK_LNGLAT()"));
    EXPECT_EQ(editor.text(kUtmZone), "31 ");
    // Metres are rounded to one decimal, so the expected value is rounded the same way before
    // comparing; the raw conversion result would differ.
    EXPECT_DOUBLE_EQ(editor.number(kUtmX), xbase::roundDecimal(x, 1));
    EXPECT_DOUBLE_EQ(editor.number(kUtmY), xbase::roundDecimal(y, 1));
    EXPECT_DOUBLE_EQ(editor.values[kUtmY - 1].num(), xbase::roundDecimal(y, 1));

    // UTM already filled: nothing changes.
    Editor filled(kForm);
    // An X of 1 is no real point, but it is not zero, and that alone marks the UTM side as filled.
    // Zone and Y then stay empty although both degrees are present.
    filled.set(kUtmX, N(1));
    filled.set(kLongitude, "5.5         ");
    filled.set(kLatitude, "52.25       ");
    EXPECT_TRUE(filled.run(kLatitude, "CHECK_LNGLAT()"));
    EXPECT_EQ(filled.text(kUtmZone), "   ");
    EXPECT_EQ(filled.number(kUtmY), 0);
}

// Table editing writes through the stored record; without one (a relevé not saved yet)
// nothing is written.
TEST(CoordinateValidators, ControlModeWritesTheStoredRecord)
{
    ValidatorEnv env;
    FakeStore store;
    // Zero degrees stand for not filled yet, and X and Y hold the point. Here the filler has to
    // take these from the stored record, since the editor is given only the zone.
    store.numbers = {{"LONGITUDE", 0}, {"LATITUDE", 0}, {"UTM_X", 700000}, {"UTM_Y", 5800000}};
    Editor editor(kControl, false);
    editor.ctx.stored = &store;
    editor.set(kUtmZone, "31");
    EXPECT_TRUE(editor.run(kUtmZone, "CHECK_UTM()"));
    // Both degrees must arrive in one write, so the record cannot end up with a longitude and no
    // latitude.
    ASSERT_EQ(store.writes.size(), 1u);
    ASSERT_EQ(store.writes[0].size(), 2u);
    EXPECT_EQ(store.writes[0][0].first, "LONGITUDE");
    EXPECT_EQ(store.writes[0][1].first, "LATITUDE");
    double lng = 0, lat = 0;
    ASSERT_TRUE(core::UTMXYTOLNGLAT(700000, 5800000, "31", lng, lat));
    // The store receives the full number, with no rounding to six decimals. Turning it into the
    // field's text is left to the store.
    EXPECT_DOUBLE_EQ(store.writes[0][0].second.num(), lng);
    EXPECT_DOUBLE_EQ(store.writes[0][1].second.num(), lat);

    // The stored latitude is still 0 because the new one is only being typed. The conversion must
    // combine the stored longitude 5.5 with the edited "52.25", not read both from the record.
    store.numbers = {{"LONGITUDE", 5.5}, {"LATITUDE", 0}, {"UTM_X", 0}, {"UTM_Y", 0}};
    editor.set(kLatitude, "52.25");
    EXPECT_TRUE(editor.run(kLatitude, "CHECK_LNGLAT()"));
    ASSERT_EQ(store.writes.size(), 2u);
    ASSERT_EQ(store.writes[1].size(), 3u);
    EXPECT_EQ(store.writes[1][0].first, "UTM_ZONE");
    EXPECT_EQ(store.writes[1][0].second.str(), "31");

    // Degrees already stored: the UTM filler leaves them.
    store.numbers = {{"LONGITUDE", 5.5}, {"LATITUDE", 52.25}, {"UTM_X", 700000}, {"UTM_Y", 5800000}};
    // The editor still has zone "31" from before and X and Y are filled again, so the stored
    // degrees are the only thing that can stop this run.
    EXPECT_TRUE(editor.run(kUtmZone, "CHECK_UTM()"));
    EXPECT_EQ(store.writes.size(), 2u);

    // The second argument marks the relevé as not saved yet, and no store is attached. The
    // editor's own longitude must stay blank too, so a control does not fall back on filling its
    // values as the form does.
    Editor unsaved(kControl, true);
    unsaved.set(kUtmZone, "31");
    EXPECT_TRUE(unsaved.run(kUtmZone, "CHECK_UTM()"));
    EXPECT_EQ(unsaved.values[kLongitude - 1].str(), std::string(12, ' '));
}

// The header table of a database with the coordinate fields, open as the browse has it, with
// its provenance table.
class StoredRecord : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folder = env.access().cLocPwDir + "veg/";
        fs::create_directories(folder);
        global_test::GlobalEnv::makeTable(folder + "pwhabita.dbf",
                                          {{"RELEVE_NR", 'N', 6, 0},
                                           {"UTM_X", 'N', 9, 1},
                                           {"UTM_Y", 'N', 10, 1},
                                           {"UTM_ZONE", 'C', 3, 0},
                                           {"LONGITUDE", 'C', 12, 0},
                                           {"LATITUDE", 'C', 12, 0}},
                                          {{1}, {2}});
        {
            // The coordinates are put in through a separate handle, which is closed before the
            // workspace opens the same file below. Both records get the same point, so a write to
            // the wrong one would look just as valid and has to be caught by record number.
            auto t = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
            for (uint32_t r = 1; r <= 2; ++r) {
                t->go(r);
                t->put("UTM_X", Value::number(700000, 9, 1));
                t->put("UTM_Y", Value::number(5800000, 10, 1));
            }
            t->close();
        }
        global_test::GlobalEnv::makeTable(folder + "pwabund.dbf", {{"RELEVE_NR", 'N', 6, 0}});
        global_test::GlobalEnv::makeTable(folder + "remarks.dbf",
                                          {{"RELEVE_NR", 'N', 6, 0}, {"REMARKS", 'C', 25, 0}});
        entry = std::make_shared<core::DbfEntry>();
        entry->name = "Veg";
        entry->path = folder;
        env.g().aDbfSels = {entry};
        ASSERT_TRUE(core::OPENDBASE(folder + "pwhabita.dbf", "hab", true, true, false,
                                    {{"releve_nr", "str(releve_nr, 6)", {}, "", "! Deleted()"}}));
        // The provenance table is made before it is opened, and the object is installed only after
        // both have worked, so the code under test finds it ready for use.
        ASSERT_TRUE(admin.CreateTable(folder, true));
        ASSERT_TRUE(admin.Open(entry, true, false));
        core::installAdmin(&admin);
        // Moves to the second record in index order. The tests expect changes in relevé 2 and none
        // in relevé 1, so a filler that wrote to the first record would be noticed.
        hab().goTop();
        hab().skip();
        ASSERT_EQ(hab().get("RELEVE_NR").num(), 2);
        // Drops whatever the preparation reported, so a test can require that there are no
        // messages at all.
        env.clearMessages();
    }
    // The installed pointer refers to a member of this fixture and must be taken back before the
    // fixture is destroyed.
    void TearDown() override { core::installAdmin(nullptr); }

    xbase::WorkArea &hab() { return core::workspace().area("hab"); }
    std::string field(uint32_t record, const char *name)
    {
        // Reads through a handle of its own, so the answer is what has reached the file and not
        // what the work area still holds in memory.
        auto t = xbase::DbfTable::open(folder + "pwhabita.dbf", {true, true});
        t->go(record);
        return t->get(name).str();
    }
    std::string modifiedBy(long releve)
    {
        auto t = xbase::DbfTable::open(folder + "PwAdmin.dbf", {true, true});
        for (uint32_t r = 1; r <= t->recCount(); ++r) {
            t->go(r);
            if (long(t->get("RELEVE_NR").num()) == releve) return xbase::AllTrim(t->get("MOD_USER").str());
        }
        // Tells a relevé without a provenance row from one whose row has no modifier, which gives
        // an empty string. The tests that expect "" thus also require that the row exists.
        return "<none>";
    }

    // Members are destroyed in reverse order, so the environment, declared first, outlives the
    // provenance object and the store.
    ValidatorEnv env;
    std::string folder;
    core::DbfEntryPtr entry;
    database::TADMIN admin;
    database::HabReleveStore store;
};

TEST_F(StoredRecord, TableEditingWritesTheRecordAndStampsIt)
{
    Editor editor(kControl, false);
    editor.ctx.stored = &store;
    editor.set(kUtmZone, "31");
    EXPECT_TRUE(editor.run(kUtmZone, "CHECK_UTM()"));
    double lng = 0, lat = 0;
    ASSERT_TRUE(core::UTMXYTOLNGLAT(700000, 5800000, "31", lng, lat));
    // The fields hold text, so the number passed to the store is expected back in the form that
    // degrees() gives.
    EXPECT_EQ(field(2, "LONGITUDE"), degrees(lng));
    EXPECT_EQ(field(2, "LATITUDE"), degrees(lat));
    EXPECT_EQ(field(1, "LONGITUDE"), std::string(12, ' '));
    EXPECT_EQ(modifiedBy(2), database::networkUserName());
    EXPECT_EQ(modifiedBy(1), "");
    // The lock is released: another holder gets it at once.
    auto other = xbase::DbfTable::open(folder + "pwhabita.dbf", {true, false});
    EXPECT_TRUE(other->lockFile());
    EXPECT_TRUE(env.messages().empty());
}

// Someone else holds the header table: the retry question, answered No, writes nothing and
// the value is still accepted.
TEST_F(StoredRecord, ARefusedLockWritesNothing)
{
    const std::string before = bytesOf(folder + "pwhabita.dbf");
    auto other = xbase::DbfTable::open(folder + "pwhabita.dbf", {true, false});
    ASSERT_TRUE(other->lockFile());
    // One scripted answer, No, for the one question expected. The count below accepts either kind
    // of question but only one in all, so asking again after the refusal would fail.
    env.scripted().answers = {false};
    Editor editor(kControl, false);
    editor.ctx.stored = &store;
    editor.set(kUtmZone, "31");
    EXPECT_TRUE(editor.run(kUtmZone, "CHECK_UTM()"));
    EXPECT_EQ(env.scripted().texts("retry").size() + env.scripted().texts("yesno").size(), 1u);
    // The whole file is compared, so a change in its header or in another record would show as
    // well. The provenance row must stay unstamped too, as nothing was modified.
    EXPECT_EQ(bytesOf(folder + "pwhabita.dbf"), before);
    EXPECT_EQ(modifiedBy(2), "");
}

// The new-relevé form fills its own fields and leaves every stored relevé untouched.
TEST_F(StoredRecord, TheNewReleveFormWritesNoStoredRecord)
{
    const std::string before = bytesOf(folder + "pwhabita.dbf");
    // No store is attached, but the header table is open and stands on relevé 2 with blank
    // degrees. A filler that went by the open table instead of the mode would write there.
    Editor editor(kForm);
    editor.set(kUtmX, N(700000));
    editor.set(kUtmY, N(5800000));
    editor.set(kUtmZone, "31 ");
    EXPECT_TRUE(editor.run(kUtmZone, "CHECK_UTM()"));
    EXPECT_NE(editor.text(kLongitude), std::string(12, ' '));
    EXPECT_EQ(bytesOf(folder + "pwhabita.dbf"), before);
    EXPECT_EQ(modifiedBy(2), "");
}

// The field-survey numbers of a small outside table.
class Kvd : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        table = env.env.root.path() + "kvd/teropnp.dbf";
        fs::create_directories(env.env.root.path() + "kvd");
        xbase::DbfTable::create(table, {{"TEROPNP_NR", 'N', 7, 0}, {"GEBIED", 'C', 20, 0}});
        auto t = xbase::DbfTable::open(table, {false, false});
        // The numbers differ in length on purpose of the key: Str(teropnp_nr, 7, 0) puts blanks in
        // front, so 9 is indexed as six blanks and "9", and a look-up must build its key the same
        // way.
        for (double nr : {1234.0, 5678.0, 9.0}) {
            t->appendBlank();
            t->put("TEROPNP_NR", Value::number(nr, 7));
        }
        t->close();
        // Its index, as the first look-up leaves it.
        ASSERT_TRUE(
            core::OPENDBASE(table, "x", true, true, false, {{"teropnp_nr", "Str(teropnp_nr, 7, 0)"}}));
        // The area is closed again, so the checks start with the table on disk beside its index
        // and not open in the workspace.
        core::workspace().close("x");
        env.clearMessages();
    }
    std::string setting() const
    {
        return platform::getProfileString(core::OACCESS()->cIniFile, "KVD", "Terreinopnnrs_bestand");
    }
    bool check(double value, EditMode mode = kForm)
    {
        Editor editor(mode);
        // The form gets a number and the control gets trimmed text, so 9 arrives there as "9"
        // without the blanks its index key has.
        editor.set(kSurvey, mode == kForm ? N(value) : T(xbase::AllTrim(xbase::Str(value, 7, 0))));
        return editor.run(kSurvey, "CHECK_KVD()");
    }

    ValidatorEnv env;
    std::string table;
};

TEST_F(Kvd, NumbersAreLookedUpInTheSetTable)
{
    env.ini("KVD", "Terreinopnnrs_bestand", table);
    struct Row {
        double value;
        EditMode mode;
        bool expected;
        std::vector<std::string> messages;
    };
    // Zero and negative numbers are accepted although the table has neither, so they pass as not
    // filled in. An unknown 999 is refused with the same alert in both modes.
    const Row rows[] = {
        {1234, kForm, true, {}},
        {9, kControl, true, {}},
        {999, kForm, false, {"alert: Terreinopnamenr. 999 onbekend"}},
        {999, kControl, false, {"alert: Terreinopnamenr. 999 onbekend"}},
        {0, kForm, true, {}},
        {-5, kForm, true, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.value);
        env.clearMessages();
        EXPECT_EQ(check(r.value, r.mode), r.expected);
        EXPECT_EQ(env.messages(), r.messages);
    }
    // Silent or not, an unknown number is told.
    Editor editor(kForm);
    editor.ctx.silent = true;
    editor.set(kSurvey, N(4));
    env.clearMessages();
    EXPECT_FALSE(editor.run(kSurvey, "CHECK_KVD()"));
    EXPECT_EQ(env.messages().size(), 1u);
    // The look-up uses an area of its own, and it must be closed afterwards even when the number
    // was not found.
    EXPECT_EQ(core::workspace().find("_kvd"), nullptr);
}

// Without the setting the user is asked once, and the answer is kept with ".dbf".
TEST_F(Kvd, AMissingTableIsAskedForAndRemembered)
{
    env.ini("KVD", "Terreinopnnrs_bestand", env.env.root.path() + "elsewhere/teropnp.dbf");
    // The answer is the path without its last four characters, ".dbf". The setting is then
    // expected to equal the full path, which shows that the ending was added before it was stored.
    env.scripted().paths = {table.substr(0, table.size() - 4)};
    EXPECT_TRUE(check(5678));
    ASSERT_EQ(env.scripted().log.size(), 1u);
    EXPECT_EQ(env.scripted().log[0].kind, "open");
    EXPECT_EQ(env.scripted().log[0].title, "Select a dBase file");
    EXPECT_EQ(setting(), table);
    env.clearMessages();
    // The second check runs without a further scripted answer. An empty log shows that the table
    // was found through the stored setting.
    EXPECT_TRUE(check(1234));
    EXPECT_TRUE(env.messages().empty());
}

TEST_F(Kvd, CancelledOrUnreadableTables)
{
    // An empty path stands for a cancelled dialog. The number is refused, the alert gives only the
    // plain file name as no path is known, and the setting stays empty, so a cancel is not
    // remembered.
    env.scripted().paths = {""};
    EXPECT_FALSE(check(1234));
    EXPECT_EQ(env.messages(), (std::vector<std::string>{"open: ", "alert: Unable to open teropnp.dbf"}));
    EXPECT_EQ(setting(), "");

    const std::string junk = env.env.root.path() + "kvd/junk.dbf";
    // This file exists but is no table. The messages contain no "open" entry, so the user is asked
    // only when the file is missing; here the alert names the full path instead.
    std::ofstream(junk) << "not a table";
    env.ini("KVD", "Terreinopnnrs_bestand", junk);
    env.clearMessages();
    EXPECT_FALSE(check(1234));
    EXPECT_EQ(env.messages(), (std::vector<std::string>{"alert: Unable to open " + junk}));
}

// Only a header with TEROPNP_NR is checked; the work area in use stays current.
TEST_F(Kvd, OnlyWithTheFieldAndTheCurrentAreaStays)
{
    env.ini("KVD", "Terreinopnnrs_bestand", table);
    Editor editor(kForm);
    // With no header table open, the editor's own field list decides. The number 4 is not in the
    // table and would be refused if it were looked up, so accepting it shows that the check was
    // skipped.
    editor.ctx.fields.back().name = "OTHER";
    editor.set(kSurvey, N(4));
    EXPECT_TRUE(editor.run(kSurvey, "CHECK_KVD()"));
    EXPECT_TRUE(env.messages().empty());

    const std::string folder = env.makeDatabase("veg");
    ASSERT_TRUE(core::OPENDBASE(folder + "pwhabita.dbf", "hab"));
    // The open header table has no TEROPNP_NR: not checked, whatever the layout says.
    EXPECT_TRUE(check(4));
    EXPECT_TRUE(env.messages().empty());
    core::workspace().close("hab");

    // This header does have the field, so the same number 4 is now refused and 1234 found. Relevé
    // data is not needed, only the structure.
    global_test::GlobalEnv::makeTable(folder + "kvdhab.dbf",
                                      {{"RELEVE_NR", 'N', 6, 0}, {"TEROPNP_NR", 'N', 7, 0}});
    ASSERT_TRUE(core::OPENDBASE(folder + "kvdhab.dbf", "hab"));
    // Opened last, so this becomes the current area. The two checks open and close a table of
    // their own in between, and a caller that goes on with the current area must still find this
    // one.
    ASSERT_TRUE(core::OPENDBASE(folder + "pwabund.dbf", "abu"));
    EXPECT_FALSE(check(4));
    EXPECT_TRUE(check(1234));
    EXPECT_EQ(core::workspace().current()->alias(), "ABU");
}

} // namespace
