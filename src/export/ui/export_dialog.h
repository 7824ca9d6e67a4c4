// ExportDialog: what every export dialog shares. The target-folder row (edit 101 and the
// folder button 112), the output-file edit 102 with the file gate, the status text 1010,
// the progress bar, and the buttons 1001 (run), 1002 (Cancel) and 998 (Help). Running
// disables every control but the status text and Cancel, whose click then only sets the
// cancel flag the writer checks once per relevé. The dialog is the writer's meter.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "core/prompt.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace exporting
{
class EXPORT;
}

namespace exporting::ui
{

class ExportDialog : public QDialog, public core::Progress
{
    Q_OBJECT

  public:
    // `progressId` 114, or 115 in the dialogs that name it so.
    ExportDialog(EXPORT &owner, const char *resource, const QString &caption, int helpTopic,
                 const QString &runCaption = QStringLiteral("&Export"), const char *progressId = "114");

    // The body of the dialog, between the folder row and the status line.
    QVBoxLayout *body() const { return body_; }
    // Adds the output-file edit 102 with the file gate, preset to `file`.
    QLineEdit *addFileEdit(const std::string &file);
    // The folder (PROPERDIR form) and the right-trimmed file name of the edits.
    std::string folder() const;
    std::string fileName() const;

    // The gate of the run button; the file gate unless changed.
    std::function<bool()> gate;
    // The run: fills the options and calls the writer.
    std::function<void(ExportDialog &)> run;

    // FILEEXISTS without erasing: an empty name, an existing file the user does not agree to
    // overwrite (asked once per name) or a folder that takes no new file fail.
    bool fileGate();

    bool lCancel = false;
    bool running() const { return running_; }

    // core::Progress
    void setTotal(long long total) override;
    void set(long long position) override;
    void setText(const std::string &text) override;
    bool cancelled() override;

  private:
    EXPORT &owner_;
    QVBoxLayout *body_ = nullptr;
    QLineEdit *folder_ = nullptr;
    QLineEdit *file_ = nullptr;
    QLabel *status_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPushButton *cancel_ = nullptr;
    std::string agreed_;
    bool running_ = false;
    void pickFolder();
    void folderEdited();
    void runExport();
};


} // namespace exporting::ui
