// Fixed-width text files (SDF): one line per record, the fields in table order at their
// widths, lines ended by CR LF. Character fields as stored, numbers right-aligned with
// their decimals, dates YYYYMMDD, logicals T/F; memo fields take no columns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "xbase/dbf_table.h"
#include "xbase/file.h"

namespace xbase
{

// The SDF line of the table's current record (without the line end).
std::string sdfLine(const DbfTable &table);

// Writes lines to a new file (replacing one of that name). Work areas that walk an order
// or a filter write record by record; copyToSdf walks the natural order.
class SdfWriter
{
  public:
    explicit SdfWriter(const std::string &path);
    ~SdfWriter();                      // closes without reporting errors; call close() to see them
    void write(const DbfTable &table); // the current record
    void close();

  private:
    void drain();
    std::unique_ptr<File> file_;
    std::string buf_;
    uint64_t offset_ = 0;
};

// Copy To ... SDF in record order: every record for which `include` holds (by default
// the records not deleted). Returns the count written.
uint64_t copyToSdf(DbfTable &table, const std::string &path,
                   const std::function<bool(const DbfTable &)> &include = {});

// Append From ... SDF: one appended record per line (CR LF or LF ended; a final line
// without an end counts; reading stops at a 0x1A end marker). A short line leaves the
// remaining fields blank. Returns the count appended.
uint64_t appendFromSdf(DbfTable &table, const std::string &path);

} // namespace xbase
