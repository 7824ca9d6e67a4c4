// The species-list import in a temporary environment: source tables written by python3-dbf
// (dBase III with .dbt memos), imported lists read back by python3-dbfread, and a progress
// display that records the status texts.
#pragma once

#include <cstdio>
#include "support/command_output.h"
#include <filesystem>
#include <string>
#include <vector>

#include "core/prompt.h"
#include "species/test_flora_env.h"

// The progress bar and status text of the import dialog.
class RecordingProgress : public core::Progress
{
  public:
    void setTotal(long long total) override { this->total = total; }
    void set(long long position) override { this->position = position; }
    void setText(const std::string &text) override
    {
        this->text = text;
        if (!text.empty()) texts.push_back(text);
    }
    bool cancelled() override { return false; }

    long long total = 0;
    long long position = 0;
    std::string text;
    std::vector<std::string> texts;
};

// Runs tests/species/import_source.py with the system's python3; its output, or "" with
// `ok` false when it failed.
inline std::string importScript(const std::string &args, bool *ok = nullptr)
{
    const std::string cmd =
        "/usr/bin/python3 " + std::string(PLOTDESK_TEST_DIR) + "/species/import_source.py " + args;
    const test_support::CommandOutput result = test_support::runCommand(cmd);
    if (ok) *ok = result.ok();
    return result.ok() ? result.out : std::string();
}

// The source table of a variant of import_source.py, written into the scratch folder.
inline std::string importSource(FloraEnv &fe, const std::string &variant)
{
    const std::string folder = fe.env.root.path() + "sources/";
    std::filesystem::create_directories(folder);
    const std::string path = folder + variant + ".dbf";
    bool ok = false;
    importScript("make " + variant + " " + path, &ok);
    EXPECT_TRUE(ok) << "import_source.py make " << variant;
    return path;
}

// The lines of python3-dbfread's dump of a table: the fields first, then the records.
inline std::vector<std::string> dumpTable(const std::string &path)
{
    std::vector<std::string> lines;
    const std::string out = importScript("dump " + path);
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        lines.push_back(out.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}
