// The small borderless box "Connecting to PDA..." that pdalink shows while its one job
// runs; the job starts on the first tick of a one-shot timer, so the box is painted first,
// and the box closes when the job ends.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "pdalink/job_runner.h"

class QLabel;
class QProgressDialog;
class QTimer;

namespace pdalink
{

class formMain : public QWidget
{
    Q_OBJECT
  public:
    formMain(std::string mode, platform::DeviceFolder device, std::string tempDir);

    // Where the job's messages go: a message box unless replaced (tests record them).
    std::function<void(const std::string &)> showMessage;
    // The settings dialog for the located settings file; none means nothing is shown.
    std::function<int(const std::string &settingsPath)> openSettings;

    int exitCode() const { return exitCode_; }

  signals:
    void finished(int exitCode);

  private:
    void TimerRunTimer();
    void copying(const std::string &fileName);

    std::string mode_;
    platform::DeviceFolder device_;
    std::string tempDir_;
    QLabel *Label1_;
    QTimer *TimerRun_;
    QProgressDialog *progress_ = nullptr;
    int exitCode_ = Done;
};

} // namespace pdalink
