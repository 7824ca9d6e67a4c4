// OEM 850 <-> ANSI 1252 <-> Unicode: every byte, the pairing of bytes without counterpart,
// and the GUI helpers that refuse what a code page cannot hold.
#include <gtest/gtest.h>

#include <array>

#include "platform/codepage.h"
#include "xbase/error.h"

using namespace platform;

namespace
{

// Made by make_codepage_table.py from Python's cp850/cp1252 codecs.
constexpr std::array<unsigned char, 256> kOem850ToAnsi = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x80, 0x81, 0x82, 0x84, 0x85, 0xC1, 0xC2, 0xC0, 0xA9, 0x86, 0x87, 0x88, 0x89, 0xA2, 0xA5, 0x8A,
    0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0xE3, 0xC3, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0xA4,
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x98, 0xCD, 0xCE, 0xCF, 0x99, 0x9A, 0x9B, 0x9C, 0xA6, 0xCC, 0x9D,
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,
    0xAD, 0xB1, 0x9E, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0x9F, 0xA0,
};

std::string allBytes()
{
    std::string s(256, '\0');
    for (int b = 0; b < 256; ++b)
        s[b] = static_cast<char>(b);
    return s;
}

} // namespace

TEST(Codepage, EveryOemByteToAnsiAndBack)
{
    ASSERT_EQ(oemCodePage(), 850);
    const std::string oem = allBytes();
    const std::string ansi = OemToAnsi(oem);
    ASSERT_EQ(ansi.size(), 256u);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(static_cast<unsigned char>(ansi[b]), kOem850ToAnsi[b]) << "OEM byte " << b;
    // The tables are each other's inverse on all 256 bytes: nothing is ever lost.
    EXPECT_EQ(AnsiToOem(ansi), oem);
    EXPECT_EQ(OemToAnsi(AnsiToOem(oem)), oem);
}

TEST(Codepage, CheckedFormsReportBytesWithoutCounterpart)
{
    struct Case {
        const char *what;
        bool fromOem;
        std::string in;
        bool ok;
        size_t badOffset;
        std::string out;
    };
    const Case cases[] = {
        {"accents convert", true, "Caf\x82 \x9a", true, 0, "Caf\xe9 \xdc"},
        {"box drawing has no ANSI character", true, "ab\xb3x", false, 2, ""},
        {"dotless i has no ANSI character", true, "\xd5", false, 0, ""},
        {"euro sign has no OEM character", false, "5 \x80", false, 2, ""},
        {"C1 byte has no OEM character", false, "\x81", false, 0, ""},
        {"Latin-1 converts", false, "\xe9\xfc\xdf", true, 0, "\x82\x81\xe1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Converted r = c.fromOem ? oemToAnsiChecked(c.in) : ansiToOemChecked(c.in);
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok)
            EXPECT_EQ(r.text, c.out);
        else
            EXPECT_EQ(r.badOffset, c.badOffset);
    }
}

TEST(Codepage, GuiHelpersDecodeAllAndRefuseWhatTheyCannotHold)
{
    EXPECT_EQ(ansiToUtf8("Caf\xe9 \x80"), QString::fromUtf8("Café €"));
    EXPECT_EQ(ansiToUtf8("\x81").at(0).unicode(), 0x81) << "undefined 1252 bytes are the C1 controls";
    EXPECT_EQ(oemToUtf8("\xb3\x82"), QString::fromUtf8("│é"));

    struct Case {
        const char *utf8;
        bool oem;
        bool ok;
        std::string bytes;
        qsizetype badIndex;
        const char *refused;
    };
    const Case cases[] = {
        {"Café €", false, true, "Caf\xe9 \x80", -1, ""},
        {"a☃b", false, false, "", 1, "☃"},
        {"x😀", false, false, "", 1, "😀"},
        {"Café", true, true, "Caf\x82", -1, ""},
        {"5 €", true, false, "", 2, "€"},
        {"│", true, true, "\xb3", -1, ""},
        {"\u0081", false, true, "\x81", -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.utf8);
        const QString in = QString::fromUtf8(c.utf8);
        Encoded e = c.oem ? utf8ToOem(in) : utf8ToAnsi(in);
        EXPECT_EQ(e.ok, c.ok);
        EXPECT_EQ(e.bytes, c.bytes);
        EXPECT_EQ(e.badIndex, c.badIndex);
        EXPECT_EQ(e.refused, QString::fromUtf8(c.refused));
    }
    // Decoding and encoding are inverse on every byte.
    EXPECT_EQ(utf8ToAnsi(ansiToUtf8(allBytes())).bytes, allBytes());
    EXPECT_EQ(utf8ToOem(oemToUtf8(allBytes())).bytes, allBytes());
}

TEST(Codepage, OemCodePageIsASetting)
{
    setOemCodePage(437);
    EXPECT_EQ(oemCodePage(), 437);
    EXPECT_EQ(OemToAnsi("\x82\x9b"), "\xe9\xa2"); // é and ¢ of 437
    EXPECT_EQ(AnsiToOem(OemToAnsi(allBytes())), allBytes());
    EXPECT_THROW(setOemCodePage(99999), xbase::Error);
    EXPECT_EQ(oemCodePage(), 437) << "a refused code page changes nothing";
    setOemCodePage(850);
    EXPECT_EQ(OemToAnsi("\x9b"), "\xf8");
}

TEST(Codepage, AnsiSideFollowsTheOemCodePageAsWindowsPairsThem)
{
    // Made with Python's codecs: a character, its OEM byte, its byte in the paired ANSI page.
    struct Case {
        int oem, ansi;
        const char *utf8;
        unsigned char oemByte, ansiByte;
    };
    const Case cases[] = {
        {437, 1252, "\u00e9", 0x82, 0xE9}, {437, 1252, "\u00a3", 0x9C, 0xA3}, {850, 1252, "\u00c4", 0x8E, 0xC4},
        {850, 1252, "\u00a4", 0xCF, 0xA4}, {737, 1253, "\u0391", 0x80, 0xC1}, {737, 1253, "\u03a9", 0x97, 0xD9},
        {737, 1253, "\u03c9", 0xE0, 0xF9}, {852, 1250, "\u010c", 0xAC, 0xC8}, {852, 1250, "\u0141", 0x9D, 0xA3},
        {852, 1250, "\u0151", 0x8B, 0xF5}, {855, 1251, "\u0416", 0xEA, 0xC6}, {855, 1251, "\u042f", 0xE0, 0xDF},
        {866, 1251, "\u0416", 0x86, 0xC6}, {866, 1251, "\u0436", 0xA6, 0xE6}, {857, 1254, "\u011e", 0xA6, 0xD0},
        {857, 1254, "\u015f", 0x9F, 0xFE}, {862, 1255, "\u05d0", 0x80, 0xE0}, {862, 1255, "\u05ea", 0x9A, 0xFA},
        {775, 1257, "\u0100", 0xA0, 0xC2}, {775, 1257, "\u017e", 0xD8, 0xFE},
    };
    const int saved = oemCodePage();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.oem) + " " + c.utf8);
        setOemCodePage(c.oem);
        EXPECT_EQ(ansiCodePage(), c.ansi);
        const std::string oem(1, static_cast<char>(c.oemByte)), ansi(1, static_cast<char>(c.ansiByte));
        EXPECT_EQ(OemToAnsi(oem), ansi);
        EXPECT_EQ(AnsiToOem(ansi), oem);
        EXPECT_EQ(ansiToUtf8(ansi), QString::fromUtf8(c.utf8));
        EXPECT_EQ(utf8ToAnsi(QString::fromUtf8(c.utf8)).bytes, ansi);
        // Nothing is lost either way, whatever the pair.
        EXPECT_EQ(AnsiToOem(OemToAnsi(allBytes())), allBytes());
        EXPECT_EQ(utf8ToAnsi(ansiToUtf8(allBytes())).bytes, allBytes());
    }
    setOemCodePage(saved);
}
