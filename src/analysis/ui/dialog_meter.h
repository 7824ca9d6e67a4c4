// A dialog's progress bar and status label as a run's meter. Asking whether to cancel lets
// the dialog's events run, so its Cancel button, which sets the flag, is heard mid-run.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

#include "core/prompt.h"
#include "core/ui/ansi_text.h"

namespace analysis::ui
{

class DialogMeter : public core::Progress
{
  public:
    DialogMeter(QProgressBar &bar, QLabel &status, bool &cancel) : bar_(bar), status_(status), cancel_(cancel)
    {
    }
    void setTotal(long long total) override { total_ = total; }
    void set(long long position) override
    {
        bar_.setValue(total_ > 0 ? int(std::min<long long>(100, position * 100 / total_)) : 0);
    }
    void setText(const std::string &text) override { status_.setText(core::ui::fromAnsi(text)); }
    bool cancelled() override
    {
        QApplication::processEvents();
        return cancel_;
    }

  private:
    QProgressBar &bar_;
    QLabel &status_;
    bool &cancel_;
    long long total_ = 0;
};

} // namespace analysis::ui
