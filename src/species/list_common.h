// Helpers the list-management commands share: where a list lives, holding a list under the
// engine's exclusive share lock, and the test of scrambled names on a table's first record.
#pragma once

#include <string>
#include <string_view>

namespace xbase
{
class WorkArea;
}

namespace species
{

// The folder of a list (its on-disk spelling), "/"-terminated; "" without a species folder.
std::string listFolder(std::string_view cName);
// The folder a new list of that name gets (the name as given).
std::string newListFolder(std::string_view cName);
// species.dbf of a list folder, as spelled on disk (the design's spelling when missing).
std::string speciesTable(const std::string &folder);

// True while a database is open (GLOBAL's aDbfSels).
bool anyDatabaseOpen();
// The manager check of the management commands: false after the stop message `refusal`.
bool managerOnly(const std::string &refusal);

// A list's species.dbf opened exclusively (without indexes) under `alias` in the program's
// workspace, closed again with the object. The exclusive open is what tells that no other
// instance has the list open; erasing or rewriting happens only while it is held.
class ListHold
{
  public:
    ListHold(const std::string &table, std::string alias, bool readOnly = true);
    ~ListHold();
    ListHold(const ListHold &) = delete;
    ListHold &operator=(const ListHold &) = delete;

    bool held() const { return held_; }
    xbase::WorkArea &area() const;
    void release();

  private:
    std::string alias_;
    bool held_ = false;
};

// The first record's SHORTNAME and ABBREVIAT differ in their first `n` characters: the names
// are stored scrambled. False for an empty table. Leaves the area at its first record.
bool firstRecordScrambled(xbase::WorkArea &area, size_t n);

// The scrambler under the program's secrets, whatever the flags of any list.
std::string scramble(std::string_view text);
std::string unscramble(std::string_view text);

// The text without its trailing blanks.
std::string rtrim(std::string_view text);

// The bytes of a character field of the current record, untrimmed; "" without the field.
std::string rawText(const xbase::WorkArea &area, std::string_view field);

} // namespace species
