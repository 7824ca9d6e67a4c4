// Repeating-key scrambler: the key sequence with its late restart, the mask, the inverse
// property, and the pinned default secrets that stored data depend on.
#include <gtest/gtest.h>

#include "core/scrambler.h"

namespace
{

std::string zeros(size_t n)
{
    return std::string(n, '\0');
}

} // namespace

TEST(Scrambler, KeySequenceRestartsOneStepLate)
{
    struct Case {
        const char *what;
        std::string text;
        std::string key;
        uint8_t mask;
        std::string expected;
    } cases[] = {
        // Scrambling zero bytes with mask 0 shows the key byte used at each position.
        {"k + 2 bytes", zeros(5), "AB", 0, "ABAAB"},
        {"three cycles", zeros(11), "XYZ", 0, "XYZXXYZXXYZ"},
        {"one-letter key", zeros(4), "K", 0, "KKKK"},
        {"shorter than the key", zeros(2), "ABCDEFGH", 0, "AB"},
        {"mask on every byte", zeros(3), "AB", 0x20, "aba"},
        {"empty key leaves the text", "secret", "", 0x55, "secret"},
        {"empty text", "", "KEY", 0x55, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(core::CDENCODE(c.text, c.key, c.mask), c.expected);
    }
}

TEST(Scrambler, DecodingUndoesEncodingForAnyBytes)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    all += all; // longer than several key cycles, with zero bytes inside
    const auto &secrets = core::defaultScramblerSecrets();
    for (const std::string &key : {std::string("QvDkRmTz"), std::string("\xff\x01"), secrets.key}) {
        std::string scrambled = core::CDENCODE(all, key, secrets.mask);
        ASSERT_EQ(scrambled.size(), all.size());
        EXPECT_NE(scrambled, all);
        EXPECT_EQ(core::CDDECODE(scrambled, key, secrets.mask), all);
    }
}

TEST(Scrambler, DefaultSecretsStayFixed)
{
    // Users tables and protected species lists written by this program hold texts scrambled
    // with these defaults; changing them makes that data unreadable.
    const auto &secrets = core::defaultScramblerSecrets();
    EXPECT_EQ(secrets.key.size(), 8u);
    EXPECT_EQ(core::CDENCODE("MANAGER", secrets.key), core::CDENCODE("MANAGER", secrets.key, secrets.mask));
    EXPECT_EQ(core::CDENCODE("MANAGER", secrets.key), "\xb9\x92\xaf\x8f\xb0\x8d\xa3");
}
