// The repeating-key scrambler that keeps a few stored texts unreadable to the eye: the
// user name, password and database fields of users.db and the names of protected species
// lists. The transform is its own inverse.
//
// The program key and mask are this installation's secrets. Their defaults live here, in
// one place; the settings [Scrambler] Key and Mask replace them (programScramblerSecrets,
// core/access.h). Texts scrambled by another program (protected
// species lists or users tables made elsewhere) can only be read with that program's own
// key and mask, which must then be configured.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core
{

struct ScramblerSecrets {
    std::string key; // the program key: 8 letters
    uint8_t mask;    // applied to every byte besides the key byte
};

// The defaults used when no setting names other secrets.
const ScramblerSecrets &defaultScramblerSecrets();

// Scrambles `text` with `key` and `mask`: byte i is XORed with the key byte and the mask.
// The first k bytes take key[0..k-1]; after that every cycle of k + 1 bytes takes key[0]
// twice and then key[1..k-1]. An empty key returns the text unchanged; an empty text
// gives "".
std::string CDENCODE(std::string_view text, std::string_view key,
                     uint8_t mask = defaultScramblerSecrets().mask);
std::string CDDECODE(std::string_view text, std::string_view key,
                     uint8_t mask = defaultScramblerSecrets().mask);

} // namespace core
