// Fuzzes the text-file line reader: every way through the lines (forwards, backwards, by
// number, by search, by count) must agree with a plain split of the same bytes. The
// input's first bytes may place the rest just before the reader's 64 KiB window ends.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/textfile.h"
#include "fuzz_util.h"

namespace
{

struct RefLine {
    size_t offset;
    std::string text;
};

std::vector<RefLine> split(std::string_view bytes)
{
    std::vector<RefLine> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.push_back({pos, std::string(bytes.substr(pos))});
            break;
        }
        size_t next = end + 1;
        if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') ++next;
        lines.push_back({pos, std::string(bytes.substr(pos, end - pos))});
        pos = next;
    }
    return lines;
}

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4) return 0;
    const uint8_t flags = data[0];
    const size_t before = static_cast<size_t>(data[1] | data[2] << 8) % 2048;
    const size_t needleLength = data[3] % 8;
    std::string_view rest(reinterpret_cast<const char *>(data + 4), size - 4);

    std::string bytes;
    if (flags & 1) {
        // Filler lines, so that the fuzzed bytes straddle the end of the first window.
        size_t fill = (1u << 16) - std::min<size_t>(before, 1u << 16);
        for (size_t i = 0; i < fill; ++i)
            bytes += (i % 80 == 79) ? '\n' : 'f';
    }
    bytes += rest;
    static const std::string path = fuzz::scratchPath("lines.txt");
    fuzz::writeFile(path, bytes);
    const std::vector<RefLine> ref = split(bytes);

    core::FLINELEN(1 + (flags >> 1));
    int h = core::_FOPEN(path);
    check(h >= 0);
    check(core::FLINECOUNT(h) == static_cast<long long>(ref.size()));
    check(core::FEOF(h) == ref.empty());

    for (const RefLine &l : ref) {
        check(!core::FEOF(h));
        check(core::FREADLINE(h) == l.text);
    }
    check(core::FEOF(h));
    check(core::FREADLINE(h).empty());

    // Backwards from the end, one line at a time.
    if (!ref.empty()) {
        check(core::FREWIND(h));
        size_t i = ref.size() - 1;
        for (;;) {
            check(core::FREADLINE(h) == ref[i].text);
            check(core::FREWIND(h));
            if (!core::FREWIND(h)) break;
            check(i > 0);
            --i;
        }
        check(i == 0 && core::FBOL(h));
    }

    // By number.
    for (size_t k : {size_t{1}, ref.size() / 2, ref.size(), ref.size() + 1}) {
        bool has = k >= 1 && k <= ref.size();
        check(core::FSEEKLINE(h, static_cast<long long>(k)) == has);
        if (has) check(core::FREADLINE(h) == ref[k - 1].text);
    }

    // By search, from the top.
    std::string needle(rest.substr(0, std::min(needleLength, rest.size())));
    core::FGOTOP(h);
    long long expected = -1;
    for (const RefLine &l : ref)
        if (l.text.find(needle) != std::string::npos) {
            expected = static_cast<long long>(l.offset);
            break;
        }
    long long found = core::FLOCATE(h, needle, true);
    check(found == expected);
    if (found >= 0) {
        bool same = false;
        for (const RefLine &l : ref)
            if (static_cast<long long>(l.offset) == found) same = core::FREADLINE(h) == l.text;
        check(same);
    }
    check(core::FLOCATE(h, needle, false) >= -1);
    check(core::_FCLOSE(h));
    return 0;
}
