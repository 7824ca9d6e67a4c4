// Opening a file the user named, or one that arrived from outside, only when it is a regular
// file: a FIFO would hold the open (and every read after it) until a writer comes, and a
// device or a folder is no document. The open itself does not wait.
#pragma once

#include <string>

namespace platform
{

// `path` opened with `flags` (O_RDONLY, O_RDWR; O_CLOEXEC is added) when it is a regular
// file, the descriptor in blocking mode. -1 otherwise, errno set: as open(2) sets it, or
// EINVAL for something that is not a regular file.
int openRegularFile(const std::string &path, int flags);

// True when `path` names a regular file (symbolic links followed).
bool isRegularFile(const std::string &path);

} // namespace platform
