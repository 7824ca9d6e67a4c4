// The species-number conversion tool through a fake number source: the two look-ups with
// their bound parameters, the account from the settings that never shows, the local table as
// the fall-back, the report of unknown numbers, and a failed connection, also over the real
// ODBC driver.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/keyring.h"
#include "platform/memory_keyring.h"
#include "platform/profile_file.h"
#include "species/convert_species.h"
#include "test_species_edit_env.h"

using namespace species;

namespace
{

// The server's table species_list as rows {flora_list, pw_species_nr, hbt_species_nr, pw_synonym}.
struct ServerRow {
    long list, number, habitat;
    bool synonym;
};

class FakeServer : public NumberSource
{
  public:
    explicit FakeServer(std::vector<ServerRow> rows, std::vector<std::string> *queries)
        : rows_(std::move(rows)), queries_(queries)
    {
    }
    std::optional<long> Number(const std::string &sql, const std::array<long, 2> &params) override
    {
        queries_->push_back(sql + " <- " + std::to_string(params[0]) + "," + std::to_string(params[1]));
        for (const ServerRow &r : rows_) {
            if (sql == kHabitatNumberQuery && r.list == params[0] && !r.synonym && r.number == params[1])
                return r.habitat;
            if (sql == kListNumberQuery && r.habitat == params[0] && r.list == params[1]) return r.number;
        }
        return std::nullopt;
    }

  private:
    std::vector<ServerRow> rows_;
    std::vector<std::string> *queries_;
};

std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ConvertEnv : EditEnv {
    MemoryKeyring keyring{true};
    std::string db = env.root.path() + "db/";
    std::vector<std::string> queries;
    std::vector<ConvertAccount> accounts;
    bool refuse = false;

    ConvertEnv()
    {
        std::filesystem::create_directories(db);
        xbase::DbfTable::create(db + "pwabund.dbf",
                                {{"RELEVE_NR", 'N', 6, 0}, {"SPECIES_NR", 'N', 5, 0}, {"LAYER", 'N', 1, 0}});
        auto abu = xbase::DbfTable::open(db + "pwabund.dbf", {false, false});
        int releve = 1;
        for (int nr : {1, 2, 3, 1, 6, 6}) {
            abu->appendBlank();
            abu->put("RELEVE_NR", xbase::Value::number(releve++, 6, 0));
            abu->put("SPECIES_NR", xbase::Value::number(nr, 5, 0));
        }
        abu->close();
        xbase::DbfTable::create(db + "convert.dbf", {{"NED", 'N', 5, 0}, {"LAT", 'N', 5, 0}});
        auto conv = xbase::DbfTable::open(db + "convert.dbf", {false, false});
        conv->appendBlank();
        conv->put("NED", xbase::Value::number(3, 5, 0));
        conv->put("LAT", xbase::Value::number(303, 5, 0));
        conv->close();
        std::filesystem::create_directories(std::filesystem::path(core::OACCESS()->cIniFile).parent_path());
        platform::ProfileFile ini(core::OACCESS()->cIniFile);
        ini.load();
        ini.writeString(kConvertSection, "User", "converter");
        ini.writeString(kConvertSection, "Password", "s3cret;PWD=x}");
        ini.save();
    }
    NumberSourceFactory factory()
    {
        return [this](const ConvertAccount &account) -> std::unique_ptr<NumberSource> {
            accounts.push_back(account);
            if (refuse) return nullptr;
            // Species 1 -> habitat 501 -> 1001 in list 9; species 2 is only known as a synonym.
            return std::make_unique<FakeServer>(
                std::vector<ServerRow>{
                    {2, 1, 501, false}, {9, 1001, 501, false}, {2, 2, 502, true}, {9, 1002, 502, false}},
                &queries);
        };
    }
    std::vector<int> numbers() const
    {
        std::vector<int> out;
        for (const StoredRecord &r : storedRecords(db + "pwabund.dbf"))
            out.push_back(static_cast<int>(r.number.at("SPECIES_NR")));
        return out;
    }
};

} // namespace

TEST(SpeciesEditConvert, NumbersFromTheServerThenTheLocalTable)
{
    ConvertEnv env;
    CONVERTSPECIES converter(env.factory());
    const ConvertJob job{env.db, env.db + "convert.dbf", env.db + "unknown.txt"};
    ASSERT_TRUE(CONVERTUSINGHABITUNEEU(converter, env.flora, job));
    EXPECT_EQ(env.numbers(), (std::vector<int>{1001, 2, 303, 1001, 6, 6}));
    // Unknown numbers once each, with their short names, CR LF.
    EXPECT_EQ(fileText(job.cReport), "    2  Phragmites australis\r\n    6  Hylocomium splendens\r\n");
    EXPECT_FALSE(converter.lIsConnected);

    // The account of the settings and the defaults reach the connection.
    ASSERT_EQ(env.accounts.size(), 1u);
    EXPECT_EQ(env.accounts[0].server, "localhost");
    EXPECT_EQ(env.accounts[0].database, "ruzezoverurado");
    EXPECT_EQ(env.accounts[0].user, "converter");
    EXPECT_EQ(env.accounts[0].password, "s3cret;PWD=x}");
    // Every number travels as a parameter: the query texts are the fixed ones.
    const std::string q1 = std::string(kHabitatNumberQuery) + " <- ";
    const std::string q2 = std::string(kListNumberQuery) + " <- ";
    EXPECT_EQ(env.queries,
              (std::vector<std::string>{q1 + "2,1", q2 + "501,9", q1 + "2,2", q1 + "2,3", q1 + "2,6"}));
    EXPECT_TRUE(env.messages().empty());
}

TEST(SpeciesEditConvert, ConvertAsksTheSecondQueryOnlyForAHabitatNumber)
{
    ConvertEnv env;
    CONVERTSPECIES converter(env.factory());
    EXPECT_EQ(converter.Convert(1, 2, 9), 0); // not connected
    ASSERT_TRUE(converter.Connect("db.example", "other"));
    EXPECT_EQ(env.accounts.back().server, "db.example");
    EXPECT_EQ(env.accounts.back().database, "other");
    EXPECT_EQ(converter.Convert(1, 2, 9), 1001);
    EXPECT_EQ(converter.Convert(1, 2, 7), 0);
    EXPECT_EQ(converter.Convert(2, 2, 9), 0);
    EXPECT_EQ(env.queries.size(), 5u); // 2 + 2 + 1: species 2 has no accepted habitat number
}

TEST(SpeciesEditConvert, FailedConnectionChangesNothingAndKeepsTheAccountSecret)
{
    ConvertEnv env;
    env.refuse = true;
    CONVERTSPECIES converter(env.factory());
    const ConvertJob job{env.db, env.db + "convert.dbf", env.db + "unknown.txt"};
    EXPECT_FALSE(CONVERTUSINGHABITUNEEU(converter, env.flora, job));
    EXPECT_EQ(env.messages(), std::vector<std::string>{"alert:Unable to connect to the database"});
    EXPECT_EQ(env.numbers(), (std::vector<int>{1, 2, 3, 1, 6, 6}));
    EXPECT_FALSE(std::filesystem::exists(job.cReport));

    // The real driver, with no server to answer: a failed connection, and the password
    // appears in no message.
    CONVERTSPECIES odbc;
    EXPECT_FALSE(odbc.Connect("127.0.0.1", "nosuchdatabase"));
    EXPECT_FALSE(odbc.lIsConnected);
    for (const auto &entry : env.prompt.scripted.log)
        EXPECT_EQ(entry.text.find("s3cret"), std::string::npos);
}

// The password: an old clear value of pwdesk.ini moves into the keyring and out of the file;
// without one it is asked once and kept in the keyring, or for the run where there is no
// keyring; a cancelled question connects nothing.
TEST(SpeciesEditConvert, ThePasswordLivesInTheKeyringNotInTheSettings)
{
    struct Case {
        const char *what;
        bool keyring;
        std::string inFile; // [ConvertSpecies] Password before
        std::optional<std::string> answer;
        int asks;         // over two connections
        std::string used; // the password the connections get ("" none made)
        bool keptInFile;
        bool inKeyring;
    };
    const std::vector<Case> cases = {
        {"old value moves into the keyring", true, "0ud-W4chtw00rd", std::nullopt, 0, "0ud-W4chtw00rd", false,
         true},
        {"old value stays where no keyring works", false, "0ud-W4chtw00rd", std::nullopt, 0, "0ud-W4chtw00rd",
         true, false},
        {"asked once, kept in the keyring", true, "", "Nieuw-1", 1, "Nieuw-1", false, true},
        {"asked once, kept for the run", false, "", "Nieuw-1", 1, "Nieuw-1", false, false},
        {"cancelled: no connection", true, "", std::nullopt, 2, "", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConvertEnv env;
        MemoryKeyring keyring(c.keyring);
        const std::string ini = core::OACCESS()->cIniFile;
        {
            platform::ProfileFile file(ini);
            file.load();
            if (c.inFile.empty())
                file.removeKey(kConvertSection, "Password");
            else
                file.writeString(kConvertSection, "Password", c.inFile);
            file.save();
        }
        const ConvertAccount account{"localhost", "", "converter", ""};
        platform::forgetPassword(convertPasswordKey(account));
        int asks = 0;
        platform::setPasswordAsker([&](const std::string &title, const std::string &text) {
            ++asks;
            EXPECT_EQ(title, "MariaDB password");
            EXPECT_EQ(text, "Password of converter on localhost:");
            return c.answer;
        });
        for (int round = 0; round < 2; ++round) {
            CONVERTSPECIES converter(env.factory());
            EXPECT_EQ(converter.Connect(), !c.used.empty());
        }
        platform::setPasswordAsker({});
        EXPECT_EQ(asks, c.asks);
        EXPECT_EQ(env.accounts.size(), c.used.empty() ? 0u : 2u);
        for (const ConvertAccount &a : env.accounts)
            EXPECT_EQ(a.password, c.used);
        const std::string settings = fileText(ini);
        EXPECT_EQ(settings.find("Password") != std::string::npos, c.keptInFile) << settings;
        EXPECT_NE(settings.find("User=converter"), std::string::npos) << settings;
        EXPECT_EQ(keyring.entries.count(convertPasswordKey(account)) == 1, c.inKeyring);
        platform::forgetPassword(convertPasswordKey(account));
    }
}
