// The repeating-key scrambler and its default secrets.
#include "core/scrambler.h"

namespace core
{

const ScramblerSecrets &defaultScramblerSecrets()
{
    static const ScramblerSecrets secrets{"QvDkRmTz", 0xA5};
    return secrets;
}

std::string CDENCODE(std::string_view text, std::string_view key, uint8_t mask)
{
    std::string out(text);
    if (key.empty()) return out;
    const long k = static_cast<long>(key.size());
    long j = 0;
    for (char &c : out) {
        unsigned char keyByte;
        if (j < k) {
            keyByte = static_cast<unsigned char>(key[static_cast<size_t>(j)]);
        } else {
            // The key restarts one step late: key[0] serves twice in a row.
            keyByte = static_cast<unsigned char>(key[0]);
            j = -1;
        }
        c = static_cast<char>(static_cast<unsigned char>(c) ^ keyByte ^ mask);
        ++j;
    }
    return out;
}

std::string CDDECODE(std::string_view text, std::string_view key, uint8_t mask)
{
    return CDENCODE(text, key, mask);
}

} // namespace core
