// The files the identification programs read: "associa.dat" (ASSOCIA's answers to its
// questions) and "syndiat.cmd" (SynDiaT's key = value control file), the reference systems
// the dialogs list, SynDiaT's user folder and ASSOCIA's year class.
#include "analysis/identify.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "core/access.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "xbase/runtime.h"

namespace analysis
{

namespace fs = std::filesystem;

// Rounds to four decimals, then std::to_chars writes the shortest text that reads back as the same
// double, with a point whatever the locale. So 0.6 gives "0.6" and 20.0 gives "20", without
// trailing zeros.
std::string plainNumber(double value)
{
    // The dialogs step by 0.05: a sum such as 0.15000000000000002 is written as it reads.
    const double rounded = std::round(value * 10000.0) / 10000.0;
    char buf[32];
    // A tiny negative value such as -0.00001 rounds to -0.0, which would print as "-0"; the test
    // for 0 replaces it by plain 0.
    const auto r = std::to_chars(buf, buf + sizeof buf, rounded == 0 ? 0.0 : rounded);
    return std::string(buf, r.ptr);
}

// With drive "Z:", "/home/a/x.sys" becomes "Z:\home\a\x.sys". The drive is simply put in front, so
// the path should be absolute.
std::string exchangePath(const std::string &path, const std::string &drive)
{
    if (drive.empty()) return path;
    std::string out = drive;
    for (char c : path)
        out += c == '/' ? '\\' : c;
    return out;
}

// An empty line still yields its CR LF, which keeps the blank answers of associaDatLines in their
// place. An empty list gives an empty text.
std::string crlfText(const std::vector<std::string> &lines)
{
    std::string s;
    for (const auto &l : lines)
        s += l + "\r\n";
    return s;
}

// The lines carry no keys, so each answer is known only by its position and the order must not
// change. Without a flags line there are 9 lines, or 11 for 2005, which has two more file names
// after the system.
std::vector<std::string> associaDatLines(int version, const AssociaOptions &options, bool diagnostics,
                                         bool save, const std::string &identDir,
                                         const std::string &systemStem, const std::string &synFile,
                                         const std::string &writeDir, const std::string &drive)
{
    const auto path = [&](const std::string &p) { return exchangePath(p, drive); };
    const std::string cornell = path(writeDir + "pwexport.cc!");
    const std::string pg2005 = xbase::Lower(systemStem) == "pg-2005" ? "0" : "1";
    std::vector<std::string> lines;
    // The flags line is written only when a flag follows the "*". With ignore off and both
    // diagnostics and save on it is "*ud"; with ignore on and no diagnostics it is left out.
    // Diagnostics count only together with save.
    if (version >= 2005) {
        std::string flags = "*";
        if (!options.ignore) flags += "u";
        if (diagnostics && save) flags += "d";
        if (flags.size() > 1) lines.push_back(flags);
    }
    lines.push_back(path(identDir + systemStem + ".sys"));
    if (version == 2005) {
        lines.push_back(path(writeDir + "dummy.txt"));
        lines.push_back(path(synFile));
        lines.push_back("");
        lines.push_back(cornell);
    } else {
        lines.push_back("");
        lines.push_back(cornell);
    }
    lines.push_back(pg2005);
    lines.push_back(plainNumber(options.weight));
    lines.push_back(plainNumber(options.extra));
    lines.push_back(plainNumber(options.power));
    lines.push_back(plainNumber(options.maxDif));
    lines.push_back(plainNumber(options.altern));
    return lines;
}

// Only the two exchange files go out as mapped paths; the system and the option set are written as
// given.
std::vector<std::string> syndiatCmdLines(const std::string &writeDir, const std::string &system,
                                         const std::string &optionSet, bool batch, const std::string &drive)
{
    std::vector<std::string> lines{
        "InFileType = cnd", "InFileName = " + exchangePath(writeDir + "pwexport.cc!", drive),
        "Syntaxa = " + system, "ResFileName = " + exchangePath(writeDir + "pwexport.sdr", drive)};
    if (!optionSet.empty()) lines.push_back("Options = " + optionSet);
    lines.push_back(std::string("AutoRun = ") + (batch ? "Batch" : "Interactive"));
    return lines;
}

// The first line containing the key decides, in any letter case: if its value is empty or no
// existing folder, the result is "" and later lines are not tried. With drive "Z:", the line
// "UserPath = Z:\home\me" gives "/home/me/" when that folder exists.
std::string USERPATH(const std::string &syndiatDir, const std::string &drive)
{
    const auto ini = platform::findFile(syndiatDir, "fieldrec2.ini");
    if (!ini) return "";
    std::ifstream in(*ini, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The stream is binary and getline cuts at LF only, so the CR of a CR LF ending is removed
        // here; left in, it could end up in the folder name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string upper = platform::asciiUpper(line);
        // The position found in the upper-case copy is used in the original line, which keeps the
        // value's own spelling and relies on both having the same length.
        const size_t at = upper.find("USERPATH");
        if (at == std::string::npos) continue;
        const size_t eq = line.find('=', at);
        std::string value = xbase::AllTrim(eq == std::string::npos ? "" : line.substr(eq + 1));
        for (char &c : value)
            if (c == '\\') c = '/';
        // A Wine drive in front of a Unix path ("Z:/home/...") names the path itself.
        if (!drive.empty() &&
            platform::asciiUpper(value.substr(0, drive.size())) == platform::asciiUpper(drive))
            value.erase(0, drive.size());
        if (value.empty()) return "";
        if (value.back() != '/') value += '/';
        std::error_code ec;
        return fs::is_directory(value, ec) ? value : "";
    }
    return "";
}

std::vector<ReferenceSystem> referenceSystems(const std::string &folder, const std::string &extension,
                                              bool sorted)
{
    std::vector<ReferenceSystem> out;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return out;
    std::vector<std::string> stems;
    for (const auto &e : fs::directory_iterator(folder, ec)) {
        if (!e.is_regular_file(ec)) continue;
        const std::string name = e.path().filename().string();
        // Skips names with nothing before the extension, such as ".sys". Each stem therefore has
        // at least one character, which shown[0] below needs.
        if (name.size() <= extension.size() + 1) continue;
        const std::string ext = name.substr(name.size() - extension.size() - 1);
        if (platform::asciiLower(ext) != "." + platform::asciiLower(extension)) continue;
        stems.push_back(name.substr(0, name.size() - extension.size() - 1));
    }
    // Directory order is arbitrary: name order keeps "unsorted" lists stable too.
    std::sort(stems.begin(), stems.end());
    // "PG-2005.SYS" is listed as "Pg-2005" but keeps the stem "PG-2005", since a case-sensitive
    // disk would not find the file under the listed name.
    for (const auto &stem : stems) {
        std::string shown = xbase::Lower(stem);
        shown[0] = platform::asciiUpper(shown[0]);
        out.push_back({shown, stem});
    }
    if (sorted)
        std::stable_sort(out.begin(), out.end(),
                         [](const ReferenceSystem &a, const ReferenceSystem &b) { return a.name < b.name; });
    return out;
}

int associaVersion(const std::string &program)
{
    const std::string set = core::readSetting(core::OACCESS()->cIniFile, "ASSOCIA", "Version");
    const std::string v = xbase::AllTrim(set);
    // Only these three texts reach std::stoi, so it cannot throw; any other setting falls through
    // to the file date.
    if (v == "2006" || v == "2005" || v == "2004") return std::stoi(v);
    struct stat st {
    };
    // A program file that cannot be examined counts as the oldest class.
    if (stat(program.c_str(), &st) != 0) return 2004;
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    const int year = tm.tm_year + 1900;
    return year >= 2006 ? 2006 : year == 2005 ? 2005 : 2004;
}

} // namespace analysis

namespace analysis
{

namespace
{

// The default stands in for blank text only; anything else is whatever Val makes of it.
double numberSetting(const std::string &text, double def)
{
    const std::string t = xbase::AllTrim(text);
    if (t.empty()) return def;
    return xbase::Val(t).value;
}

// A stored folder that no longer exists is replaced by the export folder, or by "" when there is
// no global object.
std::string existingFolder(const std::string &stored)
{
    const std::string folder = core::PROPERDIR(stored);
    std::error_code ec;
    if (!folder.empty() && fs::is_directory(folder, ec)) return folder;
    const core::GLOBAL *global = core::OGLOBAL();
    return global ? global->cExportDir : std::string();
}

} // namespace

// nProg must be set first, as it picks both the section and the branch. Numbers are forced into
// range: a Method of "9" becomes 5, "0" becomes 1, and a blank one 3. nStore is read for SynDiaT
// only and stays as it was for ASSOCIA.
void IDENTIFY::readSettings()
{
    const std::string ini = core::OACCESS()->cIniFile;
    const auto get = [&](const char *key) { return core::readSetting(ini, section(), key); };
    if (nProg == 1) {
        options.method = std::clamp(int(numberSetting(get("Method"), 3)), 1, 5);
        // On unless the setting is exactly "0", so a blank one means on; Batch works likewise with
        // "2". Opslaan is the reverse, on only for "1".
        options.ignore = xbase::AllTrim(get("IgnAbsSpec")) != "0";
        options.weight = std::clamp(numberSetting(get("PresWeight"), 1), 0.0, 1.0);
        options.extra = std::clamp(numberSetting(get("ExtWeight"), 0), 0.0, 1.0);
        options.power = std::clamp(numberSetting(get("Power"), 0.6), 0.0, 1.0);
        options.maxDif = std::clamp(int(numberSetting(get("MaxDif"), 20)), 4, 100);
        options.altern = std::clamp(int(numberSetting(get("Altern"), 10)), 1, 10);
        cSystem = xbase::AllTrim(get("System"));
    } else {
        cSystem = xbase::AllTrim(get("Systeem"));
        cOptionSet = xbase::AllTrim(get("Opties"));
        lBatch = xbase::AllTrim(get("Batch")) != "2";
        nStore = std::clamp(int(numberSetting(get("Aantal"), 2)), 0, 10);
    }
    lSave = xbase::AllTrim(get("Opslaan")) == "1";
    cWriteDir = existingFolder(get("Directory"));
}

// Uses the same keys and codes as readSettings, so a change to one must be made in both. Directory
// and Opslaan exist once per program, because each has its own section.
void IDENTIFY::writeSettings() const
{
    const std::string ini = core::OACCESS()->cIniFile;
    const auto put = [&](const char *key, const std::string &value) {
        platform::writeProfileString(ini, section(), key, value);
    };
    if (nProg == 1) {
        put("Method", std::to_string(options.method));
        put("IgnAbsSpec", options.ignore ? "1" : "0");
        put("PresWeight", plainNumber(options.weight));
        put("ExtWeight", plainNumber(options.extra));
        put("Power", plainNumber(options.power));
        put("MaxDif", std::to_string(options.maxDif));
        put("Altern", std::to_string(options.altern));
        put("System", cSystem);
    } else {
        put("Systeem", cSystem);
        put("Opties", cOptionSet);
        put("Batch", lBatch ? "1" : "2");
        put("Aantal", std::to_string(nStore));
    }
    put("Opslaan", lSave ? "1" : "0");
    put("Directory", cWriteDir);
}

std::vector<ReferenceSystem> IDENTIFY::associaSystems() const
{
    return referenceSystems(core::PROPERDIR(core::OACCESS()->cIdentDir), "sys");
}

namespace
{

// Lists the program's folder first, then the user folder, each in order of file stem. A name
// present in both appears twice.
std::vector<ReferenceSystem> syndiatFiles(const std::string &program, const std::string &drive,
                                          const std::string &extension)
{
    const std::string dir = fs::path(program).parent_path().string() + "/";
    std::vector<ReferenceSystem> out = referenceSystems(dir, extension, false);
    const std::string user = USERPATH(dir, drive);
    std::error_code ec;
    // A user folder that is the program's own folder, however spelled, is not listed again. If the
    // comparison fails, equivalent returns false and the folder is listed.
    if (!user.empty() && !fs::equivalent(user, dir, ec)) {
        const auto more = referenceSystems(user, extension, false);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

} // namespace

// cProgram must be set before, since its folder is where the search starts.
std::vector<ReferenceSystem> IDENTIFY::syndiatSystems() const
{
    return syndiatFiles(cProgram, drive(), "sts");
}

std::vector<ReferenceSystem> IDENTIFY::syndiatOptionSets() const
{
    return syndiatFiles(cProgram, drive(), "sop");
}

} // namespace analysis
