// Table columns as wide as what they show: the design's widths are kept as the least, and a
// column grows to its caption and to the widest of its rows in sight, in the view's fonts.
#pragma once

class QTableView;

namespace core::ui
{

// The width the caption of `column` needs in the view's header.
int captionWidth(const QTableView &view, int column);

// Widens (never narrows) every shown column of the view to its caption and its rows in sight;
// a stretched last column is left to the view. Views of names that must still cut their text
// cut it in the middle (setTextElideMode), so rows that begin alike stay apart.
// With `narrow`, a column wider than it needs is also narrowed to that (the view's default
// widths, not the design's).
void fitColumns(QTableView &view, bool narrow = false);

// The width the view needs to show all its shown columns beside a vertical scroll bar.
int columnsWidth(const QTableView &view);

// fitColumns now and whenever the view's model is reset or gains rows.
void keepColumnsFitted(QTableView &view);

} // namespace core::ui
