// The picker of bibliographic reference codes ("Popup_Qrncodes32") over pwrefenc.dbf of the
// dictionary folder, opened as "ref" with its own index file: tag 1 orders by the reference
// code, tag 2 is the display order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QTableWidget;
class QWidget;

namespace core::ui
{

// The header form's value of field 3 (the relevé's reference) while the form is open; the
// form registers it, and the picker opens on that reference when it serves a control.
using FormReference = std::function<std::optional<std::string>()>;
void setFormReference(FormReference reference); // null removes it

// Opens on the reference at or after the current code (the form's reference for a control,
// the value otherwise), shown in display order. With a choice the line edit gets the
// record's reference code and the focus and the code is returned; without one the current
// value is returned. A reference table that will not open is reported and nothing opens.
std::string REF_CODE(QLineEdit *edit);
std::string REF_CODE(const std::string &value, QWidget *parent = nullptr);

// The texts of the "ref" record's fields under the browse's visible columns ("Yes"/"No" for
// logicals); empty when "ref" is not open.
std::vector<std::string> AFIELDS(const QTableWidget &browse);

} // namespace core::ui
