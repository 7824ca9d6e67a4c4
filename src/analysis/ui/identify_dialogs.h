// The identification's windows: "_classify_associa" with its "_Classify_associa_options",
// and "_classify_syndiat". Each collects the settings, and its Execute button runs the
// identification behind the dialog's own meter, whose Cancel stops the run (and the
// outside program with it).
#pragma once

#include <QDialog>

#include "analysis/identify.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace analysis::ui
{

// The part both identification dialogs share: meter, status, folder, Save and the buttons.
class IdentifyDialogBase : public QDialog
{
  public:
    IdentifyDialogBase(IDENTIFY &identify, QWidget *parent);
    bool executed() const { return executed_; }

  protected:
    // Lays out the shared controls below `body`; the captions are the program's own.
    void finish(QLayout *body, const QString &folderTip, const char *folderId, const QString &execute,
                const QString &cancel, int helpTopic);
    virtual void run(core::Progress &meter, bool &cancel) = 0;
    virtual void saveToggled() {}
    IDENTIFY &identify_;
    QSpinBox *store_ = nullptr;
    QCheckBox *save_ = nullptr;
    QLineEdit *folder_ = nullptr;
    QPushButton *folderButton_ = nullptr;
    QProgressBar *meter_ = nullptr;
    QLabel *status_ = nullptr;
    QPushButton *execute_ = nullptr;
    QPushButton *cancel_ = nullptr;

  private:
    void chooseFolder();
    void executeRun();
    bool running_ = false;
    bool cancelFlag_ = false;
    bool executed_ = false;
};

class AssociaDialog : public IdentifyDialogBase
{
  public:
    AssociaDialog(IDENTIFY &identify, const std::vector<ReferenceSystem> &systems, QWidget *parent = nullptr);

  private:
    void run(core::Progress &meter, bool &cancel) override;
    void saveToggled() override;
    std::vector<ReferenceSystem> systems_;
    QComboBox *system_ = nullptr;
    QCheckBox *diagnostics_ = nullptr;
};

class AssociaOptionsDialog : public QDialog
{
  public:
    AssociaOptionsDialog(AssociaOptions &options, QWidget *parent = nullptr);

  private:
    void show(const AssociaOptions &o);
    AssociaOptions &options_;
    QComboBox *ranking_ = nullptr;
    QCheckBox *ignore_ = nullptr;
    QDoubleSpinBox *weight_ = nullptr;
    QDoubleSpinBox *extra_ = nullptr;
    QDoubleSpinBox *power_ = nullptr;
    QSpinBox *maxDif_ = nullptr;
    QSpinBox *altern_ = nullptr;
};

class SyndiatDialog : public IdentifyDialogBase
{
  public:
    SyndiatDialog(IDENTIFY &identify, const std::vector<ReferenceSystem> &systems,
                  const std::vector<ReferenceSystem> &optionSets, QWidget *parent = nullptr);

  private:
    void run(core::Progress &meter, bool &cancel) override;
    std::vector<ReferenceSystem> systems_, optionSets_;
    QComboBox *system_ = nullptr;
    QComboBox *optionSet_ = nullptr;
    QRadioButton *batch_ = nullptr;
    QRadioButton *interactive_ = nullptr;
};

// Makes IDENTIFY show these windows over `parent`; null takes them away.
void installIdentifyDialogs(QWidget *parent);

} // namespace analysis::ui
