// The remarks text of a relevé. Characters 1-56 live in the header field REMARKS; the rest is
// cut into 25-character pieces, one remarks.dbf record each, in record order. The pieces are
// joined as they are stored (a blank at the end of a piece is part of the text) and only the
// whole text is trimmed.
//
// Writers take the file locks of the header table ("hab") and the remarks table ("rem")
// before they write the header field, so a refused lock writes nothing; SAVEREMARKS then
// stores the rest under the remarks lock it finds held (or takes it itself).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace core
{

// Characters of the remarks text kept in the header field REMARKS, and per remarks record.
inline constexpr size_t kRemarksHeadWidth = 56;
inline constexpr size_t kRemarksPieceWidth = 25;

// The full remarks of the current relevé of "hab": the header field REMARKS followed by the
// REMARKS of every remarks record of the relevé in index order, trimmed on both sides.
// With `cached` and the same relevé of the same header table as the last call, the text
// read then is returned. Every SAVEREMARKS and every database open forgets it.
// "" when "hab" is not open.
std::string GETREMARKS(bool cached = false);

// Stores characters 57 onwards of `text` for relevé `releve` in the remarks table: the
// relevé's records in index order receive the pieces, records beyond them are emptied and
// deleted, further pieces are appended. A text of 56 characters or less deletes every remarks
// record of the relevé. Takes the file lock of "rem" unless it is held already (and releases
// only a lock it took). False when "rem" is not open or the lock is refused: nothing changed.
bool SAVEREMARKS(long releve, std::string_view text);

// The pieces stored in the remarks table for `text` (characters 57 on, 25 each).
std::vector<std::string> remarksPieces(std::string_view text);

// Forgets the text GETREMARKS keeps (a database closed or reopened).
void forgetRemarks();

} // namespace core
