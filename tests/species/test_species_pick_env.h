// The picker's environment: the species-list store with the shipped example list or a small
// fixture list current, a settings file the picker reads ([Format] "Beep", [SpeciesGroups])
// and a beep counter in place of the system beep.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "core/dictionary.h"
#include "core/global_ports.h"
#include "platform/profile_file.h"
#include "species/species.h"
#include "test_flora_env.h"
#include "xbase/workarea.h"

class BeepCounter : public core::GlobalWindows
{
  public:
    BeepCounter() { core::setGlobalWindows(this); }
    ~BeepCounter() override { core::setGlobalWindows(nullptr); }
    void beep(int) override { ++count; }
    int count = 0;
};

class PickEnv
{
  public:
    PickEnv() { std::filesystem::create_directories(std::filesystem::path(iniFile()).parent_path()); }

    std::string iniFile() const { return core::OACCESS()->cIniFile; }
    void setting(const std::string &section, const std::string &key, const std::string &value)
    {
        ASSERT_TRUE(platform::writeProfileString(iniFile(), section, key, value));
    }

    // The shipped example list as <species folder>/Example, made current.
    void useExample()
    {
        core::TableSource source = core::readTableSource(PLOTDESK_SOURCE_DIR "/data/species/Example/species.tsv");
        source.name = "species";
        const std::string folder = t.speciesDir() + "Example/";
        std::filesystem::create_directories(folder);
        core::writeTableSource(source, folder);
        use("Example");
    }
    void useList(const std::string &name, const std::vector<SpeciesRow> &rows, const ListShape &shape = {})
    {
        t.makeList(name, rows, shape);
        use(name);
    }
    void use(const std::string &name)
    {
        t.flora.aFloras.push_back(name);
        ASSERT_TRUE(t.flora.Set(name));
        t.prompt.scripted.log.clear(); // the index build's meter
    }
    xbase::WorkArea &list() { return core::workspace().area(t.flora.cAlias); }

    FloraEnv t;
    BeepCounter beeps;
};
