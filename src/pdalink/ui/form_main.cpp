// The connecting box of pdalink and the copy progress it shows.
#include "pdalink/ui/form_main.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace pdalink
{

// Builds the box and starts the timer, but does not run the job. That waits for the event loop,
// which gives the caller time to set openSettings and connect to finished.
formMain::formMain(std::string mode, platform::DeviceFolder device, std::string tempDir)
    : QWidget(nullptr, Qt::FramelessWindowHint), mode_(std::move(mode)), device_(std::move(device)),
      tempDir_(std::move(tempDir))
{
    setObjectName("formMain");
    // The label's 298 by 33 plus the margin of 4 on each side: 306 by 41.
    setFixedSize(298 + 2 * 4, 33 + 2 * 4);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0)); // sky blue
    setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    Label1_ = new QLabel("Connecting to PDA...", this);
    Label1_->setObjectName("Label1");
    QFont bold = Label1_->font();
    bold.setBold(true);
    Label1_->setFont(bold);
    Label1_->setAlignment(Qt::AlignCenter);
    layout->addWidget(Label1_);
    if (auto *screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());

    showMessage = [this](const std::string &text) {
        QMessageBox::warning(this, "pdalink", QString::fromStdString(text));
    };
    TimerRun_ = new QTimer(this);
    TimerRun_->setObjectName("TimerRun");
    TimerRun_->setSingleShot(true);
    TimerRun_->setInterval(1000);
    connect(TimerRun_, &QTimer::timeout, this, &formMain::TimerRunTimer);
    TimerRun_->start();
}

void formMain::copying(const std::string &fileName)
{
    if (fileName.empty()) {
        // Deleting a null pointer is harmless, so an empty name may come without a copy before it.
        // The reset makes the next name build a new dialog.
        delete progress_;
        progress_ = nullptr;
        return;
    }
    if (!progress_) {
        progress_ = new QProgressDialog(this);
        progress_->setObjectName("copyProgress");
        progress_->setWindowTitle("Copying files ...");
        progress_->setCancelButton(nullptr);
        // Equal limits show a busy bar, as the number of files is not known here; a minimum
        // duration of 0 makes it appear without Qt's usual delay.
        progress_->setRange(0, 0);
        progress_->setMinimumDuration(0);
    }
    progress_->setLabelText("Copy file : " + QString::fromStdString(fileName));
    // The job runs in the GUI thread and holds up the event loop, so the new text would not be
    // painted without this.
    QApplication::processEvents();
}

void formMain::TimerRunTimer()
{
    TimerRun_->stop();
    JobSink sink;
    // Looks up showMessage at each message, so a handler set after construction is used.
    sink.show = [this](const std::string &text) { showMessage(text); };
    sink.status = [this](const std::string &text) {
        Label1_->setText(QString::fromStdString(text));
        QApplication::processEvents();
    };
    sink.copying = [this](const std::string &name) { copying(name); };
    // Blocks until the job is over, including the time a settings dialog is open.
    exitCode_ = runJob(mode_, device_, tempDir_, sink, openSettings);
    // Sent before close, because closing the last window makes Qt quit with code 0 and the job's
    // own code has to be queued first.
    emit finished(exitCode_);
    close();
}

} // namespace pdalink
