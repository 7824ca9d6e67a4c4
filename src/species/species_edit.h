// The species-list editor without its windows: opening the list writable for the manager, the
// twelve values of the record form as they are loaded for editing a record, adding a new
// species or a synonym, the checks of the number and letter-code fields, saving under the
// list's file lock, deleting, and packing the deleted records away on close.
//
// Form texts are held in ANSI (the tables hold OEM text; the scientific name is deciphered
// first). The author text and the common name keep their whole length: a memo is neither
// padded nor cut here, the form only pads what it shows.
#pragma once

#include <optional>
#include <string>

#include "species/flora.h"

namespace xbase
{
class WorkArea;
}

namespace species
{

// The record form's modes.
enum class FormMode { Edit = 1, New = 2, Synonym = 3 };

// What the record form shows, by the fields the list has.
struct ListFields {
    bool native = false;     // NATIVENAME
    bool nativeMemo = false; // ... held as a memo
    int nativeWidth = 0;     // its width as a character field
    bool author = false;     // AUTHOR
    bool remarks = false;    // REMARKS (the author text when there is no AUTHOR)
    int remarksWidth = 0;    // REMARKS as a character field; 0 for a memo
    bool precis = false;     // PRECIS_GEN (and PRECIS_SPE)
    bool valid = false;      // VALID_NR
    bool oldSpecNr = false;  // OLDSPECNR
    bool oldLetCode = false; // OLDLETCODE
    int codeWidth = 7;       // LETTERCODE: 7 with layers, 8 without
    bool authorText() const { return author || remarks; }
};
ListFields listFields(const xbase::WorkArea &area);

// The form's resource: "Species_Form_Southafr32" with PRECIS_GEN, "Species_Form_Basic32"
// with neither common name nor author text, "Species_Form_Plus32" with both, else
// "Species_Form_General_Int32".
std::string speciesFormResource(const ListFields &fields);

// The twelve values of the form, with the mode and the lock they were loaded with.
struct SpeciesForm {
    FormMode nMode = FormMode::Edit;
    std::string cTitle;
    bool lSynonym = false;
    bool lLocked = false; // an accepted name below 90000 of a protected list, in edit mode
    int nNumber = 0;      // 1 SPECIES_NR
    std::string cCode;    // 2 LETTERCODE (its field's width)
    std::string cName;    // 3 ABBREVIAT deciphered, right-trimmed
    std::string cShort;   // 4 SHORTNAME, right-trimmed
    std::string cNative;  // 5 NATIVENAME (lists with it)
    std::string cAuthor;  // 6 AUTHOR, else REMARKS (lists with either)
    std::string cGenus;   // 7 PRECIS_GEN
    std::string cSpecies; // 8 PRECIS_SPE
    int nOldNumber = 0;   // 9 the number before editing
    std::string cOldCode; // 10 the letter code before editing
    int nValid = 0;       // 11 VALID_NR
    int nOldValid = 0;    // 12 the accepted number before editing

    // Save is offered unless the record is locked, or once the Synonym box is ticked.
    bool saveEnabled() const { return !lLocked || lSynonym; }
};

// The number a new record of the list is given: one above the highest the list holds (at
// least `from`, which is at least 1) while that is at most 99999, else the lowest number from
// `from` that no record holds; deleted records count. 0 when every one is taken.
int newSpeciesNumber(xbase::WorkArea &area, int from);

class SpeciesEditor
{
  public:
    // The editor of the list `cName` (open in the workspace under that name); the manager
    // may change it. Checks and the form work at once; Begin and End frame a session.
    SpeciesEditor(FLORA &flora, std::string cName);
    SpeciesEditor(const SpeciesEditor &) = delete;
    SpeciesEditor &operator=(const SpeciesEditor &) = delete;

    // For the manager the list is closed and opened again writable (shared). False when the
    // list cannot be opened at all (after the store's message).
    bool Begin();
    // Hands the list back read-only and shared. When records were deleted it first tries to
    // open the list exclusively and packs it under "Packing species list..."; when another
    // holder keeps it open, the deleted records stay hidden. True when the list was packed.
    bool End();

    const std::string &name() const { return cName_; }
    // "Modify species list " + the name in capitals.
    std::string title() const;
    bool manager() const { return manager_; }
    const ListFields &fields() const { return fields_; }
    // The list's work area (null when it is not open).
    xbase::WorkArea *area() const;
    const ListFlags &flags() const;

    // The list shows no record.
    bool empty() const;
    // The positioned record is a synonym.
    bool currentIsSynonym() const;
    // Whether the buttons apply: Edit and Delete, Add new, Add synonym.
    bool canEdit() const { return manager_ && !empty(); }
    bool canAdd() const { return manager_; }
    bool canAddSynonym() const { return manager_ && fields_.valid && !empty() && !currentIsSynonym(); }

    // The form values for a mode from the positioned record. New species and synonyms get
    // a new number (newSpeciesNumber, from 90000 in a protected list); when none is free the
    // user is told "No species number is free up to 99999" and nothing comes back.
    std::optional<SpeciesForm> Load(FormMode nMode);
    // The valid rule of the number fields: the value against the value before editing.
    bool ValidNumber(int nNew, int nOld);
    // The valid rule of the letter-code field.
    bool ValidLetterCode(const std::string &cNew, const std::string &cOld);
    // Checks the form and stores it under the list's file lock. False, with the form to stay
    // open, after "Form not completed" or a failed field check; false without a message when
    // the lock was refused.
    bool Save(SpeciesForm &form);
    // Deletes the positioned record after the rules and the question; true when deleted.
    bool Delete();
    int nDeleted() const { return nDeleted_; }

  private:
    FLORA &flora_;
    std::string cName_;
    bool manager_ = false;
    ListFields fields_;
    int nDeleted_ = 0;
};

} // namespace species
