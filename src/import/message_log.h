// The message log held open while an importer writes: opened (emptied) when the holder is
// made, closed however the import ends, so its lines can be read afterwards.
#pragma once

#include <string_view>

#include "core/errors.h"
#include "core/globals.h"

namespace importing
{

class OpenedLog
{
  public:
    OpenedLog() : errors_(core::OERRORS())
    {
        if (errors_) errors_->Open();
    }
    ~OpenedLog()
    {
        if (errors_) errors_->Close();
    }
    OpenedLog(const OpenedLog &) = delete;
    OpenedLog &operator=(const OpenedLog &) = delete;

    template <class Key> void write(const Key &releve, std::string_view message)
    {
        if (errors_ && errors_->lOpen) errors_->Write(releve, message);
    }

  private:
    core::ERRORS *errors_;
};

} // namespace importing
