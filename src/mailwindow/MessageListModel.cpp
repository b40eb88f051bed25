#include "mailwindow/MessageListModel.h"

#include "platform/CodePage.h"

TMessageListModel::TMessageListModel(const TListGrid& Grid, QObject* Parent)
    : QAbstractTableModel(Parent), Grid(Grid), Rows(static_cast<int>(Grid.Rows.size()))
{
}

int TMessageListModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : Rows; }

int TMessageListModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : ListColumns; }

QVariant TMessageListModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid() || (Role != Qt::DisplayRole && Role != Qt::AccessibleTextRole))
        return {};
    return ToQt(Grid.Cell(Index.column(), Index.row() + 1));
}

QVariant TMessageListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(Section, Orientation, Role);
    static const char* const titles[ListColumns] = {"S", "Correspondant", "Date", "Taille", "Objet"};
    if (Section < 0 || Section >= ListColumns)
        return {};
    return QString::fromLatin1(titles[Section]);
}

void TMessageListModel::Refresh()
{
    const int rows = static_cast<int>(Grid.Rows.size());
    if (rows > Rows) {
        beginInsertRows(QModelIndex(), Rows, rows - 1);
        Rows = rows;
        endInsertRows();
    }
    if (Rows > 0)
        emit dataChanged(index(0, 0), index(Rows - 1, ListColumns - 1), {Qt::DisplayRole});
}
