#pragma once

#include <QHash>

class QTableView;

// Keeps the columns of a read-only list wide enough for what they show: each
// time the model is filled again, every column grows to fit its header and
// the rows on screen (a date-time "2026-12-13 10:00:00" is never cut to
// "2026-12-13 …"). A column is never made narrower than the width given for
// it in `minimumWidths` (column → pixels), so the widths a window is laid out
// with stay the least a column gets.
namespace GridFit {

void fitOnReload(QTableView *grid, const QHash<int, int> &minimumWidths = {});
void fitNow(QTableView *grid, const QHash<int, int> &minimumWidths = {});

} // namespace GridFit
