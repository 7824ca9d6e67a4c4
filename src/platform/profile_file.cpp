// INI files with Windows profile semantics: parsing into lines, look-ups, in-place writes.
#include "platform/profile_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "xbase/error.h"

namespace platform
{

namespace
{

constexpr size_t npos = std::string::npos;

bool hasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool containsNoCase(const std::vector<std::string> &names, std::string_view name)
{
    for (const auto &n : names)
        if (equalsNoCase(n, name)) return true;
    return false;
}

} // namespace

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {}

ProfileFile::Line ProfileFile::classify(std::string text, std::string eol)
{
    Line line;
    line.text = std::move(text);
    line.eol = std::move(eol);
    std::string_view t = trimBlanks(line.text);
    if (t.empty() || t.front() == ';') return line;
    if (t.front() == '[') {
        auto close = t.find(']');
        if (close != std::string_view::npos) {
            line.kind = Kind::Section;
            line.name = std::string(trimBlanks(t.substr(1, close - 1)));
        }
        return line;
    }
    auto eq = line.text.find('=');
    if (eq == npos) return line;
    std::string_view key = trimBlanks(std::string_view(line.text).substr(0, eq));
    if (key.empty()) return line;
    line.kind = Kind::Key;
    line.name = std::string(key);
    size_t v = eq + 1;
    while (v < line.text.size() && isBlank(line.text[v]))
        ++v;
    line.valuePos = v;
    return line;
}

void ProfileFile::load()
{
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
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
            int err = errno;
            ::close(fd);
            throw xbase::Error(xbase::ErrorKind::Io, std::string("cannot read: ") + std::strerror(err),
                               path_);
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    parse(data);
}

void ProfileFile::parse(std::string_view text)
{
    lines_.clear();
    modified_ = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines_.push_back(classify(std::string(text.substr(pos)), ""));
            break;
        }
        size_t next = end + 1;
        if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
        lines_.push_back(
            classify(std::string(text.substr(pos, end - pos)), std::string(text.substr(end, next - end))));
        pos = next;
    }
}

std::string ProfileFile::text() const
{
    std::string out;
    for (const auto &l : lines_) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

void ProfileFile::save() const
{
    replaceFile(path_, text());
}

std::string ProfileFile::newlineStyle() const
{
    for (const auto &l : lines_)
        if (!l.eol.empty()) return l.eol;
    return "\r\n";
}

size_t ProfileFile::findSection(std::string_view section) const
{
    std::string_view want = trimBlanks(section);
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Kind::Section && equalsNoCase(lines_[i].name, want)) return i;
    return npos;
}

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
        if (lines_[i].kind == Kind::Key && equalsNoCase(lines_[i].name, want)) return i;
    return npos;
}

std::string ProfileFile::getString(std::string_view section, std::string_view key, std::string_view def) const
{
    size_t s = findSection(section);
    size_t k = s == npos ? npos : findKey(s, key);
    if (k == npos) return std::string(def);
    const Line &l = lines_[k];
    return std::string(trimBlanks(std::string_view(l.text).substr(l.valuePos)));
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
    if (sec.empty() || sec.find(']') != std::string_view::npos || hasLineBreak(sec)) return false;
    if (k.empty() || k.find('=') != std::string_view::npos || k.front() == ';' || k.front() == '[' ||
        hasLineBreak(k))
        return false;
    if (hasLineBreak(value)) return false;

    const std::string eol = newlineStyle();
    size_t s = findSection(sec);
    if (s == npos) {
        if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = eol;
        if (!lines_.empty() && !trimBlanks(lines_.back().text).empty()) lines_.push_back(classify("", eol));
        lines_.push_back(classify(std::string("[").append(sec).append("]"), eol));
        lines_.push_back(classify(std::string(k) + "=" + std::string(value), eol));
        modified_ = true;
        return true;
    }
    size_t at = findKey(s, k);
    if (at != npos) {
        Line &l = lines_[at];
        lines_[at] = classify(l.text.substr(0, l.valuePos) + std::string(value), l.eol);
        modified_ = true;
        return true;
    }
    size_t after = s;
    for (size_t i = s + 1, end = sectionEnd(s); i < end; ++i)
        if (lines_[i].kind == Kind::Key) after = i;
    if (lines_[after].eol.empty()) lines_[after].eol = eol;
    lines_.insert(lines_.begin() + static_cast<long>(after + 1),
                  classify(std::string(k) + "=" + std::string(value), eol));
    modified_ = true;
    return true;
}

bool ProfileFile::removeKey(std::string_view section, std::string_view key)
{
    size_t s = findSection(section);
    if (s == npos) return false;
    std::string_view want = trimBlanks(key);
    bool removed = false;
    for (size_t i = sectionEnd(s); i-- > s + 1;) {
        if (lines_[i].kind == Kind::Key && equalsNoCase(lines_[i].name, want)) {
            lines_.erase(lines_.begin() + static_cast<long>(i));
            removed = true;
        }
    }
    modified_ = modified_ || removed;
    return removed;
}

bool ProfileFile::removeSection(std::string_view section)
{
    bool removed = false;
    for (size_t s = findSection(section); s != npos; s = findSection(section)) {
        lines_.erase(lines_.begin() + static_cast<long>(s),
                     lines_.begin() + static_cast<long>(sectionEnd(s)));
        removed = true;
    }
    modified_ = modified_ || removed;
    return removed;
}

std::vector<std::string> ProfileFile::sections() const
{
    std::vector<std::string> out;
    for (const auto &l : lines_)
        if (l.kind == Kind::Section && !containsNoCase(out, l.name)) out.push_back(l.name);
    return out;
}

std::vector<std::string> ProfileFile::keys(std::string_view section) const
{
    std::vector<std::string> out;
    size_t s = findSection(section);
    if (s == npos) return out;
    for (size_t i = s + 1, end = sectionEnd(s); i < end; ++i)
        if (lines_[i].kind == Kind::Key && !containsNoCase(out, lines_[i].name))
            out.push_back(lines_[i].name);
    return out;
}

std::string getProfileString(const std::string &file, std::string_view section, std::string_view key,
                             std::string_view def)
{
    ProfileFile p(file);
    try {
        p.load();
    } catch (const xbase::Error &) {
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
        if (!p.writeString(section, key, value)) return false;
        p.save();
    } catch (const xbase::Error &) {
        return false;
    }
    return true;
}

} // namespace platform
