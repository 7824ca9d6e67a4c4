// The .xlsx reader: the workbook part, its relationships, the shared strings, the styles
// (to tell date-formatted cells) and one sheet, each streamed out of the archive through
// libxml2's text reader. A workbook comes from outside: no DTD is accepted (a document
// type or an entity reference refuses the file), nothing is fetched from the network, and
// cell references are checked before use.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/workbook.h"

namespace platform
{

class ZipReader;

class XlsxReader final : public WorkbookReader
{
  public:
    explicit XlsxReader(const std::string &path);
    ~XlsxReader() override;

    const std::vector<std::string> &sheetNames() const override { return names_; }
    void readSheet(size_t index, SheetSink &sink) override;
    bool date1904() const { return date1904_; }

  private:
    struct SharedStrings;
    void readRelations(const std::string &workbookPart);
    void readWorkbook(const std::string &part);
    void readSharedStrings(const std::string &part);
    void readStyles(const std::string &part);

    std::string path_;
    std::unique_ptr<ZipReader> zip_;
    std::vector<std::string> names_;
    std::vector<std::string> sheetParts_;
    std::vector<std::pair<std::string, std::string>> relations_; // id, part
    std::string sharedPart_, stylesPart_;
    std::unique_ptr<SharedStrings> strings_;
    std::vector<bool> dateStyle_; // per cellXfs entry
    bool date1904_ = false;
};

} // namespace platform
