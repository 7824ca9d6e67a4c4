// Export targets under temporary names, committed by rename.
#include "export/driver/output_set.h"

#include <unistd.h>

#include <filesystem>

#include "core/prompt.h"
#include "platform/codepage.h"
#include "xbase/runtime.h"

namespace exporting
{

namespace
{

// Writes export files under temporary names and moves them into place together. Text passes
// through a TextOut, which collects bytes and hands them on in large pieces; other writers get a
// temporary name from reserve and fill that file themselves. commit first closes and checks all
// targets and only then starts renaming, so a write error leaves the old files untouched. What has
// not been committed is removed by abandon, at the latest in the destructor.
WriteHook &writeHook()
{
    static WriteHook hook;
    return hook;
}

// A threshold of 65536 bytes, not a limit: a long piece is appended whole before the flush.
constexpr size_t kFlushAt = 1 << 16;

} // namespace

void setTextWriteHook(WriteHook hook)
{
    writeHook() = std::move(hook);
}

void TextOut::line(std::string_view oem)
{
    ansiLine(platform::OemToAnsi(oem));
}

void TextOut::ansiLine(std::string_view ansi)
{
    raw(ansi);
    raw("\r\n");
}

void TextOut::raw(std::string_view bytes)
{
    buffer_.append(bytes);
    if (buffer_.size() >= kFlushAt) flush();
}

// A failure sticks: after one short write nothing more goes to the file and each later flush
// returns false. The buffer is emptied even then, so it does not grow during the rest of the run.
bool TextOut::flush()
{
    if (!failed_ && !buffer_.empty()) {
        const size_t n = writeHook() ? writeHook()(buffer_.data(), buffer_.size(), file_)
                                     : std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
        failed_ = n != buffer_.size();
    }
    buffer_.clear();
    return !failed_;
}

OutputSet::~OutputSet()
{
    abandon();
}

// For /out/table.dbf and process 4711 this gives /out/.table.part4711.dbf. Staying in the same
// folder keeps the later rename within one file system.
std::string OutputSet::tempName(const std::string &path) const
{
    const std::filesystem::path p(path);
    // The extension stays last: table and workbook writers go by it.
    return (p.parent_path() /
            ("." + p.stem().string() + ".part" + std::to_string(::getpid()) + p.extension().string()))
        .string();
}

TextOut *OutputSet::text(const std::string &path)
{
    Target t{path, tempName(path), nullptr, nullptr};
    t.file = std::fopen(t.temp.c_str(), "wb");
    if (!t.file) {
        core::prompt().alert("Unable to create " + xbase::Upper(path));
        return nullptr;
    }
    t.out = std::make_unique<TextOut>(t.file);
    targets_.push_back(std::move(t));
    // The TextOut lives on the heap, so the pointer survives growth of the vector; it ends when
    // the target is closed.
    return targets_.back().out.get();
}

std::string OutputSet::reserve(const std::string &path)
{
    targets_.push_back({path, tempName(path), nullptr, nullptr});
    return targets_.back().temp;
}

std::string OutputSet::temporaryOf(const std::string &path) const
{
    for (const Target &t : targets_)
        if (t.path == path) return t.temp;
    return {};
}

// Each step is called before "&& ok", so an earlier error never skips the fclose. A second call
// finds nothing open and returns true, which lets commit follow finish.
bool OutputSet::close(Target &t)
{
    bool ok = true;
    if (t.out) ok = t.out->flush();
    if (t.file) {
        ok = std::fflush(t.file) == 0 && ok;
        ok = ::fsync(::fileno(t.file)) == 0 && ok;
        ok = std::fclose(t.file) == 0 && ok;
        t.file = nullptr;
    }
    t.out.reset();
    return ok;
}

bool OutputSet::commit()
{
    // The existence test catches a reserved name whose writer produced no file.
    for (Target &t : targets_)
        if (!close(t) || !std::filesystem::exists(t.temp)) {
            core::prompt().alert("Unable to write " + t.path);
            abandon();
            return false;
        }
    for (size_t i = 0; i < targets_.size(); ++i) {
        std::error_code ec;
        std::filesystem::rename(targets_[i].temp, targets_[i].path, ec);
        if (ec) {
            core::prompt().alert("Unable to write " + targets_[i].path + " (" + ec.message() + ")");
            // Files already renamed are taken off the list and stay in place. If the third of four
            // fails, two are new and the other two temporary files are removed.
            targets_.erase(targets_.begin(), targets_.begin() + long(i));
            abandon();
            return false;
        }
    }
    targets_.clear();
    return true;
}

bool OutputSet::finish(const std::string &path)
{
    for (Target &t : targets_)
        if (t.path == path && !close(t)) {
            core::prompt().alert("Unable to write " + t.path);
            abandon();
            return false;
        }
    return true;
}

void OutputSet::drop(const std::string &path)
{
    for (auto it = targets_.begin(); it != targets_.end(); ++it)
        if (it->path == path) {
            close(*it);
            std::error_code ec;
            std::filesystem::remove(it->temp, ec);
            targets_.erase(it);
            return;
        }
}

void OutputSet::abandon()
{
    for (Target &t : targets_) {
        close(t);
        std::error_code ec;
        std::filesystem::remove(t.temp, ec);
    }
    targets_.clear();
}

} // namespace exporting
