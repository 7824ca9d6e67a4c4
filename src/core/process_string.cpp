// The escaping of the XML exchange files: per-byte tables built once per OEM code page.
#include "core/process_string.h"

#include <QString>
#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/codepage.h"

namespace core
{

namespace
{

struct Tables {
    int oemPage = 0;
    // The written form of each byte: from an OEM text, and from an ANSI text.
    std::array<std::string, 256> fromOem, fromAnsi;
    // Character -> stored byte, for the references: OEM text and ANSI text.
    std::unordered_map<char32_t, char> toOem, toAnsi;
};

char32_t codeOf(const QString &s)
{
    if (s.isEmpty()) return 0;
    if (s.size() == 2 && s[0].isHighSurrogate()) return QChar::surrogateToUcs4(s[0], s[1]);
    return s[0].unicode();
}

// The character an ANSI byte stands for; the code-page layer gives a byte the page leaves
// undefined a C1 control or a private-use character.
char32_t ansiCharOf(unsigned char b)
{
    return codeOf(platform::ansiToUtf8(std::string_view(reinterpret_cast<const char *>(&b), 1)));
}

bool definedAnsi(unsigned char b, char32_t c)
{
    if (b < 0x80) return true;
    return !(c >= 0x80 && c <= 0x9F) && !(c >= 0xF700 && c <= 0xF7FF);
}

std::string reference(char32_t c)
{
    return "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
}

std::string escapedAnsi(unsigned char b)
{
    switch (b) {
    case '&':
        return "&amp;";
    case '>':
        return "&gt;";
    case '<':
        return "&lt;";
    case '"':
        return "&apos;";
    case '\'':
        return "&quot;";
    }
    char32_t c = ansiCharOf(b);
    if (!definedAnsi(b, c)) return reference(c);
    return std::string(1, static_cast<char>(b));
}

std::unique_ptr<Tables> build(int oemPage)
{
    auto t = std::make_unique<Tables>();
    t->oemPage = oemPage;
    for (int i = 0; i < 256; ++i) {
        const auto b = static_cast<unsigned char>(i);
        const std::string_view one(reinterpret_cast<const char *>(&b), 1);
        t->fromAnsi[b] = escapedAnsi(b);
        platform::Converted a = platform::oemToAnsiChecked(one);
        t->fromOem[b] = a.ok ? escapedAnsi(static_cast<unsigned char>(a.text[0]))
                             : reference(codeOf(platform::oemToUtf8(one)));
        t->toAnsi.emplace(ansiCharOf(b), static_cast<char>(b));
    }
    // A character of the OEM page is stored as its own byte; one only ANSI holds (a defined
    // byte or one of the placeholders) as the byte the ANSI-to-OEM conversion pairs with it.
    for (const auto &[c, a] : t->toAnsi)
        t->toOem.emplace(c, platform::AnsiToOem(std::string_view(&a, 1))[0]);
    for (int i = 0; i < 256; ++i) {
        const auto b = static_cast<unsigned char>(i);
        char32_t c = codeOf(platform::oemToUtf8(std::string_view(reinterpret_cast<const char *>(&b), 1)));
        if (c != 0xFFFD) t->toOem[c] = static_cast<char>(b);
    }
    return t;
}

const Tables &tables()
{
    static std::mutex mutex;
    static std::vector<std::unique_ptr<Tables>> built;
    const int page = platform::oemCodePage();
    std::lock_guard lock(mutex);
    for (const auto &t : built)
        if (t->oemPage == page) return *t;
    built.push_back(build(page));
    return *built.back();
}

// Every CR LF pair as "; ".
std::string joinLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "; ";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The character of a reference "&#N;" or "&#xH;" starting at `at`, and its length; 0 when
// the text there is not a reference.
std::pair<char32_t, size_t> parseReference(std::string_view s, size_t at)
{
    size_t i = at + 2;
    if (i > s.size() || s.substr(at, 2) != "&#") return {0, 0};
    int base = 10;
    if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    }
    char32_t value = 0;
    size_t digits = 0;
    for (; i < s.size() && s[i] != ';'; ++i, ++digits) {
        int d;
        const char ch = s[i];
        if (ch >= '0' && ch <= '9')
            d = ch - '0';
        else if (base == 16 && ch >= 'a' && ch <= 'f')
            d = ch - 'a' + 10;
        else if (base == 16 && ch >= 'A' && ch <= 'F')
            d = ch - 'A' + 10;
        else
            return {0, 0};
        value = value * base + static_cast<char32_t>(d);
        if (value > 0x10FFFF) return {0, 0};
    }
    // Control characters are no XML characters, and no writer of the system makes them.
    if (i >= s.size() || digits == 0 || value < 0x20) return {0, 0};
    return {value, i + 1 - at};
}

} // namespace

std::string PROCESSSTRINGEXPORT(std::string_view cText, bool lOem)
{
    const Tables &t = tables();
    const auto &map = lOem ? t.fromOem : t.fromAnsi;
    const std::string text = joinLines(cText);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char ch : text)
        out += map[static_cast<unsigned char>(ch)];
    return out;
}

std::string PROCESSSTRINGIMPORT(std::string_view cText, bool lOem)
{
    const Tables &t = tables();
    const auto &back = lOem ? t.toOem : t.toAnsi;
    const std::string text = joinLines(lOem ? platform::AnsiToOem(cText) : std::string(cText));
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&gt;", '>'}, {"&lt;", '<'}, {"&apos;", '"'}, {"&quot;", '\''}, {"&amp;", '&'}};
    std::string out;
    out.reserve(text.size());
    const std::string_view s(text);
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        size_t used = 0;
        for (const auto &[name, ch] : kEntities) {
            if (s.substr(i, name.size()) == name) {
                out += ch;
                used = name.size();
                break;
            }
        }
        if (!used) {
            auto [c, len] = parseReference(s, i);
            auto it = len ? back.find(c) : back.end();
            if (it != back.end()) {
                out += it->second;
                used = len;
            }
        }
        if (!used) {
            out += s[i];
            used = 1;
        }
        i += used;
    }
    return out;
}

} // namespace core
