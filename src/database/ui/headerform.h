// The header form: the header fields of one relevé on up to six tab pages ("Form &1" ...
// "Form &6") placed by placeFormFields, each an edit control named by its field name with
// the field's picture and rule, the remarks box on page 1, and the Next, Previous, Save,
// Exit and Help buttons. EDITHEADER opens it, ADDRELEVE adds a relevé through it and then
// the species entry, EDITSPECIES stores the species entry's rows.
#pragma once

#include <QDialog>

#include "database/validators.h"
#include "xbase/value.h"

#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace database::ui
{

// The form's key handler of an edit control: F5 opens the field's popup list (above 0), the
// references list (-1), nothing (-2, -3), or says "No popup list available" (0). True when
// the key was F5.
bool _KEYDOWN(int nKey, int nList, QLineEdit *oGet);

class HeaderForm : public QDialog
{
    Q_OBJECT
  public:
    // Over the values of GETHABDATA; `order` the database's field order.
    HeaderForm(const std::vector<int> &order, xbase::Array values, bool lNew, bool readOnly,
               QWidget *parent = nullptr);
    ~HeaderForm() override;

    // True once a save succeeded.
    bool saved() const { return saved_; }
    const xbase::Array &values() const { return values_; }
    // The values from the controls (GETBLOCK's set half for every control).
    void collect();
    bool changed();

  protected:
    void reject() override; // Escape: as Exit
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    class Control;
    bool save();
    void step(int direction);
    void exitForm();
    void load(xbase::Array values);
    void refreshButtons();
    bool runRule(int field);

    xbase::Array values_;
    xbase::Array loaded_;
    bool new_;
    bool readOnly_;
    bool saved_ = false;
    std::vector<std::unique_ptr<Control>> controls_; // by field number - 1, null without control
    QPlainTextEdit *remarks_ = nullptr;
    QTabWidget *tabs_ = nullptr;
    QCheckBox *confirm_ = nullptr;
    QPushButton *next_ = nullptr;
    QPushButton *previous_ = nullptr;
    EditContext context_;
    std::vector<std::pair<QLineEdit *, int>> lists_; // each edit's popup-list number
};

} // namespace database::ui

namespace database
{

// Header form for the current relevé of "hab", or a new one; true when it was saved. The
// list form takes over on screens narrower than 800 pixels.
bool EDITHEADER(bool lNew);
// The list form for small screens ("edit_record_700", "_500" or "_300" by the main window's
// height): one row per entry of `aForm`, edited in the value column; saves with SAVERECORD
// without the mandatory checks. True when the last save succeeded.
bool BROWSERECORD(const std::vector<int> &aForm, xbase::Array values, bool lNew, bool lReadOnly);
// New relevé: the header form, then the species entry.
void ADDRELEVE();
// The species entry of the current relevé and the storing of its rows. A species table that
// will not lock is reported and the entry offered again, with its rows, until it is stored or
// cancelled. True when rows were stored.
bool EDITSPECIES(bool lNew);

} // namespace database
