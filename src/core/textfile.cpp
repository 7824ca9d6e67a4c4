// The line reader behind _FOPEN and the handle table it shares with _FCREATE.
#include "core/textfile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <unordered_map>

#include "core/files.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/regular_file.h"

namespace core
{

namespace
{

// A text file seen as lines, through a window of its bytes. The current line is given by
// the offset of its first byte; the offset equal to the size means past the last line.
class LineReader
{
  public:
    LineReader(int fd, std::string file, uint64_t size, size_t lineLength)
        : fd_(fd), file_(std::move(file)), size_(size), lineLength_(lineLength)
    {
    }

    bool eof() const { return pos_ >= size_; }
    const std::string &file() const { return file_; }
    bool atFirst() const { return pos_ == 0; }
    uint64_t size() const { return size_; }
    uint64_t pos() const { return pos_; }
    void moveTo(uint64_t pos) { pos_ = std::min(pos, size_); }

    // Content end and start of the next line for the line starting at `start`.
    struct Span {
        uint64_t end;
        uint64_t next;
    };
    Span span(uint64_t start)
    {
        uint64_t at = start;
        while (at < size_) {
            if (!load(at)) break;
            const char *b = window_.data() + (at - windowStart_);
            const char *e = window_.data() + window_.size();
            const char *hit = std::find_if(b, e, [](char c) { return c == '\r' || c == '\n'; });
            at += static_cast<uint64_t>(hit - b);
            if (hit == e) continue;
            if (*hit == '\r' && byteAt(at + 1) == '\n') return {at, at + 2};
            return {at, at + 1};
        }
        return {size_, size_};
    }

    std::string line(uint64_t start, uint64_t end)
    {
        std::string out;
        out.reserve(std::min<uint64_t>(end - start, std::max<size_t>(lineLength_, 64)));
        for (uint64_t at = start; at < end;) {
            if (!load(at)) break;
            uint64_t take = std::min<uint64_t>(end, windowStart_ + window_.size()) - at;
            out.append(window_, static_cast<size_t>(at - windowStart_), static_cast<size_t>(take));
            at += take;
        }
        return out;
    }

    // Start of the line before the one starting at `start` (which is above 0).
    uint64_t previous(uint64_t start)
    {
        uint64_t contentEnd = start - 1; // the last byte of the ending before `start`
        if (byteAt(contentEnd) == '\n' && contentEnd > 0 && byteAt(contentEnd - 1) == '\r') --contentEnd;
        for (uint64_t at = contentEnd; at > 0; --at) {
            int c = byteAt(at - 1, true);
            if (c == '\r' || c == '\n') return at;
        }
        return 0;
    }

    // The 1-based number of the line that starts at `start`.
    long long lineNumber(uint64_t start)
    {
        long long n = 1;
        for (uint64_t at = 0; at < start; at = span(at).next)
            ++n;
        return n;
    }

    long long count()
    {
        if (counted_ >= 0) return counted_;
        long long n = 0;
        bool pendingCr = false;
        for (uint64_t at = 0; at < size_;) {
            if (!load(at)) break;
            for (char c : std::string_view(window_).substr(static_cast<size_t>(at - windowStart_))) {
                if (c == '\n') {
                    if (!pendingCr) ++n;
                    pendingCr = false;
                } else if (c == '\r') {
                    ++n;
                    pendingCr = true;
                } else {
                    pendingCr = false;
                }
            }
            at = windowStart_ + window_.size();
        }
        int last = size_ > 0 ? byteAt(size_ - 1) : '\n';
        if (last != '\r' && last != '\n') ++n; // a last line without an ending
        counted_ = n;
        return n;
    }

  private:
    static constexpr size_t kWindow = 1 << 16;

    // Makes the window hold the byte at `at`; false when the file ends before it (the file
    // shrank since it was opened: its size is corrected).
    // Reading backwards, the window ends at `at` instead of starting there.
    bool load(uint64_t at, bool backward = false)
    {
        if (at >= windowStart_ && at < windowStart_ + window_.size()) return true;
        const uint64_t start = !backward ? at : at + 1 > kWindow ? at + 1 - kWindow : 0;
        window_.resize(kWindow);
        ssize_t n;
        do
            n = ::pread(fd_, window_.data(), kWindow, static_cast<off_t>(start));
        while (n < 0 && errno == EINTR);
        window_.resize(n > 0 ? static_cast<size_t>(n) : 0);
        windowStart_ = start;
        if (n <= 0 || start + static_cast<uint64_t>(n) <= at) {
            size_ = start + window_.size();
            pos_ = std::min(pos_, size_);
            return false;
        }
        return true;
    }
    int byteAt(uint64_t at, bool backward = false)
    {
        if (at >= size_ || !load(at, backward)) return -1;
        return static_cast<unsigned char>(window_[static_cast<size_t>(at - windowStart_)]);
    }

    int fd_;
    std::string file_;
    uint64_t size_;
    size_t lineLength_;
    uint64_t pos_ = 0;
    std::string window_;
    uint64_t windowStart_ = 0;
    long long counted_ = -1;
};

struct Entry {
    int fd;
    std::unique_ptr<LineReader> reader; // null for a plain file of _FCREATE
};

std::mutex tableMutex;
std::unordered_map<int, Entry> table;
int lineLength = 0; // unset until FLINELEN
thread_local int lastError = 0;

// A line longer than this is refused rather than read: a file without line endings would
// otherwise come back whole, as one line, whatever its size.
constexpr uint64_t kMaxLine = uint64_t(16) << 20;

// The line at the current position, or nullopt after refusing it: an overlong line (or no
// memory for it) is reported, naming the file and the line, and the reader then stands past
// the end, so the caller's loop stops; FERROR is 8 (not enough memory).
std::optional<std::string> readLine(LineReader &r, uint64_t start, uint64_t end)
{
    bool tooLong = end - start > kMaxLine;
    if (!tooLong) try {
            return r.line(start, end);
        } catch (const std::bad_alloc &) {
            tooLong = true;
        }
    const long long number = r.lineNumber(start);
    r.moveTo(r.size());
    setFerror(8);
    prompt().stop("Line " + std::to_string(number) + " of '" + r.file() + "' is longer than " +
                  std::to_string(kMaxLine) + " characters: the file is not read any further.");
    return std::nullopt;
}

LineReader *reader(int handle)
{
    std::lock_guard lock(tableMutex);
    auto it = table.find(handle);
    return it == table.end() ? nullptr : it->second.reader.get();
}

bool findText(const std::string &line, std::string_view text, bool caseSensitive)
{
    if (caseSensitive) return line.find(text) != std::string::npos;
    // Compared in place: a copy of a long line could fail for memory.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return std::search(line.begin(), line.end(), text.begin(), text.end(),
                       [&](char a, char b) { return upper(a) == upper(b); }) != line.end();
}

} // namespace

int FERROR()
{
    return lastError;
}
void setFerror(int dosCode)
{
    lastError = dosCode;
}

int _FOPEN(const std::string &file, int mode)
{
    // A FIFO or a device cannot hold the open; only a regular file is read.
    int fd = platform::openRegularFile(file, (mode & 3) == 0 ? O_RDONLY : O_RDWR);
    if (fd < 0) {
        setFerror(errno == EINVAL ? 5 : dosErrorCode(errno, file));
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        ::close(fd);
        setFerror(5);
        return -1;
    }
    try {
        // The first reader's default buffer stands until FLINELEN sets another.
        std::lock_guard lock(tableMutex);
        if (lineLength == 0) lineLength = 1024;
        table[fd] = Entry{fd, std::make_unique<LineReader>(fd, file, static_cast<uint64_t>(st.st_size), lineLength)};
    } catch (const std::exception &) {
        ::close(fd);
        setFerror(8);
        return -1;
    }
    setFerror(0);
    return fd;
}

int _FCREATE(const std::string &file)
{
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        setFerror(dosErrorCode(errno, file));
        return -1;
    }
    std::lock_guard lock(tableMutex);
    table[fd] = Entry{fd, nullptr};
    setFerror(0);
    return fd;
}

bool _FCLOSE(int handle)
{
    std::unique_lock lock(tableMutex);
    auto it = table.find(handle);
    if (it == table.end()) {
        lock.unlock();
        setFerror(6);
        return false;
    }
    int rc = ::close(it->second.fd);
    int err = errno;
    table.erase(it);
    lock.unlock();
    setFerror(rc == 0 ? 0 : dosErrorCode(err));
    return rc == 0;
}

long long FWRITE(int handle, std::string_view bytes)
{
    int fd = -1;
    {
        std::lock_guard lock(tableMutex);
        auto it = table.find(handle);
        if (it != table.end()) fd = it->second.fd;
    }
    if (fd < 0) {
        setFerror(6);
        return 0;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            setFerror(dosErrorCode(w < 0 ? errno : ENOSPC));
            return static_cast<long long>(done);
        }
        done += static_cast<size_t>(w);
    }
    setFerror(0);
    return static_cast<long long>(done);
}

std::string FREADLINE(int handle)
{
    LineReader *r = reader(handle);
    if (!r || r->eof()) return {};
    auto s = r->span(r->pos());
    auto text = readLine(*r, r->pos(), s.end);
    if (!text) return {};
    r->moveTo(s.next);
    setFerror(0);
    return std::move(*text);
}

bool FEOF(int handle)
{
    LineReader *r = reader(handle);
    return !r || r->eof();
}

void FGOTOP(int handle)
{
    if (LineReader *r = reader(handle)) r->moveTo(0);
}

bool FADVANCE(int handle)
{
    LineReader *r = reader(handle);
    if (!r || r->eof()) return false;
    r->moveTo(r->span(r->pos()).next);
    return !r->eof();
}

bool FREWIND(int handle)
{
    LineReader *r = reader(handle);
    if (!r || r->atFirst()) return false;
    r->moveTo(r->previous(r->pos()));
    return true;
}

bool FSEEKLINE(int handle, long long line)
{
    LineReader *r = reader(handle);
    if (!r) return false;
    r->moveTo(0);
    for (long long i = 1; i < line && !r->eof(); ++i)
        r->moveTo(r->span(r->pos()).next);
    return line >= 1 && !r->eof();
}

long long FLOCATE(int handle, std::string_view text, bool caseSensitive)
{
    LineReader *r = reader(handle);
    if (!r) return -1;
    for (uint64_t at = r->pos(); at < r->size();) {
        auto s = r->span(at);
        const auto line = readLine(*r, at, s.end);
        if (!line) return -1;
        if (findText(*line, text, caseSensitive)) {
            r->moveTo(at);
            return static_cast<long long>(at);
        }
        if (s.next <= at) break; // the file shrank under us
        at = s.next;
    }
    return -1;
}

bool FBOL(int handle)
{
    LineReader *r = reader(handle);
    return r && r->atFirst();
}

long long FLINECOUNT(int handle)
{
    LineReader *r = reader(handle);
    return r ? r->count() : 0;
}

void FLINELEN(int length)
{
    std::lock_guard lock(tableMutex);
    lineLength = std::max(length, 1);
}

} // namespace core
