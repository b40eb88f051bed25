/*
 * Shows the cells of a TListGrid in a Qt view without copying them. Rows is the row count the view
 * has been told; Refresh changes it after the grid is refilled, between the begin and end calls Qt
 * needs to keep its selection right. Model rows count from 0 and grid rows from 1, so data adds
 * one before reading a cell. The free functions measure text for the window that sizes the
 * columns.
 */
#include "mailwindow/MessageListModel.h"

#include "platform/CodePage.h"

#include <QFont>
#include <QFontMetrics>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

bool Unread(const TListGrid& Grid, int Row) { return Grid.Cell(0, Row) == "N"; }

// The grid row after which every row of the grid is empty.
int LastFilledRow(const TListGrid& Grid)
{
    // Scans from the bottom, so empty rows between filled ones still count: with cells only in
    // rows 1 and 3 of 10 the result is 3.
    for (int r = static_cast<int>(Grid.Rows.size()); r > 0; --r)
        for (const std::string& cell : Grid.Rows[static_cast<std::size_t>(r - 1)].Cells)
            if (!cell.empty())
                return r;
    return 0;
}

} // namespace

TMessageListModel::TMessageListModel(const TListGrid& Grid, QObject* Parent) : QAbstractTableModel(Parent), Grid(Grid)
{}

int TMessageListModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : Rows; }

int TMessageListModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : ListColumns; }

QVariant TMessageListModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid())
        return {};
    const int row = Index.row() + 1;
    if (Role == Qt::FontRole) {
        if (!Unread(Grid, row))
            return {};
        // Only the weight: the view's own font gives the rest.
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (Role != Qt::DisplayRole && Role != Qt::AccessibleTextRole)
        return {};
    return ToQt(Grid.Cell(Index.column(), row));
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

void TMessageListModel::Refresh(int Records)
{
    // The larger of the two counts, capped by the rows the grid has: last filled row 3 and 5
    // records in a grid of 10 give 5 rows.
    const int rows = std::min(static_cast<int>(Grid.Rows.size()), std::max(LastFilledRow(Grid), Records));
    if (rows > Rows) {
        beginInsertRows(QModelIndex(), Rows, rows - 1);
        Rows = rows;
        endInsertRows();
    } else if (rows < Rows) {
        beginRemoveRows(QModelIndex(), rows, Rows - 1);
        Rows = rows;
        endRemoveRows();
    }
    // Rows that were already there may hold other cells now, so the whole table is announced; with
    // no row there is no valid index to announce.
    if (Rows > 0)
        emit dataChanged(index(0, 0), index(Rows - 1, ListColumns - 1), {Qt::DisplayRole, Qt::FontRole});
}

int ListCellPadding(const QWidget& Grid)
{
    const int margin = Grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &Grid) + 1;
    return 2 * margin + 1;
}

std::array<int, ListColumns> ListColumnWidths(const QFont& Font, int Padding,
                                              const std::array<int, ListColumns>& Minimum)
{
    QFont bold = Font;
    bold.setBold(true);
    // Fractional widths: a cell is cut as soon as its text is wider by a fraction.
    const QFontMetricsF metrics(bold);
    QChar widest = QLatin1Char('0');
    for (char c = '0'; c <= '9'; ++c)
        if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(c);
    // The whole text as well as its characters one by one, whichever is wider.
    const auto width = [&](const QString& Text) {
        qreal sum = 0;
        for (const QChar c : Text)
            sum += metrics.horizontalAdvance(c);
        // Rounded up before the padding is added: a text 61.2 wide with a padding of 7 needs 69,
        // not 68.
        return static_cast<int>(std::ceil(std::max(sum, metrics.horizontalAdvance(Text)))) + Padding;
    };
    int letter = 0;
    for (const char* status : {"N", "L", "A", "E", "I", "O", "T"})
        letter = std::max(letter, width(QLatin1String(status)));
    const QString date =
        QString(2, widest) + QLatin1Char('/') + QString(2, widest) + QLatin1Char('/') + QString(4, widest);

    std::array<int, ListColumns> widths = Minimum;
    widths[0] = std::max(widths[0], letter);
    widths[2] = std::max(widths[2], width(date));
    widths[3] = std::max(widths[3], width(QString(9, widest)));
    return widths;
}
