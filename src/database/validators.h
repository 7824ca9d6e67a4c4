// The field validators the dictionary's check rules call (CHECK_1 ... CHECK_BLOK) and their
// helpers for dates and the Dutch atlas grid, registered as program functions of the
// expression engine by registerFieldValidators(), which start-up calls before the dictionary
// is loaded (the loader compiles the rules against the registry). The same call registers the
// query conditions' program functions BinScan(array, value, low, high) and GetRemarks(lCached).
//
// A rule runs on behalf of an editor: the header form (form mode: every field has a control
// and the values being edited are at hand), or table editing, the list form and the query's
// value dialog (control mode: one control, the values only in the list form). The editor
// describes itself in an EditContext and installs it with an EditScope for the duration of
// the rule; the validators read and write only through it. Without an installed context a
// validator accepts.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/value.h"

namespace database
{

enum class EditMode { Form, Control };

// An edit control as a rule sees it. value() is the value the control holds: the text of a
// character field (ANSI), or a number; setValue puts a value into it (and repaints it).
class EditControl
{
  public:
    virtual ~EditControl() = default;
    virtual xbase::Value value() const = 0;
    virtual void setValue(const xbase::Value &value) = 0;
};

// A control over a value in memory, for callers without windows (the batch check, tests).
class ValueControl : public EditControl
{
  public:
    explicit ValueControl(xbase::Value value = {}) : value_(std::move(value)) {}
    xbase::Value value() const override { return value_; }
    void setValue(const xbase::Value &value) override { value_ = value; }

  private:
    xbase::Value value_;
};

// One header field as the rules need it.
struct FieldLayout {
    std::string name; // as the table names it
    char type = 'C';
    int width = 0;
    int decimals = 0;
    std::string label; // the long label, ANSI
};
// The fields of the open header table from its dictionary rows (GLOBAL aDictHab).
std::vector<FieldLayout> headerLayout();

// The stored record of the relevé being edited, as the coordinate fillers of control mode
// reach it.
class ReleveStore
{
  public:
    virtual ~ReleveStore() = default;
    virtual bool hasField(std::string_view name) const = 0;
    // A numeric field's value; a character field read as a number; 0 when absent.
    virtual double number(std::string_view name) const = 0;
    // Writes the values (numbers into numeric or character fields, texts into character
    // fields) under the header table's file lock and stamps the relevé as changed in the
    // provenance table. False when nothing was written (the lock refused, no record).
    virtual bool write(const std::vector<std::pair<std::string, xbase::Value>> &values) = 0;
};

// The current record of the open header table "hab", stamped through the provenance table
// of the open database (OADMIN).
class HabReleveStore : public ReleveStore
{
  public:
    bool hasField(std::string_view name) const override;
    double number(std::string_view name) const override;
    bool write(const std::vector<std::pair<std::string, xbase::Value>> &values) override;
};

// What a rule may see and change of the editor that runs it. Fields are numbered from 1 as
// in the header table; element n - 1 of each vector belongs to field n.
struct EditContext {
    EditMode mode = EditMode::Form;
    // Form mode: each field's control, null where the field has none.
    std::vector<EditControl *> controls;
    // Control mode: the one control in use; its value is the value under test.
    EditControl *control = nullptr;
    // The values being edited (form mode; in control mode only the list form has them) and
    // the values as loaded (form mode). Null when absent.
    xbase::Array *values = nullptr;
    const xbase::Array *loaded = nullptr;
    // Names, types and widths of the fields; empty: headerLayout() when first needed.
    std::vector<FieldLayout> fields;
    // The batch check: the validators that honour it show no message.
    bool silent = false;
    // Control mode: the stored record of the relevé being edited; null when it has none (a
    // relevé not saved yet), and then nothing is written.
    ReleveStore *stored = nullptr;
    // Today's date for the date checks.
    std::function<xbase::Date()> today;
};

// Installs a context for its lifetime; the one installed before comes back afterwards.
class EditScope
{
  public:
    explicit EditScope(EditContext &context);
    ~EditScope();
    EditScope(const EditScope &) = delete;
    EditScope &operator=(const EditScope &) = delete;

  private:
    EditContext *previous_;
};
// The installed context; null when none is.
EditContext *currentEdit();

// Registers the validators and helpers below in the global function registry. Start-up
// calls it once, before the dictionary is loaded.
void registerFieldValidators();

// ---- The validators, on the installed context. True accepts the value. ----------------

bool CHECK_1(int nField, const std::string &cCondition, bool lPad = false);
bool CHECK_2(int nField, int nList, bool lPad = false);
// The field's value padded on the left with "0" to the field's width; always true.
bool CHECK_3(int nField);
bool CHECK_4(int nField, const std::string &cAllowed);
bool CHECK_5(int nField);
bool CHECK_UTM(int nField);
bool CHECK_LNGLAT(int nField);
bool CHECK_KVD(int nField);
// Without a range, 0 to 280 for axis 1 and 300 to 619 for any other.
bool CHECK_COORD(int nField, int nAxis);
bool CHECK_COORD(int nField, int nAxis, double nMin, double nMax);
// cBlock null: the field's own value.
bool CHECK_BLOK(int nField, const std::string *cBlock = nullptr, bool lShowMsg = true);

// ---- Helpers ---------------------------------------------------------------------------

// Letter and digit of an old atlas sheet to the two-digit sheet number; "  " when unknown.
std::string KAARTBLAD(std::string_view cSheet);
// An old quarter code to the new kilometre-square code; other codes unchanged.
std::string CONV_KWARTIERHOK(std::string_view cQuarter);
// An old block code (sheet, hour square, quarter) in the new numbering.
std::string OUDHOKJE(std::string_view cSheet, std::string_view cHour, std::string_view cQuarter);
bool LEAPYEAR(int nYear);
// "yyyymmdd" naming a day from the year 1500 on.
bool VALIDDATE(std::string_view cDate);
// As VALIDDATE; "yyyy" stands for 1 January and "yyyymm" for the first of the month.
bool VALIDDATEEX(std::string_view cDate);

} // namespace database
