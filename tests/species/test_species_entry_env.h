// The species-and-cover entry in a temporary environment: the species-list store with a small
// list, a GLOBAL holding a cover-scale list and the species table's dictionary rows, and one
// database whose header ("hab"), species ("abu") and remarks ("rem") tables are made here and
// opened with their "releve_nr" tags, as an open database has them.
#pragma once

#include "child_hold.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/cover.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "species/species.h"
#include "species/species_entry_model.h"
#include "test_flora_env.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

// One species row of the relevé tables.
struct AbuRow {
    long releve = 7;
    int nr = 0;
    std::string cover; // stored form
    int layer = 0;
    std::vector<xbase::Value> extra = {};
};

// The shape of the species table: `extra` further fields after the four fixed ones, numbered
// fields X05, X06, ... (numeric N 5 1 for odd field numbers, C 10 for even ones).
struct DbShape {
    int extra = 2;
    std::string scale = "01";
    long releve = 7;
    int dictEntries = 100; // dictionary rows given for the species table (fields 1 ...)
};

class EntryEnv : public FloraEnv
{
  public:
    EntryEnv()
    {
        core::GLOBAL &g = env.newGlobal();
        g.aHelpLst.push_back(scaleRows());
        makeList("Test", sampleRows());
        flora.Scan();
        flora.Set("Test");
    }

    static core::DictRow scaleRow(const std::string &code, const std::string &name,
                                  const std::vector<std::pair<std::string, double>> &classes)
    {
        using xbase::Value;
        core::DictRow row{Value::character(code), Value::character(xbase::PadR(name, 25)),
                          Value::character(xbase::PadR(name, 25))};
        for (const auto &[c, perc] : classes) {
            row.push_back(Value::character(c));
            row.push_back(Value::number(perc, 5, 1));
        }
        return row;
    }
    static std::vector<core::DictRow> scaleRows()
    {
        return {scaleRow("00", "Percentage", {}),
                scaleRow("01", "Braun-Blanquet (new)",
                         {{"r ", 1}, {"+ ", 2}, {"1 ", 3}, {"2m", 4}, {"2a", 8}, {"2b", 18}, {"3 ", 38}, {"4 ", 68}, {"5 ", 88}}),
                scaleRow("98", "Numbers up to 65024", {}),
                scaleRow("99", "Numbers up to 24000", {})};
    }

    std::string dbDir() const { return env.root.path() + "db/"; }

    static xbase::TableOpenOptions writable() { return {false, false}; }

    // Makes and opens the three tables: one header record (relevé `shape.releve`, its scale
    // and REMARKS) and the species rows given.
    void makeDatabase(const std::vector<AbuRow> &rows, const DbShape &shape = {})
    {
        namespace fs = std::filesystem;
        fs::create_directories(dbDir());
        xbase::DbfTable::create(dbDir() + "pwhabita.dbf",
                                {{"RELEVE_NR", 'N', 6, 0}, {"COVERSCALE", 'C', 2, 0}, {"REMARKS", 'C', 56, 0}});
        {
            auto hab = xbase::DbfTable::open(dbDir() + "pwhabita.dbf", writable());
            hab->appendBlank();
            hab->put("RELEVE_NR", xbase::Value::number(double(shape.releve), 6, 0));
            hab->putRaw(hab->fieldIndex("COVERSCALE"), shape.scale);
            hab->close();
        }
        xbase::DbStruct abu{{"RELEVE_NR", 'N', 6, 0}, {"SPECIES_NR", 'N', 5, 0}, {"COVER_CODE", 'C', 2, 0},
                            {"LAYER", 'N', 1, 0}};
        for (int k = 0; k < shape.extra; ++k)
            abu.push_back(extraField(5 + k));
        xbase::DbfTable::create(dbDir() + "pwabund.dbf", abu);
        {
            auto t = xbase::DbfTable::open(dbDir() + "pwabund.dbf", writable());
            for (const AbuRow &row : rows) {
                t->appendBlank();
                t->put("RELEVE_NR", xbase::Value::number(double(row.releve), 6, 0));
                t->put("SPECIES_NR", xbase::Value::number(row.nr, 5, 0));
                t->putRaw(t->fieldIndex("COVER_CODE"), row.cover);
                t->put("LAYER", xbase::Value::number(row.layer, 1, 0));
                for (size_t k = 0; k < row.extra.size(); ++k)
                    t->put(4 + int(k), row.extra[k]);
            }
            t->close();
        }
        xbase::DbfTable::create(dbDir() + "remarks.dbf", {{"RELEVE_NR", 'N', 6, 0}, {"REMARKS", 'C', 25, 0}});

        core::GLOBAL &g = *core::OGLOBAL();
        g.aDictAbu.clear();
        for (int n = 1; n <= int(abu.size()) && n <= shape.dictEntries; ++n)
            g.aDictAbu.push_back(dictRow(abu[size_t(n - 1)]));
        open();
    }

    void open()
    {
        auto tag = [](const std::string &key) {
            core::IndexDefinition def;
            def.tag = "releve_nr";
            def.key = key;
            return std::vector<core::IndexDefinition>{def};
        };
        ASSERT_TRUE(core::OPENDBASE(dbDir() + "pwhabita.dbf", "hab", true, true, false, tag("str(releve_nr, 6)")));
        ASSERT_TRUE(core::OPENDBASE(dbDir() + "pwabund.dbf", "abu", true, true, false,
                                    tag("str(releve_nr, 6) + str(species_nr, 5) + str(layer, 1, 0)")));
        ASSERT_TRUE(core::OPENDBASE(dbDir() + "remarks.dbf", "rem", true, true, false, tag("str(releve_nr, 6)")));
        core::workspace().area("hab").goTop();
    }

    static xbase::FieldDef extraField(int n)
    {
        char name[16];
        std::snprintf(name, sizeof name, "X%02d", n);
        return n % 2 ? xbase::FieldDef{name, 'N', 5, 1} : xbase::FieldDef{name, 'C', 10, 0};
    }
    static core::DictRow dictRow(const xbase::FieldDef &f)
    {
        using xbase::Value;
        core::DictRow row(core::kDicColumns);
        row[core::kDicFileNr] = Value::number(3);
        row[core::kDicName] = Value::character(f.name);
        row[core::kDicType] = Value::character(std::string(1, f.type));
        row[core::kDicLen] = Value::number(f.width);
        row[core::kDicDec] = Value::number(f.decimals);
        row[core::kDicPict] = Value::character(f.type == 'N' ? "999.9" : "@! XXXXXXXXXX");
        row[core::kDicDesc] = Value::character("Label of " + f.name);
        return row;
    }

    // Positions the list on a species number (nothing found: the list's end).
    static void positionOn(species::SPECIES &s, int nr)
    {
        xbase::WorkArea *list = s.area();
        ASSERT_NE(list, nullptr);
        list->setOrder(size_t(1));
        list->seek(xbase::Value::character(xbase::Str(nr, 5)));
    }

    // Every message the prompt showed or question it asked, in order, as "kind:text"
    // (the meters and wait boxes of opening and reading left out).
    std::vector<std::string> logged() const
    {
        std::vector<std::string> out;
        for (const auto &e : prompt.scripted.log)
            if (e.kind != "meter" && e.kind != "wait") out.push_back(e.kind + ":" + e.text);
        return out;
    }
    // The texts alone.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto &e : prompt.scripted.log)
            if (e.kind != "meter" && e.kind != "wait") out.push_back(e.text);
        return out;
    }
};

// The cover picker answering from a list of choices ("" cancels).
class FakeCoverWindows : public core::CoverWindows
{
  public:
    explicit FakeCoverWindows(std::string answer) : answer_(std::move(answer)) { core::setCoverWindows(this); }
    ~FakeCoverWindows() override { core::setCoverWindows(nullptr); }
    bool selectCover(const std::vector<std::string> &codes, std::string &code) override
    {
        offered = codes;
        if (answer_.empty()) return false;
        code = answer_;
        return true;
    }
    std::vector<std::string> offered;

  private:
    std::string answer_;
};

// Another instance holding the file lock of a table until the object goes.
class LockHolder : public ChildHold
{
  public:
    explicit LockHolder(const std::string &table)
        : ChildHold([table](xbase::Workspace &ws) { return ws.open(table, "held", {true, false}).lockFile(); })
    {
    }
    bool locked() const { return held(); }
};
