// The comparison's windows: "Compare_Dialog" (method, restrictions, the result browse, run,
// stop and save) and "Compare_Releves" (two relevés side by side).
#pragma once

#include <QDialog>
#include <QPointer>

#include "analysis/compare.h"

class QCheckBox;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace analysis::ui
{

class CompareDialog : public QDialog
{
  public:
    CompareDialog(TCOMPARE &compare, const std::string &caption, QWidget *parent = nullptr);

  private:
    void execute();
    void stopOrClose();
    void fillBrowse();
    void setRunning(bool running);

    TCOMPARE &compare_;
    bool running_ = false;
    QRadioButton *quantitative_ = nullptr;
    QRadioButton *qualitative_ = nullptr;
    QCheckBox *year_ = nullptr;
    QCheckBox *locality_ = nullptr;
    QCheckBox *layers_ = nullptr;
    QTableWidget *browse_ = nullptr;
    QPushButton *save_ = nullptr;
    QProgressBar *meter_ = nullptr;
    QPushButton *execute_ = nullptr;
    QPushButton *close_ = nullptr;
    QPushButton *help_ = nullptr;
};

// Shows "Compare_Releves" for two relevés.
void showCompareReleves(const ReleveLines &source, const ReleveLines &target, QWidget *parent = nullptr);

// Makes TCOMPARE show its windows over `parent`; removeCompareWindows takes them away.
void installCompareWindows(QWidget *parent);
void removeCompareWindows();

} // namespace analysis::ui
