// The dialog of the field-edition import.
#pragma once

class QWidget;

namespace importing
{
struct XmlCeOptions;
}

namespace importing::ui
{

// "IMPORT_XML_CE" over `parent`: true for "&Oke", which takes the options.
bool xmlCeDialog(QWidget *parent, XmlCeOptions &options);

} // namespace importing::ui
