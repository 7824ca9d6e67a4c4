// The dictionary editor that was never finished: it lists the extended header fields of
// the loaded dictionary and offers edit controls, but saves nothing, whatever is pressed.
// The dialog "Modify_Dictionary" lives in the ui library and is installed as a window.
#pragma once

#include <string>
#include <vector>

namespace database
{

// One line of the list: an extended header field of the dictionary.
struct ModiDictionaryLine {
    std::string name;
    std::string type;
    int width = 0;
    int decimals = 0;
    std::string label; // the long description
    // The list's text: name, type, width and decimals in columns.
    std::string text() const;
};

struct ModiDictionaryForm {
    std::vector<ModiDictionaryLine> lines; // header fields from field 37 on
    std::vector<std::string> files;        // popup-list file names offered for "File name"
};

// The form of the loaded dictionary.
ModiDictionaryForm modiDictionaryForm();

// "Delete": asks whether the line's field should go, and changes nothing either way.
void modiDictionaryDelete(const ModiDictionaryLine &line);

class ModiDictionaryWindow
{
  public:
    virtual ~ModiDictionaryWindow() = default;
    // Shows "Modify_Dictionary" until "Exit".
    virtual void show(const ModiDictionaryForm &form) = 0;
};
void setModiDictionaryWindow(ModiDictionaryWindow *window); // the caller keeps ownership

// Shows the editor over the loaded dictionary (nothing without an installed window).
void MODIDICTIONARY();

} // namespace database
