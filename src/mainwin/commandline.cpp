// The command line of plotdesk (commandline.h).
#include "mainwin/commandline.h"

#include "platform/ascii.h"

namespace mainwin
{

// Turns the program's arguments into a CommandLine and then into edition flags on GLOBAL.
// parseArguments() answers help and version first, then reads either the options or up to two
// plain words, and gives a line or a message. applyCommandLine() takes that line, stores its text,
// sets the flags and returns the title suffix. The order of this table counts: when several
// editions match, the last one here supplies the suffix.
const std::array<Edition, 7> kEditions = {{
    {"OSTRAK", "OSTRAK", &core::GLOBAL::lOstrakVersion, "    [OSTRAK]"},
    {"QRN", "QRN", &core::GLOBAL::lQrnVersion, "    [Quernholt]"},
    {"KVD", "KVD", &core::GLOBAL::lKvdVersion, "    [KVD]"},
    {"T&R", "T&R", &core::GLOBAL::lT_RVersion, "    [T&R]"},
    {"STADSHORTUS", "STADSHORTUS", &core::GLOBAL::lShVersion, "    [Stadshortus]"},
    {"RIPARIA", "ECODBASE", &core::GLOBAL::lRipariaVersion, "    [Riparia]"},
    {"CORALIENSE", "CORALIENSE", &core::GLOBAL::lCoraliaVersion, "    [Coralia]"},
}};

namespace
{

// The first word as the first-word test reads it: without "/" and in capitals.
std::string firstWordKey(std::string_view word)
{
    std::string key;
    // Each slash is dropped, wherever it stands: "/qrn" becomes "QRN".
    for (char c : word)
        if (c != '/') key += c;
    return platform::asciiUpper(key);
}

const Edition *firstWordEdition(std::string_view word)
{
    const std::string key = firstWordKey(word);
    for (const Edition &edition : kEditions)
        if (key == edition.firstWord) return &edition;
    return nullptr;
}

const Edition *namedEdition(std::string_view word)
{
    // Case is ignored but slashes are kept, so "/qrn" is not found here although
    // firstWordEdition() finds it. Either of an edition's two words will do.
    const std::string key = platform::asciiUpper(std::string(word));
    for (const Edition &edition : kEditions)
        if (key == edition.word || key == edition.firstWord) return &edition;
    return nullptr;
}

ParsedArguments failure(std::string message)
{
    // The request stays Start, so a caller has to look at the message or the absent line to notice
    // the failure.
    return {std::nullopt, std::move(message), Request::Start};
}

} // namespace

Request earlyRequest(const std::vector<std::string> &args)
{
    // The first match wins: "--version --help" gives Version.
    for (const std::string &arg : args) {
        if (arg == "--help" || arg == "-h") return Request::Help;
        if (arg == "--version") return Request::Version;
    }
    return Request::Start;
}

bool displayNamed(const std::vector<std::string> &args, const std::function<const char *(const char *)> &env)
{
    const auto set = [&](const char *name) {
        const char *value = env(name);
        // A variable that is set but empty counts as not set.
        return value && *value;
    };
    if (set("QT_QPA_PLATFORM")) return true;
    // Qt's own options that choose the platform or the X display.
    for (const std::string &arg : args)
        if (arg == "-platform" || arg == "--platform" || arg.starts_with("-platform=") || arg == "-display" ||
            arg == "--display")
            return true;
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

ParsedArguments parseArguments(const std::vector<std::string> &args)
{
    // Asked before anything is checked, so "--wrong --help" still shows the help.
    if (const Request request = earlyRequest(args); request != Request::Start)
        return {std::nullopt, {}, request};
    static constexpr std::string_view iniOption = "--ini-dir=";
    static constexpr std::string_view editionOption = "--edition=";
    std::vector<std::string> words;
    std::optional<std::string> iniDir;
    std::vector<std::string> editionWords;
    for (const std::string &arg : args) {
        if (arg.starts_with(iniOption)) {
            // The optional tells an option not yet seen from one given with an empty folder.
            if (iniDir) return failure("--ini-dir is given twice");
            iniDir = arg.substr(iniOption.size());
            if (iniDir->empty()) return failure("--ini-dir needs a folder");
        } else if (arg.starts_with(editionOption)) {
            // The option may be repeated; the names are looked up only after all arguments are
            // read.
            editionWords.push_back(arg.substr(editionOption.size()));
        } else if (arg.starts_with("-")) {
            // Never a folder: a mistyped option must not become a settings folder "-x/".
            return failure("Unknown option " + arg);
        } else {
            words.push_back(arg);
        }
    }
    CommandLine line;
    if (iniDir || !editionWords.empty()) {
        if (!words.empty())
            return failure("The words \"" + words.front() +
                           "\" ... cannot be mixed with --ini-dir= or --edition=");
        line.folder = iniDir.value_or("");
        line.first = line.folder;
        for (const std::string &word : editionWords) {
            const Edition *edition = namedEdition(word);
            if (!edition) return failure("Unknown edition \"" + word + "\"");
            line.named.push_back(edition);
            // The words are kept as typed: "--edition=QRN --edition=KVD" gives "QRN KVD" and two
            // named editions.
            line.second += (line.second.empty() ? "" : " ") + word;
        }
        return {line, {}, Request::Start};
    }
    if (words.size() > 2) return failure("At most two words are read: the settings folder and the edition");
    // No edition is looked up for two words. named stays empty, which leaves the word tests to
    // applyCommandLine().
    if (words.size() == 2) {
        line.first = words[0];
        line.second = words[1];
        line.folder = words[0];
    } else if (words.size() == 1) {
        // "/qrn" names an edition and leaves the folder empty, while "data" becomes the folder;
        // first holds the word in both cases.
        line.first = words[0];
        // An edition word alone is no folder; anything else is the folder alone.
        if (const Edition *edition = firstWordEdition(words[0]))
            line.named.push_back(edition);
        else
            line.folder = words[0];
    }
    return {line, {}, Request::Start};
}

std::string applyCommandLine(core::GLOBAL &global, const CommandLine &line)
{
    global.cCommandLine = line.first;
    // The blank goes in only between two texts: "cfg" and "QRN" give "cfg QRN", an empty first
    // gives "QRN".
    if (!line.second.empty()) global.cCommandLine += (line.first.empty() ? "" : " ") + line.second;
    // Editions named outright (--edition=, or a single edition word) skip the word tests.
    std::string suffix;
    if (!line.named.empty()) {
        // The table is the outer loop, so the suffix does not depend on the typed order: KVD
        // followed by QRN sets both flags and returns the KVD suffix.
        for (const Edition &edition : kEditions)
            for (const Edition *named : line.named)
                if (named == &edition) {
                    global.*edition.flag = true;
                    suffix = std::string(edition.suffix);
                }
        return suffix;
    }
    // A single word that names no edition is just a folder and sets no flag.
    if (line.second.empty()) return suffix;
    const std::string firstKey = firstWordKey(line.first);
    for (const Edition &edition : kEditions) {
        // The second word is searched for the edition's word anywhere in it, in the case typed,
        // while the first must match whole. Each match sets its flag: "OSTRAK" with "KVD" sets
        // both and returns the KVD suffix.
        if (line.second.find(edition.word) != std::string::npos || firstKey == edition.firstWord) {
            global.*edition.flag = true;
            suffix = std::string(edition.suffix);
        }
    }
    return suffix;
}

} // namespace mainwin
