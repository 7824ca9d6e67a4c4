// The files of one export run. Every target is written under a temporary name in its own
// folder and renamed into place only when the run commits, so a cancelled or failed run
// leaves the user's earlier files as they were and no temporary file behind.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace exporting
{

// A buffered text target: table text (OEM) goes out as ANSI, lines end with CR LF.
class TextOut
{
  public:
    explicit TextOut(std::FILE *file) : file_(file) {}
    // Writes table text converted to ANSI, then CR LF.
    void line(std::string_view oem);
    // Writes text as it is (ANSI already), then CR LF.
    void ansiLine(std::string_view ansi);
    // Writes bytes as they are.
    void raw(std::string_view bytes);
    bool failed() const { return failed_; }
    bool flush();

  private:
    std::FILE *file_;
    std::string buffer_;
    bool failed_ = false;
};

class OutputSet
{
  public:
    OutputSet() = default;
    ~OutputSet(); // abandons what was not committed
    OutputSet(const OutputSet &) = delete;
    OutputSet &operator=(const OutputSet &) = delete;

    // A text target at `path`; null after the alert "Unable to create " + path in capitals.
    TextOut *text(const std::string &path);
    // The temporary name a writer fills itself for a target at `path` (tables, workbooks).
    std::string reserve(const std::string &path);
    // Renames every target into place. False after a message naming the file when one could
    // not be completed; the targets not yet renamed keep their old content then.
    bool commit();
    // Erases the temporary files; the old targets stay as they were.
    void abandon();
    // Abandons one target and keeps the others.
    void drop(const std::string &path);
    // Completes one text target before the commit, so that its temporary file can be read
    // (an archive made of it). False after the message of a failed commit: the set is abandoned.
    bool finish(const std::string &path);
    // The temporary name of a target, "" when it is not part of the set.
    std::string temporaryOf(const std::string &path) const;

  private:
    struct Target {
        std::string path;
        std::string temp;
        std::FILE *file = nullptr;
        std::unique_ptr<TextOut> out;
    };
    std::vector<Target> targets_;
    std::string tempName(const std::string &path) const;
    bool close(Target &t);
};

// Tests replace the byte writer of text targets to inject a failing disk (empty: fwrite).
using WriteHook = std::function<size_t(const char *data, size_t size, std::FILE *file)>;
void setTextWriteHook(WriteHook hook);

} // namespace exporting
