// The scrambler's key and mask come from the settings file when it names usable ones, so
// users tables enciphered with other secrets can be read; otherwise the built-in ones hold.
#include <gtest/gtest.h>

#include "core/access.h"
#include "core/program_env.h"
#include "core/scrambler.h"
#include "platform/profile_file.h"

TEST(ScramblerSettings, KeyAndMaskFromTheSettingsFileOrBuiltIn)
{
    struct Case {
        const char *key;  // nullptr: not written
        const char *mask; // nullptr: not written
        std::string wantKey;
        int wantMask;
    };
    const std::string builtInKey = core::defaultScramblerSecrets().key;
    const int builtInMask = core::defaultScramblerSecrets().mask;
    const Case cases[] = {
        {nullptr, nullptr, builtInKey, builtInMask},
        {"AbcDefGh", "7", "AbcDefGh", 7},
        {" Xyz ", "255", "Xyz", 255},
        {"", "", builtInKey, builtInMask},
        {"Ab1!", "256", builtInKey, builtInMask}, // not letters; mask out of range
        {"Qrs", "12x", "Qrs", builtInMask},
    };
    for (const Case &c : cases) {
        ProgramEnv env;
        core::ACCESS &a = env.newAccess();
        a.ProcessIniFile(); // creates pwdesk.ini and its folder
        if (c.key) platform::writeProfileString(a.cIniFile, "Scrambler", "Key", c.key);
        if (c.mask) platform::writeProfileString(a.cIniFile, "Scrambler", "Mask", c.mask);
        const core::ScramblerSecrets s = core::programScramblerSecrets();
        EXPECT_EQ(s.key, c.wantKey) << (c.key ? c.key : "(none)");
        EXPECT_EQ(int(s.mask), c.wantMask) << (c.mask ? c.mask : "(none)");
        EXPECT_EQ(core::ACCESS::EnCode("manager"), core::CDENCODE("manager", c.wantKey, uint8_t(c.wantMask)));
        EXPECT_EQ(core::ACCESS::DeCode(core::ACCESS::EnCode("manager")), "manager");
    }
}
