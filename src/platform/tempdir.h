// The private temporary folder plotdesk-<uid>/ that plotdesk and pdalink share: everything
// the program would put in the Windows temporary folder goes here, and clean-ups erase only
// here. It is made in ${TMPDIR:-/tmp}, or in the folder the user chose for it.
#pragma once

#include <string>
#include <string_view>

namespace platform
{

// The folder, "/"-terminated. Created with mode 0700 when missing; an existing one of ours
// with looser permissions is set back to 0700. Refused with xbase::Error(Io) naming the
// refused folder when the name is taken by something that is not a folder, by a symbolic
// link, or by a folder owned by another user. TMPDIR is used when it names an absolute
// path, else /tmp.
std::string privateTempDir();
// The same private folder, plotdesk-<uid>/, made in the absolute folder `base` (which must
// exist) instead of TMPDIR, with the same checks.
std::string privateTempDir(const std::string &base);

// Whether `folder` is a private temporary folder as privateTempDir makes it: named
// plotdesk-<uid>, a folder and not a link, owned by us, mode 0700.
bool isPrivateTempDir(const std::string &folder);

// The temporary folder of a run, found the same way by plotdesk and pdalink so that both
// use the same one.
struct ProgramTempDir {
    std::string folder;          // "/"-terminated; empty only when every place was refused
    bool inConfigured = false;   // made in the configured folder
    std::string refused;         // the private folder refused on the way ("" when none was)
    std::string reason;          // why it was refused
};

// In order: the private folder in TMPDIR when that is absolute; else in `configured` (the
// user's chosen parent folder, may be empty) when a file can be made there; else in /tmp.
// When the private folder in TMPDIR or /tmp is refused, a fresh private folder under the
// home folder's cache (${XDG_CACHE_HOME:-$HOME/.cache}) is used instead, and the refused
// one is named in the result. Never throws.
ProgramTempDir findProgramTempDir(std::string_view configured);

} // namespace platform
