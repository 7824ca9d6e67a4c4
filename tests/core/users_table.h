// A users table in the stored form existing installations use: user name, password and
// database enciphered with the program's scrambler key, padded with blanks.
#pragma once

#include <initializer_list>
#include <string>

#include "core/scrambler.h"
#include "xbase/dbf_table.h"

namespace users_table
{

// Stored bytes of an enciphered field, made with the scrambler directly.
inline std::string stored(const std::string &text, size_t width)
{
    std::string bytes = core::CDENCODE(text, core::defaultScramblerSecrets().key);
    bytes.resize(width, ' ');
    return bytes;
}

struct User {
    const char *name;
    const char *password;
    const char *database;
    int level;
    bool embargo;
    bool deleted = false;
};

// USERNAME C20, PASSWORD C12, DATABASE C30, LEVEL N1, EMBARGO L; record 1 is the manager.
inline void make(const std::string &path, std::initializer_list<User> users)
{
    xbase::DbfTable::create(path, {{"USERNAME", 'C', 20, 0},
                                   {"PASSWORD", 'C', 12, 0},
                                   {"DATABASE", 'C', 30, 0},
                                   {"LEVEL", 'N', 1, 0},
                                   {"EMBARGO", 'L', 1, 0}});
    xbase::TableOpenOptions exclusive;
    exclusive.shared = false;
    auto t = xbase::DbfTable::open(path, exclusive);
    for (const auto &u : users) {
        t->appendBlank();
        t->putRaw(0, stored(u.name, 20));
        t->putRaw(1, stored(u.password, 12));
        t->putRaw(2, stored(u.database, 30));
        t->put(3, xbase::Value::number(u.level));
        t->put(4, xbase::Value::logical(u.embargo));
        t->setDeleted(u.deleted);
    }
    t->commit();
    t->close();
}

// The usual cast: the manager, a level-2 user of HEATH, a reader and a deleted record.
inline void makeUsual(const std::string &path)
{
    make(path, {{"manager", "secret", "", 0, true},
                {"jan", "tulip", "HEATH", 2, false},
                {"piet", "rose", "", 3, true},
                {"old", "gone", "", 1, false, true}});
}

} // namespace users_table
