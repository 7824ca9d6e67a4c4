// Restoring a backup archive (backup.h) or an old single-file backup. The archive is outside
// input: it is opened read-only and checked whole (its comment, every entry's name, kind and
// type, the free space) before anything is written; any fault refuses all of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{
class ZipReader;
}

namespace database
{

inline constexpr const char *kNotBackupFile = "This is not a Plotwise backup file";
inline constexpr const char *kNotProperBackup = "Not a proper Plotwise backup";

// One entry of a checked archive and the file it becomes in the target.
struct RestoreEntry {
    int index = 0;
    std::string file; // for a database or a species list the name the set spells it with
    uint64_t size = 0;
};

// What a checked archive holds: the kind letter ('D', 'S' or 'P'), the name of its comment
// and its entries.
struct BackupContents {
    char kind = 'D';
    std::string name;
    std::vector<RestoreEntry> entries;
    uint64_t total = 0; // unpacked bytes
};

// A plain file name: not empty, no "/", "\", ":" or control character, not starting with a
// point (so neither "." nor ".." nor a hidden file), and no "..".
bool plainBaseName(std::string_view name);

// Checks an archive: a comment "D:", "S:" or "P:" followed by a name (for "S:" and "P:" one
// that passes VALIDDBFNAME, or "Default dictionary"); plain base names only, no symbolic
// link, no two names equal apart from case, and each a file its kind allows ("D:" the
// relevé set with memo files and pwdesk.set, holding the three relevé tables; "S:"
// species.dbf/.fpt and ecodbase.dbf/.fpt/.set; "P:" .dbf and .fpt files). Nothing when the
// archive is refused; no message.
std::optional<BackupContents> examineBackup(const platform::ZipReader &zip);

// The file filter of the restore picker: ZIP backups, and old ".001" backups while the
// decompressor setting names an executable file.
std::string restoreFilter();

// RESTORE: the picker, then the restore of the chosen file.
void RESTORE();
// _RESTORE: restores one archive (`old` false) or old backup. A refused archive is told
// with `refusal`. True when something was restored.
bool _RESTORE(const std::string &file, bool old, const std::string &refusal = kNotBackupFile);

} // namespace database
