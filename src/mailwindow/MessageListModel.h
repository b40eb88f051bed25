#pragma once
// The grid's view of the list cells: a thin table model over TListGrid, so that
// 10,000 rows cost one vector of strings and the view asks only for what it shows.
#include "mailbox/MessageList.h"

#include <QAbstractTableModel>

class TMessageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMessageListModel(const TListGrid& Grid, QObject* Parent = nullptr);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

    // The cells were refilled: tells the view, adding the rows the grid grew by,
    // without disturbing its cursor or selection.
    void Refresh();

private:
    const TListGrid& Grid;
    int Rows = 0;
};
