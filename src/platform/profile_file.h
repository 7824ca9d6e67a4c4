// INI files with the semantics of the Windows profile functions, for pwdesk.ini and every
// other INI the system reads or writes (settings written on Windows read the same here).
//
// - Section and key names match without regard to (ASCII) case; the first occurrence wins:
//   a later section of the same name, or a later key of the same name in that section, is
//   kept in the file but never read.
// - Names and values are trimmed of blanks and tabs. Values are returned byte for byte
//   otherwise (no quote stripping, no code-page conversion).
// - Lines starting with ";" are comments; lines that are neither section, key nor comment
//   are kept as they stand. Lines before the first section belong to no section.
// - A write changes the value on the key's own line, keeping everything up to the "=" and
//   the blanks after it; a new key goes after the last key of its section (or right after
//   the section line), a new section at the end of the file.
// - Every line keeps its own ending (CR LF, LF); new lines take the ending of the file's
//   first line, CR LF for a new file.
// - Saving replaces the file atomically (platform/atomic_file.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

class ProfileFile
{
  public:
    // An empty profile that saves to `path`; call load() to read an existing file.
    ProfileFile() = default;
    explicit ProfileFile(std::string path);

    // Reads the file; a missing file gives an empty profile (it is created on save).
    // Throws xbase::Error(Io) when the file exists but cannot be read.
    void load();
    // Replaces the contents with `text` (as if read from the file).
    void parse(std::string_view text);
    // The file's bytes as save() writes them.
    std::string text() const;
    // Writes the file atomically; throws xbase::Error(Io).
    void save() const;

    const std::string &path() const { return path_; }
    bool modified() const { return modified_; }

    // The value, or `def` when the section or the key is absent.
    std::string getString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    bool contains(std::string_view section, std::string_view key) const;

    // Sets the value in memory. False (nothing changed) when a name or the value cannot be
    // stored so that it reads back the same: an empty or unterminable section name (with
    // "]"), an empty key, a key with "=" or starting with ";" or "[", or any CR or LF.
    bool writeString(std::string_view section, std::string_view key, std::string_view value);
    // Removes every line of the key within its section; false when it was absent.
    bool removeKey(std::string_view section, std::string_view key);
    // Removes every section of that name with all its lines; false when there was none.
    bool removeSection(std::string_view section);

    // Section names in file order, each once, spelled as first met.
    std::vector<std::string> sections() const;
    // Key names of the section in file order, each once, spelled as first met.
    std::vector<std::string> keys(std::string_view section) const;

  private:
    enum class Kind : uint8_t { Other, Section, Key };
    // A line of the file, or a run of consecutive lines that are neither section nor key (they
    // are only ever kept as they stand), as a span of text_. Small, so that a file of short
    // lines costs a few times its size, not hundreds.
    struct Line {
        size_t start = 0;                       // offset in text_
        size_t length = 0;                      // without the final ending (a run keeps its inner endings)
        uint32_t nameStart = 0, nameLength = 0; // section or key name, trimmed; from start
        uint32_t valuePos = 0;                  // Key: offset of the value (after "=" and its blanks)
        uint8_t eol = 0;                        // index into kEndings
        Kind kind = Kind::Other;
    };

    // A line of this text and ending, classified; its text is added to text_.
    Line makeLine(std::string_view text, std::string_view eol);
    // The line that text_ holds at [start, start + length), classified.
    Line spanLine(size_t start, size_t length, uint8_t eol);
    // Counts a line's text that is no longer used; compact() drops such text once it is most.
    void retire(const Line &l);
    void compact();
    // Adds a parsed line at the end, joining a run of lines kept as they stand.
    void append(Line l);
    std::string_view textOf(const Line &l) const { return std::string_view(text_).substr(l.start, l.length); }
    std::string_view nameOf(const Line &l) const
    {
        return std::string_view(text_).substr(l.start + l.nameStart, l.nameLength);
    }
    // Index of the first section line of that name, or npos.
    size_t findSection(std::string_view section) const;
    // End (exclusive) of the section that starts at line `start`.
    size_t sectionEnd(size_t start) const;
    size_t findKey(size_t sectionLine, std::string_view key) const;
    std::string newlineStyle() const;

    std::string path_;
    std::string text_;   // the text the lines are spans of
    size_t garbage_ = 0; // bytes of text_ no line refers to any more
    std::vector<Line> lines_;
    bool modified_ = false;
};

// One-call forms in the manner of GetPrivateProfileString / WritePrivateProfileString:
// each call reads the file; a write saves it atomically. writeProfileString returns false
// when the text is refused (see writeString) or the file cannot be read or written.
std::string getProfileString(const std::string &file, std::string_view section, std::string_view key,
                             std::string_view def = {});
bool writeProfileString(const std::string &file, std::string_view section, std::string_view key,
                        std::string_view value);

} // namespace platform
