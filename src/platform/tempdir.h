// The private temporary folder ${TMPDIR:-/tmp}/plotdesk-<uid>/ that plotdesk and pdalink
// share: everything the program would put in the Windows temporary folder goes here, and
// clean-ups erase only here.
#pragma once

#include <string>

namespace platform
{

// The folder, "/"-terminated. Created with mode 0700 when missing; an existing one of ours
// with looser permissions is set back to 0700. Refused with xbase::Error(Io) when the name
// is taken by something that is not a folder, by a symbolic link, or by a folder owned by
// another user. TMPDIR is used when it names an absolute path, else /tmp.
std::string privateTempDir();
// The same private folder, plotdesk-<uid>/, made in the absolute folder `base` (which must
// exist) instead of TMPDIR, with the same checks.
std::string privateTempDir(const std::string &base);

} // namespace platform
