// Small builders the command dialogs share: numbered combo boxes, edits with a picture, radio
// pairs, rows with a label, and reading an edit back as ANSI text.
#pragma once

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>

#include "core/prompt.h"

#include <optional>
#include <string>
#include <vector>

namespace database::ui
{

QComboBox *numberedCombo(QWidget *parent, const char *id, const std::vector<std::string> &items,
                         const std::string &preset, bool editable = false);
// The chosen item (the typed text of an editable combo); nullopt after telling the user of a
// character without an ANSI byte.
std::optional<std::string> comboText(const QComboBox &combo);
QLineEdit *numberedEdit(QWidget *parent, const char *id, const std::string &text, const std::string &picture,
                        int width = 0);
std::optional<std::string> editText(const QLineEdit &edit);
// Two radio buttons in a group box; `value` (1 or 2) checked.
QButtonGroup *radioPair(QWidget *parent, QGridLayout &grid, int row, const QString &title, int firstId,
                        const char *firstCaption, int secondId, const char *secondCaption, int value);
// Value (1 or 2) of a radio pair.
int radioValue(const QButtonGroup &group, int firstId);
// A right-aligned row holding only button 1 with `caption`, which closes the dialog.
QHBoxLayout *closingRow(QDialog &dialog, const QString &caption);
// Puts a label and a control on a row of the grid.
void labelledRow(QGridLayout &grid, int row, const QString &caption, QWidget *control);

// A dialog's own bar (and text line, where it has one) as the meter of the run it starts; the
// dialog's Cancel sets `stop`. Without a total the bar runs round as the count goes up.
class DialogMeter : public core::Progress
{
  public:
    DialogMeter(QProgressBar *bar, QLabel *text) : bar_(bar), text_(text) {}
    void setTotal(long long total) override { total_ = total; }
    void set(long long position) override;
    void setText(const std::string &text) override;
    bool cancelled() override;
    bool stop = false;

  private:
    QPointer<QProgressBar> bar_;
    QPointer<QLabel> text_;
    long long total_ = 0;
};

} // namespace database::ui
