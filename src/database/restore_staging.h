// The staging folder of a restore: the restored files are unpacked beside the target (on the
// same file system, so every later step is a rename), checked, and marked complete; only
// then are the target's files they replace moved aside, the staged ones moved in and the
// aside ones removed. A crash at any point leaves the old files or, after recovery, the new
// ones: recovery rolls a marked staging folder forward and removes an unmarked one.
//
// Layout of the staging folder "<parent>/.restoring-<target name>/":
//   .lock               held (flock) by the process working in the folder;
//   new~<file>          a staged file (its name in the target without the prefix);
//   .complete           the mark: the kind letter, a line break, the target's name;
//   old~<file>          a target file moved aside;
//   .moving             every file to replace is aside; the staged ones are moving in.
// The prefixes keep the folder's tables from being taken for a database or a species list
// by the scans that look for those files by name.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace database
{

inline constexpr const char *kStagingPrefix = ".restoring-";

// The staging folder of a target folder ("/"-terminated, as is the result).
std::string stagingFolderOf(const std::string &target);

class Staging
{
  public:
    // Recovers a staging folder left for `target`, then makes a new one and takes its lock.
    // Null when that is impossible (another process is restoring there, or no permission).
    static std::unique_ptr<Staging> create(const std::string &target, char kind);
    ~Staging(); // an unfinished staging folder is removed
    Staging(const Staging &) = delete;
    Staging &operator=(const Staging &) = delete;

    const std::string &folder() const { return folder_; }
    // Where the file `name` is staged.
    std::string stagedPath(const std::string &name) const;
    // Names of the staged files.
    std::vector<std::string> staged() const;
    // Syncs the staged files and writes the mark; false when it could not be written.
    bool markComplete();
    // Moves the files in (see above). False when the target's files could not be taken
    // (another process holds one of its tables: `busy` is set) or a move failed before the
    // point of no return; the target is then as it was.
    bool swapIn(bool &busy);

  private:
    Staging() = default;
    std::string folder_, target_;
    char kind_ = 'D';
    int lock_ = -1;
    bool done_ = false;
};

// Finishes or removes the staging folder `folder` (one of ours by its name). True when it is
// gone; false when another process holds it or a file would not move.
bool recoverStaging(const std::string &folder);
// The catalogue scan's recovery: `folder` when it is a staging folder, and the staging
// folders directly inside it.
void recoverStagingIn(const std::string &folder);
// Registers recoverStagingIn with the catalogue scan.
void installRestoreRecovery();

// Tests: called with the name of each step of staging and swapping ("staged", "complete",
// "aside <file>", "moving", "move <file>", "cleaned").
using RestoreStepHook = std::function<void(std::string_view step)>;
void setRestoreStepHook(RestoreStepHook hook);
void restoreStep(std::string_view step);

} // namespace database
