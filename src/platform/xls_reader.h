// The .xls reader (BIFF workbooks) over libfreexl. libfreexl gives text as UTF-8 and
// dates as ISO text, honouring the workbook's 1904 date mode; its boolean cells come as
// the numbers 0 and 1.
#pragma once

#include <string>
#include <vector>

#include "platform/workbook.h"

namespace platform
{

class XlsReader final : public WorkbookReader
{
  public:
    explicit XlsReader(const std::string &path);
    ~XlsReader() override;
    XlsReader(const XlsReader &) = delete;
    XlsReader &operator=(const XlsReader &) = delete;

    const std::vector<std::string> &sheetNames() const override { return names_; }
    void readSheet(size_t index, SheetSink &sink) override;

  private:
    std::string path_;
    const void *handle_ = nullptr;
    std::vector<std::string> names_;
};

} // namespace platform
