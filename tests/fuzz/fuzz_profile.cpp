// Fuzzes the profile-file parser: the text of any bytes comes back unchanged, every key
// listed reads back, and a write that is accepted reads back after the text is parsed anew.
// Input: the file's text, then (after a 0 byte, when there is one) section, key and value
// separated by 0 bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/profile_file.h"

namespace
{

std::vector<std::string_view> splitAtZero(std::string_view s)
{
    std::vector<std::string_view> parts;
    size_t at = 0;
    for (;;) {
        size_t z = s.find('\0', at);
        parts.push_back(s.substr(at, z == std::string_view::npos ? std::string_view::npos : z - at));
        if (z == std::string_view::npos) break;
        at = z + 1;
    }
    return parts;
}

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);
    std::vector<std::string_view> parts = splitAtZero(input);
    std::string_view text = parts[0];
    std::string_view section = parts.size() > 1 ? parts[1] : "S";
    std::string_view key = parts.size() > 2 ? parts[2] : "K";
    std::string_view value = parts.size() > 3 ? parts[3] : "V";

    platform::ProfileFile p;
    p.parse(text);
    check(p.text() == text);
    for (const std::string &s : p.sections())
        for (const std::string &k : p.keys(s))
            check(p.contains(s, k));

    if (p.writeString(section, key, value)) {
        platform::ProfileFile again;
        again.parse(p.text());
        check(again.getString(section, key, "\x01missing") == std::string(platform::trimBlanks(value)));
        check(again.text() == p.text());
        if (p.removeKey(section, key)) {
            check(!p.contains(section, key));
            again.parse(p.text());
            check(!again.contains(section, key));
        }
    }
    p.removeSection(section);
    check(!p.contains(section, key));
    return 0;
}
