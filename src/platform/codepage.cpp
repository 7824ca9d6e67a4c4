// Byte tables of the OEM and ANSI code pages, built through iconv, and the conversions.
#include "platform/codepage.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "xbase/error.h"

namespace platform
{

namespace
{

constexpr char32_t kNone = 0xFFFFFFFF;

// Unicode of every byte of a single-byte code page; kNone where iconv knows no character.
std::array<char32_t, 256> decodeTable(int codePage)
{
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw xbase::Error(xbase::ErrorKind::Argument, "unknown code page " + std::to_string(codePage));
    std::array<char32_t, 256> table;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[16];
        char *ip = &in;
        char *op = reinterpret_cast<char *>(out);
        size_t il = 1, ol = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t rc = iconv(cd, &ip, &il, &op, &ol);
        // CP1255 and CP1258 hold a base letter back for a combining mark that may follow.
        if (rc != static_cast<size_t>(-1)) iconv(cd, nullptr, nullptr, &op, &ol);
        size_t produced = sizeof out - ol;
        if (rc == static_cast<size_t>(-1) || il != 0 || produced != 4) {
            table[b] = kNone;
            continue;
        }
        table[b] = char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 | char32_t(out[3]) << 24;
    }
    iconv_close(cd);
    return table;
}

// Undefined bytes of an ANSI page other than the C1 range stand for private-use characters,
// so that every ANSI byte decodes to a character of its own.
constexpr char32_t kPrivateBase = 0xF700;

struct Tables {
    int oemPage = 0;
    int ansiPage = 0;
    std::array<char32_t, 256> oemChar{};  // OEM byte -> Unicode (kNone: undefined)
    std::array<char32_t, 256> ansiChar{}; // ANSI byte -> Unicode (always defined)
    std::array<unsigned char, 256> oemToAnsi{}, ansiToOem{};
    std::array<bool, 256> oemPaired{}, ansiPaired{}; // byte without counterpart, paired
    std::unordered_map<char32_t, unsigned char> fromUnicodeOem, fromUnicodeAnsi;
};

std::unique_ptr<Tables> build(int oemPage)
{
    auto t = std::make_unique<Tables>();
    t->oemPage = oemPage;
    t->ansiPage = ansiCodePageOf(oemPage);
    t->oemChar = decodeTable(oemPage);
    t->ansiChar = decodeTable(t->ansiPage);
    for (int b = 0; b < 256; ++b)
        if (t->ansiChar[b] == kNone) // the C1 bytes as Windows has them, else private use
            t->ansiChar[b] = b >= 0x80 && b <= 0x9F ? char32_t(b) : kPrivateBase + char32_t(b);

    for (int b = 0; b < 256; ++b) {
        if (t->oemChar[b] != kNone) t->fromUnicodeOem.emplace(t->oemChar[b], static_cast<unsigned char>(b));
        t->fromUnicodeAnsi.emplace(t->ansiChar[b], static_cast<unsigned char>(b));
    }
    // The bytes of each side that the other side has no character for, in ascending order.
    std::array<int, 256> lonelyOem{}, lonelyAnsi{};
    int nOem = 0, nAnsi = 0;
    for (int b = 0; b < 256; ++b) {
        auto a = t->oemChar[b] == kNone ? t->fromUnicodeAnsi.end() : t->fromUnicodeAnsi.find(t->oemChar[b]);
        if (a != t->fromUnicodeAnsi.end()) {
            t->oemToAnsi[b] = a->second;
            t->ansiToOem[a->second] = static_cast<unsigned char>(b);
        } else {
            lonelyOem[nOem++] = b;
        }
        if (!t->fromUnicodeOem.count(t->ansiChar[b])) lonelyAnsi[nAnsi++] = b;
    }
    if (nOem != nAnsi) // only when the OEM page leaves bytes undefined or repeats a character
        throw xbase::Error(xbase::ErrorKind::Argument, "code page " + std::to_string(oemPage) +
                                                           " is not a complete single-byte code page");
    for (int i = 0; i < nOem; ++i) {
        t->oemToAnsi[lonelyOem[i]] = static_cast<unsigned char>(lonelyAnsi[i]);
        t->ansiToOem[lonelyAnsi[i]] = static_cast<unsigned char>(lonelyOem[i]);
        t->oemPaired[lonelyOem[i]] = true;
        t->ansiPaired[lonelyAnsi[i]] = true;
    }
    return t;
}

// Tables live for the rest of the run once built (a code page is set once at start-up),
// so readers take a plain pointer without locking. Each code page is built once.
std::mutex buildMutex;
std::vector<std::unique_ptr<Tables>> built; // owns every table handed out
std::atomic<const Tables *> current{nullptr};

// The tables of a code page; the caller holds buildMutex.
const Tables *tablesOf(int oemPage)
{
    for (const auto &t : built)
        if (t->oemPage == oemPage) return t.get();
    built.push_back(build(oemPage));
    return built.back().get();
}

const Tables *tables()
{
    const Tables *t = current.load(std::memory_order_acquire);
    if (t) return t;
    std::lock_guard lock(buildMutex);
    if (!current.load()) current.store(tablesOf(850), std::memory_order_release);
    return current.load();
}

std::string mapBytes(std::string_view in, const std::array<unsigned char, 256> &map)
{
    std::string out(in.size(), '\0');
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = static_cast<char>(map[static_cast<unsigned char>(in[i])]);
    return out;
}

Converted mapChecked(std::string_view in, const std::array<unsigned char, 256> &map,
                     const std::array<bool, 256> &paired)
{
    Converted c;
    for (size_t i = 0; i < in.size(); ++i) {
        if (paired[static_cast<unsigned char>(in[i])]) {
            c.ok = false;
            c.badOffset = i;
            return c;
        }
    }
    c.text = mapBytes(in, map);
    return c;
}

QString decode(std::string_view bytes, const std::array<char32_t, 256> &chars)
{
    std::u32string u(bytes.size(), U'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        char32_t c = chars[static_cast<unsigned char>(bytes[i])];
        u[i] = c == kNone ? U'\uFFFD' : c;
    }
    return QString::fromUcs4(u.data(), static_cast<qsizetype>(u.size()));
}

Encoded encode(const QString &text, const std::unordered_map<char32_t, unsigned char> &map)
{
    Encoded e;
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        qsizetype len = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            len = 2;
        }
        auto it = map.find(c);
        if (it == map.end()) {
            e.ok = false;
            e.badIndex = i;
            e.refused = text.mid(i, len);
            e.bytes.clear();
            return e;
        }
        e.bytes += static_cast<char>(it->second);
        i += len;
    }
    return e;
}

} // namespace

int ansiCodePageOf(int oemPage)
{
    switch (oemPage) {
    case 737:
    case 869:
        return 1253;
    case 775:
        return 1257;
    case 852:
        return 1250;
    case 855:
    case 866:
        return 1251;
    case 857:
        return 1254;
    case 862:
        return 1255;
    case 720:
    case 864:
        return 1256;
    case 874:
        return 874;
    default:
        // An ANSI page set as the OEM one pairs with itself; 437, 850, 858, 860 ... with 1252.
        return oemPage >= 1250 && oemPage <= 1258 ? oemPage : 1252;
    }
}

int ansiCodePage()
{
    return tables()->ansiPage;
}

void setOemCodePage(int codePage)
{
    std::lock_guard lock(buildMutex);
    current.store(tablesOf(codePage), std::memory_order_release);
}

int oemCodePage()
{
    return tables()->oemPage;
}

std::string OemToAnsi(std::string_view oem)
{
    return mapBytes(oem, tables()->oemToAnsi);
}
std::string AnsiToOem(std::string_view ansi)
{
    return mapBytes(ansi, tables()->ansiToOem);
}

Converted oemToAnsiChecked(std::string_view oem)
{
    const Tables *t = tables();
    return mapChecked(oem, t->oemToAnsi, t->oemPaired);
}

Converted ansiToOemChecked(std::string_view ansi)
{
    const Tables *t = tables();
    return mapChecked(ansi, t->ansiToOem, t->ansiPaired);
}

QString ansiToUtf8(std::string_view ansi)
{
    return decode(ansi, tables()->ansiChar);
}
QString oemToUtf8(std::string_view oem)
{
    return decode(oem, tables()->oemChar);
}
Encoded utf8ToAnsi(const QString &text)
{
    return encode(text, tables()->fromUnicodeAnsi);
}
Encoded utf8ToOem(const QString &text)
{
    return encode(text, tables()->fromUnicodeOem);
}

} // namespace platform
