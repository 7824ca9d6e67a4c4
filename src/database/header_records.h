// The header table of the open database ("hab") as the coordinate fillers see it
// (core::HeaderRecords): field look-up by name, the current record's numbers, text written
// into the current record, the file lock, and a walk over every visible record.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/geo.h"

namespace xbase
{
class WorkArea;
}

namespace database
{

class HabRecords : public core::HeaderRecords
{
  public:
    // Over the area open as `alias` ("hab" unless said otherwise); a missing area has no
    // fields and no records.
    explicit HabRecords(std::string alias = "hab");

    bool hasField(std::string_view name) const override;
    // A numeric field's value; a character field read with Val; 0 for others.
    double number(std::string_view name) const override;
    // Writes the text into a character field of the current record. Outside a file lock the
    // record is locked for the write (a refused lock writes nothing). Unknown fields, and text
    // wider than the field, write nothing.
    void setText(std::string_view name, const std::string &text) override;
    bool lockFile() override;
    void unlockFile() override;
    // Every visible record in record order, without index; the order and the record that
    // was current are restored afterwards.
    void forEachRecord(const std::function<void()> &visit) override;

  private:
    xbase::WorkArea *area() const;
    std::string alias_;
};

} // namespace database
