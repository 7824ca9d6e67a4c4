// A scratch program environment with a small dictionary loaded and a maker of database
// folders whose tables follow that dictionary, for the tests of the database folder, the
// remarks and the opening routine.
#pragma once

#include "core/test_dict_env.h"

#include "database/dbfolder.h"
#include "xbase/workarea.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace dbfolder_test
{

using xbase::Value;

// One relevé of a made database: number, first 56 remarks characters, remarks pieces.
struct Releve {
    long nr;
    std::string remarks = {};
    std::vector<std::string> pieces = {};
};

class DbEnv : public dict_test::DictEnv
{
  public:
    DbEnv()
    {
        dictionary.write(popup());
        loaded = load();
    }

    // A database folder `relative` below the local data folder with the dictionary's tables
    // (the extended layouts unless told) holding `releves`; pwdesk.set bound to `flora`.
    std::string makeDb(const std::string &relative, const std::vector<Releve> &releves = {},
                       bool extended = true, const std::string &flora = "Floraned")
    {
        const std::string folder = access().cLocPwDir + relative + "/";
        std::filesystem::create_directories(folder);
        xbase::DbfTable::create(folder + "pwhabita.dbf", database::habStruct(extended));
        xbase::DbfTable::create(folder + "pwabund.dbf", database::abuStruct(extended));
        xbase::DbfTable::create(folder + "remarks.dbf", database::remStruct());
        {
            auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
            auto rem = xbase::DbfTable::open(folder + "remarks.dbf", {false, false});
            for (const Releve &r : releves) {
                hab->appendBlank();
                hab->put("RELEVE_NR", Value::number(double(r.nr), 6));
                hab->put("COVERSCALE", Value::character("02"));
                hab->putRaw(hab->fieldIndex("REMARKS"), r.remarks);
                for (const std::string &piece : r.pieces) {
                    rem->appendBlank();
                    rem->put("RELEVE_NR", Value::number(double(r.nr), 6));
                    rem->putRaw(1, piece);
                }
            }
            hab->close();
            rem->close();
        }
        global_test::GlobalEnv::writeSettings(
            folder, global_test::GlobalEnv::settingsArray(flora, 0, 0, 0, 0, "", std::string()));
        return folder;
    }

    // Opens the three tables of a folder shared with their tags, as the open routine does.
    bool openTables(const std::string &folder)
    {
        for (auto t : {database::DbTable::Header, database::DbTable::Species, database::DbTable::Remarks})
            if (!database::openTable(folder, t, {})) return false;
        return true;
    }

    // Bytes of every file in a folder, to see that nothing changed.
    static std::map<std::string, std::string> snapshot(const std::string &folder)
    {
        std::map<std::string, std::string> files;
        for (const auto &e : std::filesystem::recursive_directory_iterator(folder)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            files[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }

    dict_test::SmallDictionary dictionary;
    bool loaded = false;
};

} // namespace dbfolder_test
