// A single-file SQLite database: what the program writes where Windows wrote an Access
// database (no Linux library writes Access files). One connection, statements with bound
// values, and compaction in place.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;

namespace platform
{

// A value bound to a statement parameter. Text is bound as it stands (bytes).
using SqlValue = std::variant<std::monostate, int64_t, double, std::string>;

class SqliteDb
{
  public:
    // A new, empty database file at `path`; a file already there is erased first. The file
    // holds a complete database header when this returns. Throws xbase::Error (Io).
    static std::unique_ptr<SqliteDb> create(const std::string &path);
    // An existing database file, for reading and writing. A missing file, or one that is
    // not an SQLite database (an Access file, say), is refused with xbase::Error (NotFound,
    // CorruptFile) before anything is written to it.
    static std::unique_ptr<SqliteDb> open(const std::string &path);

    ~SqliteDb();
    SqliteDb(const SqliteDb &) = delete;
    SqliteDb &operator=(const SqliteDb &) = delete;

    const std::string &path() const { return path_; }

    // Runs one statement with `values` bound to its parameters in order (rows it returns are
    // stepped over). Throws xbase::Error (Io) with SQLite's message on failure.
    void execute(std::string_view sql, std::span<const SqlValue> values = {});
    // Rebuilds the file in place without free pages (VACUUM): no second file, no renaming.
    void vacuum();

  private:
    SqliteDb(std::string path, sqlite3 *db);
    [[noreturn]] void fail(const std::string &what) const;

    std::string path_;
    sqlite3 *db_ = nullptr;
};

} // namespace platform
