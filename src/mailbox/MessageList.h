#pragma once
// The message list of one folder, built from the mailbox lines: one row per
// record, in record-number order (record n on grid row n + 1). Pure code; the
// window shows the rows through a small table model.
#include "mailbox/MailboxFormat.h"

#include <array>

constexpr int ListColumns = 5; // status, correspondent, date, size, subject
constexpr int InitialListRows = 32; // header row and 31 data rows

struct TListRow {
    std::array<std::string, ListColumns> Cells;
};

// The grid's cells: Rows[r - 1] is grid row r; RowCount counts the header row and
// only grows.
struct TListGrid {
    int RowCount = InitialListRows;
    std::vector<TListRow> Rows = std::vector<TListRow>(InitialListRows - 1);

    void SetRowCount(int Count);
    const std::string& Cell(int Col, int Row) const;
};

// Clears every data row, then fills the rows of Folder's records. One pass over the
// lines plus one walk through each record, so linear in the number of lines; a list
// of several stretches of StretchLines lines is walked by several threads (at most
// eight). Small stretches are for tests.
void FillList(const TLines& Lines, int Folder, TListGrid& Grid, std::size_t StretchLines = 1 << 18);

// The list's short date: "Tue, 5 Mar 2002 10:00:00 +0100" gives "05/03/2002"; a
// value that already holds "/" keeps its first ten characters.
std::string FormatListDate(std::string_view Value);
