// ExportDialog: what every export dialog shares. The target-folder row (edit 101 and the
// folder button 112), the output-file edit 102 with the file gate, the status text 1010,
// the progress bar, and the buttons 1001 (run), 1002 (Cancel) and 998 (Help). Running
// disables every control but the status text and Cancel, whose click then only sets the
// cancel flag the writer checks once per relevé. The dialog is the writer's meter.
#pragma once

#include <QDialog>

#include <functional>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "core/prompt.h"

class QButtonGroup;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace exporting
{
class EXPORT;
}

namespace exporting::ui
{

// The species list's ecological database, attached while a dialog that offers its items is open.
class EcoAttached
{
  public:
    EcoAttached();
    ~EcoAttached();
    EcoAttached(const EcoAttached &) = delete;
    EcoAttached &operator=(const EcoAttached &) = delete;

  private:
    bool attached_ = false;
};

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
    QLineEdit *addFileEdit(const std::string &file, const QString &label = tr("File name"));
    // The folder (PROPERDIR form) and the right-trimmed file name of the edits.
    std::string folder() const;
    std::string fileName() const;

    // A multi-selection list `listId` of the labels, with the buttons 107 "&Load" and 108
    // "&Save" of the saved choice ([Preferences] `key`: item numbers joined with ","; numbers
    // beyond the list are ignored). `changed` runs whenever the choice or its enabling changes.
    QListWidget *addItemList(const std::vector<std::string> &labels, const std::string &key,
                             std::function<void()> changed, const char *listId = "103");
    // The chosen item numbers (from 1) in list order.
    std::vector<int> chosenItems() const;
    // Enables or disables the list and its buttons (as their rules allow).
    void enableItemList(bool on);

    // The gate of the run button; the file gate unless changed.
    std::function<bool()> gate;
    // The run: fills the options and calls the writer.
    std::function<void(ExportDialog &)> run;
    // A dialog that stays open after a run enables its controls again and then runs
    // afterRun (which restores the enabling rules); the others close.
    bool staysOpen = false;
    std::function<void()> afterRun;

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
    QListWidget *items_ = nullptr;
    QPushButton *load_ = nullptr;
    QPushButton *save_ = nullptr;
    std::string choiceKey_;
    bool itemsOn_ = true;
    std::vector<int> savedChoice() const;
    void updateItemButtons();
    void pickFolder();
    void folderEdited();
    void runExport();
};

// A radio group titled `title` whose buttons {objectName, caption} carry the values 1, 2, ...
// in the given order, the one of value `checked` on.
QButtonGroup *radios(QWidget *parent, QVBoxLayout *into, const QString &title,
                     std::initializer_list<std::pair<const char *, const char *>> buttons, int checked);

} // namespace exporting::ui
