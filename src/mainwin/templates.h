// Database dictionaries ("templates") fetched from the maker's FTP server: the manager picks
// one of the archives found there, and its files are copied into the matching dictionary
// folder when they are missing or newer there. Everything that arrives is outside input: the
// listed names become folder names only when they are plain names, an archive is unpacked
// only into the work folder of the private temporary folder and only when every entry is a
// plain dictionary file name, and nothing is copied before the whole archive arrived and
// unpacked. Nothing downloaded is ever run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{
struct ZipEntry;
}

namespace mainwin
{

// The menu command. "templates" fetches a dictionary; any other word (a program update) is
// answered with a message: program updates come only from the installed package.
void CHECKNEWVERSION(const std::string &cWhat);

// Unpacks the archive `cFile` into `cFolder` and erases it. The archive is refused as a whole
// (with a message naming the first bad entry) unless every entry is a dictionary file name
// (dictionaryFileName); each file gets its stored time back. True when every entry was
// extracted; after a failure the files it had unpacked are erased again.
bool DECOMPRESSFILE(const std::string &cFolder, const std::string &cFile);
// Erases every file of the folder (subfolders stay).
void CLEARDIR(const std::string &cFolder);

// The template name a listed file name stands for, in capitals without its ".zip": none
// when the name is not a plain base name ending in ".zip" (any case) or its stem is no plain
// folder name (database::plainBaseName: empty, a separator, a colon, "..", a leading dot, a
// control character).
std::optional<std::string> templateName(std::string_view listed);
// True for a plain base name (database::plainBaseName) ending in ".dbf", ".fpt" or ".cdx"
// (any case): no folder part, no backslash, no colon, no leading dot, no control character.
bool dictionaryFileName(std::string_view entry);
// The first entry of an archive that refuses it ("" when none): a name dictionaryFileName
// refuses, a symbolic link, or a second entry of the same name in other case.
std::string refusedEntry(const std::vector<platform::ZipEntry> &entries);

// Copies every file of `from` into `to` when no file of that name (case ignored) is there or
// the one there is older; a file there is replaced atomically, keeping its spelling, and the
// copy keeps the source's time. Returns the number copied; throws xbase::Error (Io) naming
// the file that could not be copied.
int copyNewerFiles(const std::string &from, const std::string &to);

// The work folder inside the private temporary folder ("/"-terminated).
std::string templateWorkFolder();

} // namespace mainwin
