#pragma once
// The grid's view of the list cells: a thin table model over TListGrid, so that
// 10,000 rows cost one vector of strings and the view asks only for what it shows.
#include "mailbox/MessageList.h"

#include <QAbstractTableModel>

#include <array>

class QFont;

class TMessageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMessageListModel(const TListGrid& Grid, QObject* Parent = nullptr);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    // Unread rows (status "N") come in bold.
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

    // The cells were refilled. The view shows the grid's rows up to the last one
    // that holds a record, and at least Records rows (a record without any cell
    // still has its row): the empty rows the grid keeps below, after a larger
    // folder or mailbox, cannot be scrolled to. The cursor and the selection stay
    // where they are as long as their rows do.
    void Refresh(int Records);

private:
    const TListGrid& Grid;
    int Rows = 0;
};

// Text padding of a cell of the grid: the item delegate's margins on both sides
// and the grid line.
int ListCellPadding(const QWidget& Grid);

// Widths of the list's columns for the grid's font: each column at least the given
// minimum and, for the status, date and size columns, at least as wide as their
// widest value ("00/00/0000", nine digits, the widest status letter) in bold,
// as unread rows show them, plus Padding.
std::array<int, ListColumns> ListColumnWidths(const QFont& Font, int Padding,
                                              const std::array<int, ListColumns>& Minimum);
