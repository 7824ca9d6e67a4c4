// INI files with Windows profile semantics: parsing into lines, look-ups, in-place writes.
#include "platform/profile_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <unordered_set>

#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "xbase/error.h"

namespace platform
{

namespace
{

constexpr size_t npos = std::string::npos;
// The order matters: Line::eol is an index into this table, and index 0 must stay the empty ending
// because other methods test eol against zero to find a line that has none.
constexpr std::string_view kEndings[] = {"", "\n", "\r", "\r\n"};

uint8_t endingIndex(std::string_view eol)
{
    for (uint8_t i = 0; i < 4; ++i)
        if (kEndings[i] == eol) return i;
    return 0;
}

bool hasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// The last line of a run of lines (the text after its last inner ending).
std::string_view lastLineOf(std::string_view text)
{
    size_t at = text.find_last_of("\r\n");
    return at == std::string_view::npos ? text : text.substr(at + 1);
}

} // namespace

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {}

// The text goes to the end of text_, which may move the buffer, so views obtained earlier from
// textOf or nameOf must not be used after this call.
ProfileFile::Line ProfileFile::makeLine(std::string_view text, std::string_view eol)
{
    const size_t start = text_.size();
    text_.append(text);
    return spanLine(start, text.size(), endingIndex(eol));
}

// Classifies without copying: the name and value are stored as offsets from the line's own start,
// so compact() can move a line by changing only start. What fits neither form leaves early with
// the default kind Other.
ProfileFile::Line ProfileFile::spanLine(size_t start, size_t length, uint8_t eol)
{
    Line line;
    line.start = start;
    line.length = length;
    line.eol = eol;
    const std::string_view all = textOf(line);
    // Offsets within a line are 32-bit: a longer line is kept as it stands.
    if (all.size() >= 0xFFFFFFFFu) return line;
    const std::string_view t = trimBlanks(all);
    if (t.empty() || t.front() == ';') return line;
    auto offset = [&](std::string_view part) { return static_cast<uint32_t>(part.data() - all.data()); };
    if (t.front() == '[') {
        const size_t close = t.find(']');
        if (close != std::string_view::npos) {
            // Text after the "]" is ignored. For "[ Main ]" the bracket is at 7, the name trims to
            // "Main", and nameStart is 2 with nameLength 4.
            const std::string_view name = trimBlanks(t.substr(1, close - 1));
            line.kind = Kind::Section;
            line.nameStart = offset(name);
            line.nameLength = static_cast<uint32_t>(name.size());
        }
        // A line that opens with "[" but has no "]" stops here as Other, so "[a=b" is not taken
        // for a key.
        return line;
    }
    // The search runs over the untrimmed line so that positions count from its start. In "Name =
    // x" the "=" is at 5 and valuePos becomes 7; with nothing after the "=", valuePos is the
    // line's length and the value is empty.
    const size_t eq = all.find('=');
    if (eq == npos) return line;
    const std::string_view key = trimBlanks(all.substr(0, eq));
    if (key.empty()) return line;
    line.kind = Kind::Key;
    line.nameStart = offset(key);
    line.nameLength = static_cast<uint32_t>(key.size());
    size_t v = eq + 1;
    while (v < all.size() && isBlank(all[v]))
        ++v;
    line.valuePos = static_cast<uint32_t>(v);
    return line;
}

// Only the line's text is counted, not its ending, so garbage_ can be lower than the bytes really
// unused in text_.
void ProfileFile::retire(const Line &l)
{
    garbage_ += l.length;
}

void ProfileFile::append(Line l)
{
    // Lines that are kept as they stand join the run before them: a file of millions of
    // blank lines is one entry.
    if (l.kind == Kind::Other && !lines_.empty()) {
        Line &prev = lines_.back();
        // The two spans must touch, with just the ending of the first between them, because the
        // joined span takes in those bytes. For "ab\n\n" the spans (0, 2) and (3, 0) join to
        // length 3: the first "\n" becomes part of the text and the second stays in eol.
        if (prev.kind == Kind::Other && prev.eol != 0 &&
            prev.start + prev.length + kEndings[prev.eol].size() == l.start) {
            prev.length = l.start + l.length - prev.start;
            prev.eol = l.eol;
            return;
        }
    }
    lines_.push_back(l);
}

void ProfileFile::load()
{
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // parse() is called even for a missing file so that contents from an earlier load do not
        // remain.
        if (errno == ENOENT) {
            parse({});
            return;
        }
        throw xbase::Error(xbase::ErrorKind::Io, std::string("cannot read: ") + std::strerror(errno), path_);
    }
    std::string data;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved first because close may change it before the message is built.
            int err = errno;
            ::close(fd);
            throw xbase::Error(xbase::ErrorKind::Io, std::string("cannot read: ") + std::strerror(err),
                               path_);
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    // Parsing waits until the whole file is read, so a failed read leaves the previous contents as
    // they were.
    parse(data);
}

void ProfileFile::parse(std::string_view text)
{
    lines_.clear();
    text_.assign(text); // the lines are spans of it, endings between them included
    garbage_ = 0;
    modified_ = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            append(spanLine(pos, text.size() - pos, 0));
            break;
        }
        size_t next = end + 1;
        // CR LF is taken as one ending; a CR alone also ends a line. Text that closes with an
        // ending gives no extra empty line, as the loop then stops at the end of the text.
        if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        append(spanLine(pos, end - pos, endingIndex(text.substr(end, next - end))));
        pos = next;
    }
}

std::string ProfileFile::text() const
{
    std::string out;
    // Two bytes per line make room for endings that text_ may lack: makeLine() does not store them
    // there, and compact() drops those between lines.
    out.reserve(text_.size() - garbage_ + lines_.size() * 2);
    for (const auto &l : lines_) {
        out += textOf(l);
        out += kEndings[l.eol];
    }
    return out;
}

// Saving leaves modified() as it is; parse() is what resets it.
void ProfileFile::save() const
{
    replaceFile(path_, text());
}

void ProfileFile::compact()
{
    // Both limits must be reached, which keeps the cost of copying small against the edits that
    // caused it. With 200000 bytes in text_, 80000 of garbage stay and 100000 are packed away.
    // Callers must take retired lines out of lines_ first, or their text would be copied too.
    if (garbage_ < 65536 || garbage_ < text_.size() / 2) return;
    std::string packed;
    packed.reserve(text_.size() - garbage_);
    for (auto &l : lines_) {
        const size_t start = packed.size();
        packed += textOf(l);
        l.start = start;
    }
    text_ = std::move(packed);
    garbage_ = 0;
}

std::string ProfileFile::newlineStyle() const
{
    for (const auto &l : lines_) {
        const std::string_view t = textOf(l);
        // The first entry may be a run of several lines, whose first ending lies inside its text
        // while eol holds only the last one. Looking at eol alone could report the wrong style for
        // a file with mixed endings.
        const size_t at = t.find_first_of("\r\n");
        if (at != std::string_view::npos)
            return t[at] == '\r' && at + 1 < t.size() && t[at + 1] == '\n' ? "\r\n" : std::string(1, t[at]);
        if (l.eol) return std::string(kEndings[l.eol]);
    }
    return "\r\n";
}

size_t ProfileFile::findSection(std::string_view section) const
{
    std::string_view want = trimBlanks(section);
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && equalsNoCase(nameOf(lines_[i]), want)) return i;
    return npos;
}

// A section header of any name ends the section, even one that repeats the same name; without a
// further header it runs to the last line.
size_t ProfileFile::sectionEnd(size_t start) const
{
    size_t i = start + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Section)
        ++i;
    return i;
}

size_t ProfileFile::findKey(size_t sectionLine, std::string_view key) const
{
    std::string_view want = trimBlanks(key);
    size_t end = sectionEnd(sectionLine);
    for (size_t i = sectionLine + 1; i < end; ++i)
        if (lines_[i].kind == Kind::Key && equalsNoCase(nameOf(lines_[i]), want)) return i;
    return npos;
}

std::string ProfileFile::getString(std::string_view section, std::string_view key, std::string_view def) const
{
    size_t s = findSection(section);
    size_t k = s == npos ? npos : findKey(s, key);
    if (k == npos) return std::string(def);
    const Line &l = lines_[k];
    // A key that is present with nothing after its "=" gives "", not the default. Leading blanks
    // are already behind valuePos, so trimming here takes off the trailing ones.
    return std::string(trimBlanks(textOf(l).substr(l.valuePos)));
}

bool ProfileFile::contains(std::string_view section, std::string_view key) const
{
    size_t s = findSection(section);
    return s != npos && findKey(s, key) != npos;
}

bool ProfileFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    std::string_view sec = trimBlanks(section);
    std::string_view k = trimBlanks(key);
    // The checks come before the first change, so a refusal leaves the profile untouched. Names
    // that would read back differently are turned away: a key "a=b" written with value 1 would be
    // read as key "a" with value "b=1".
    if (sec.empty() || sec.find(']') != std::string_view::npos || hasLineBreak(sec)) return false;
    if (k.empty() || k.find('=') != std::string_view::npos || k.front() == ';' || k.front() == '[' ||
        hasLineBreak(k))
        return false;
    if (hasLineBreak(value)) return false;

    const std::string eol = newlineStyle();
    const std::string entry = std::string(k).append("=").append(value);
    size_t s = findSection(sec);
    if (s == npos) {
        // Without an ending on the old last line the new header would run on from it, as in
        // "a=1[S]".
        if (!lines_.empty() && lines_.back().eol == 0) lines_.back().eol = endingIndex(eol);
        // A blank line is put before the new section unless the file already closes with one.
        // Writing k=v to section S of a file holding just "a=1" gives "a=1", an empty line, "[S]"
        // and "k=v", each ended with CR LF.
        if (!lines_.empty() && !trimBlanks(lastLineOf(textOf(lines_.back()))).empty())
            lines_.push_back(makeLine("", eol));
        lines_.push_back(makeLine(std::string("[").append(sec).append("]"), eol));
        lines_.push_back(makeLine(entry, eol));
        modified_ = true;
        return true;
    }
    size_t at = findKey(s, k);
    if (at != npos) {
        const Line old = lines_[at];
        // The kept part is copied into a string of its own before makeLine() adds to text_. "Name
        // = x" set to y becomes "Name = y", on the same line and with the old ending.
        const std::string text = std::string(textOf(old).substr(0, old.valuePos)) + std::string(value);
        retire(old);
        lines_[at] = makeLine(text, kEndings[old.eol]);
        modified_ = true;
        // Runs only once lines_[at] refers to the new text, so the retired text has no owner left
        // when the packing is done.
        compact();
        return true;
    }
    // Starting from the header and moving to the last key keeps blank lines and comments at the
    // section's end below the new key. A section without keys gets it right under its header.
    size_t after = s;
    for (size_t i = s + 1, end = sectionEnd(s); i < end; ++i)
        if (lines_[i].kind == Kind::Key) after = i;
    if (lines_[after].eol == 0) lines_[after].eol = endingIndex(eol);
    lines_.insert(lines_.begin() + static_cast<long>(after + 1), makeLine(entry, eol));
    modified_ = true;
    return true;
}

// Works on the first section of that name, the one getString() reads. All duplicates of the key go
// together, since a second one left behind would become the value read next.
bool ProfileFile::removeKey(std::string_view section, std::string_view key)
{
    size_t s = findSection(section);
    if (s == npos) return false;
    std::string_view want = trimBlanks(key);
    const auto first = lines_.begin() + static_cast<long>(s + 1);
    const auto last = lines_.begin() + static_cast<long>(sectionEnd(s));
    const auto kept = std::remove_if(first, last, [&](const Line &l) {
        if (l.kind != Kind::Key || !equalsNoCase(nameOf(l), want)) return false;
        retire(l);
        return true;
    });
    const bool removed = kept != last;
    lines_.erase(kept, last);
    modified_ = modified_ || removed;
    compact();
    return removed;
}

bool ProfileFile::removeSection(std::string_view section)
{
    std::string_view want = trimBlanks(section);
    bool inside = false;
    const auto kept = std::remove_if(lines_.begin(), lines_.end(), [&](const Line &l) {
        // The flag changes only at a header and holds for the lines up to the next one, so
        // comments and blank lines go with their section. It starts false, which keeps the lines
        // before the first header.
        if (l.kind == Kind::Section) inside = equalsNoCase(nameOf(l), want);
        if (inside) retire(l);
        return inside;
    });
    const bool removed = kept != lines_.end();
    lines_.erase(kept, lines_.end());
    modified_ = modified_ || removed;
    compact();
    return removed;
}

std::vector<std::string> ProfileFile::sections() const
{
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    // The lowercase form serves only to spot repeats; the name goes out in the spelling of its
    // first header.
    for (const auto &l : lines_)
        if (l.kind == Kind::Section && seen.insert(asciiLower(nameOf(l))).second) out.emplace_back(nameOf(l));
    return out;
}

std::vector<std::string> ProfileFile::keys(std::string_view section) const
{
    std::vector<std::string> out;
    size_t s = findSection(section);
    if (s == npos) return out;
    std::unordered_set<std::string> seen;
    // Stops at the end of the first section of that name, so keys of a later section with the same
    // name are not listed, just as getString() does not find them.
    for (size_t i = s + 1, end = sectionEnd(s); i < end; ++i)
        if (lines_[i].kind == Kind::Key && seen.insert(asciiLower(nameOf(lines_[i]))).second)
            out.emplace_back(nameOf(lines_[i]));
    return out;
}

std::string getProfileString(const std::string &file, std::string_view section, std::string_view key,
                             std::string_view def)
{
    ProfileFile p(file);
    try {
        p.load();
    } catch (const xbase::Error &) {
        // An unreadable file is answered like an absent key, so the caller cannot tell the two
        // apart.
        return std::string(def);
    }
    return p.getString(section, key, def);
}

bool writeProfileString(const std::string &file, std::string_view section, std::string_view key,
                        std::string_view value)
{
    ProfileFile p(file);
    try {
        p.load();
        // A refused text returns before save(), and a failed load() skips it as well, so in both
        // cases the file on disk is not replaced.
        if (!p.writeString(section, key, value)) return false;
        p.save();
    } catch (const xbase::Error &) {
        return false;
    }
    return true;
}

} // namespace platform
