// The folders a command makes on its way to a target (VALIDDIR makes every missing level).
// A command that is then refused or fails takes them away again, so a refusal leaves the
// disk as it found it; folders that were there before, or that hold anything, stay.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core
{

class MadeFolders
{
  public:
    // Notes the levels of `folder` that do not exist yet; made before the folder is created.
    explicit MadeFolders(std::string_view folder);
    // Removes the noted levels that exist and are empty, deepest first, unless kept.
    ~MadeFolders();
    MadeFolders(const MadeFolders &) = delete;
    MadeFolders &operator=(const MadeFolders &) = delete;

    // The command succeeded: its folders stay.
    void keep() { levels_.clear(); }

  private:
    std::vector<std::string> levels_; // shallowest first
};

} // namespace core
