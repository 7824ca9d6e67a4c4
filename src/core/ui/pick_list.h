// The pick list of a header field's popup list ("PickList_") and the button that opens the
// picker a field's popup number calls for. Codes are the lists' own bytes (OEM, as stored in
// the tables); a line edit shows them decoded.
#pragma once

#include <string>

class QLineEdit;
class QWidget;

namespace core::ui
{

// Pick list over list `nList` (GLOBAL::aHelpLst[nList - 1]) with incremental search on the
// descriptions. It opens on the row whose trimmed code is the current value, else on the
// second row. With a choice the line edit gets the chosen code and the focus and the code is
// returned; without one the current value is returned and the line edit is left as it is.
// An empty or unknown list says "Popup list is empty".
std::string POPUP(int nList, QLineEdit *edit);
std::string POPUP(int nList, const std::string &value, QWidget *parent = nullptr);

// By the field's popup number: above 0 the pick list of that list, -1 and -3 the reference
// picker (REF_CODE), 0 "No popup list available", other numbers nothing. Returns the chosen
// code, or the current value.
std::string BUTTONCLICK(int nPopup, QLineEdit *edit);
std::string BUTTONCLICK(int nPopup, const std::string &value, QWidget *parent = nullptr);

} // namespace core::ui
