// The saline-marsh key's windows: "_classify_ostrak", whose Execute runs the key over the
// open database behind its meter, and "OSTRAK_RESULT", a relevé's species with their key
// codes, covers and groups.
#pragma once

#include <QDialog>

#include "analysis/ostrak.h"

namespace analysis::ui
{

// "_classify_ostrak" running `run` on Execute; Cancel stops a run, or closes before one.
class OstrakDialog : public QDialog
{
  public:
    OstrakDialog(const std::function<void(core::Progress &, bool &)> &run, QWidget *parent = nullptr);
};

// "OSTRAK_RESULT".
class OstrakResult : public QDialog
{
  public:
    OstrakResult(const std::vector<TOstrak::DetailRow> &rows, QWidget *parent = nullptr);
};

// Makes the key show these windows over `parent`; null takes them away.
void installOstrakWindows(QWidget *parent);

} // namespace analysis::ui
