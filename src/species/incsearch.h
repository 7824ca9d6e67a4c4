// The incremental search of the species-list browse, GUI-free: key codes go in (digits for a
// species number, letters for the name code of tag 3 or 4, blank for the genus restriction,
// Backspace, Escape and Enter); the search works on the list's work area and on the search
// data of its SPECIES object (nTag, cKey, lNumKey, cFilter1), and leaves the search-line text
// and the beep requests for the dialog to show and sound.
#pragma once

#include <string>

namespace species
{

class SPECIES;

class SpeciesSearch
{
  public:
    // The key codes the dialogs translate their key events into.
    static constexpr int kBackspace = 8;
    static constexpr int kEnter = 13;
    static constexpr int kEscape = 27;
    static constexpr int kBlank = 32;

    explicit SpeciesSearch(SPECIES &owner) : s_(owner) {}

    // One key; 1 when Enter ended a search, else 0.
    int Key(int nKey);

    // The browse column the cursor is in (1 scientific name, 2 common name); the browse
    // tells the search when it changes.
    void setColumn(int nColumn) { column_ = nColumn; }
    int column() const { return column_; }
    // The letter tag of the current column (3 or 4; 3 in the editor).
    int letterTag() const;

    // The search-line text.
    const std::string &sayKey() const { return sayKey_; }
    void setSayKey(std::string text) { sayKey_ = std::move(text); }
    // Beep requests since the object was made (each one also sounds through SPECIES::Beep).
    int beeps() const { return beeps_; }
    // The search line's resting text "...-...".
    static std::string restingText() { return "...-..."; }

    // The edition whose name code is eight characters long ("XXX-XXXXX").
    void setLongCode(bool lLong) { longCode_ = lLong; }
    size_t maxKey() const { return longCode_ ? 8 : 6; }

    // Drops the genus restriction (cFilter1 := "" and the list's filter set again).
    void dropGenus();
    // Shows number, " - " and name of the positioned record in the search line.
    void sayCurrent();

  private:
    void beep();
    void enter(int &result);
    void genus();
    void letter(char c);
    void show();
    void scope();

    SPECIES &s_;
    int column_ = 1;
    int letterTag_ = 3; // the tag the letters were last searched on
    std::string sayKey_ = "...-...";
    int beeps_ = 0;
    bool longCode_ = false;
};

} // namespace species
