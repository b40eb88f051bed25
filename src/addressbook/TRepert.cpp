/*
 * Shows the address book as four fields above a grid and passes the user's commands to a
 * TBookEditor, which holds the entries. A command reads the fields, lets the editor store them and
 * move, then calls Show to bring grid, group list and fields in line with the editor again. The
 * grid is read-only and its model reads straight from the editor, so Refresh must follow any
 * change. Text still in the fields reaches the editor at the next command or, at the latest, in
 * done.
 */
#include "addressbook/TRepert.h"

#include "platform/CodePage.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

// The editor's entries as the grid shows them: one row per entry, the four fields.
class TBookGridModel final : public QAbstractTableModel {
public:
    // Keeps a reference and copies no entry, so the editor must stay alive while the model is
    // read.
    TBookGridModel(const TBookEditor& Editor, QObject* Parent) : QAbstractTableModel(Parent), Editor(Editor) {}

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override
    {
        // A table's cells have no children, so only the invalid root index has rows.
        return Parent.isValid() ? 0 : Editor.EntryCount();
    }
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override { return Parent.isValid() ? 0 : 4; }

    QVariant data(const QModelIndex& Index, int Role) const override
    {
        // The row is checked against the editor because the editor may have shrunk before Refresh
        // tells the view.
        if (!Index.isValid() || Role != Qt::DisplayRole || Index.row() >= Editor.EntryCount())
            return {};
        // Model rows start at 0 and editor entries at 1.
        return ToQt(Editor.Entry(Index.row() + 1).Cells[static_cast<std::size_t>(Index.column())]);
    }

    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override
    {
        static const char* const titles[4] = {"Identité", "Email", "Commentaire", "Groupe"};
        if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < 4)
            return QString::fromUtf8(titles[Section]);
        return {};
    }

    // The entries changed: rows were added or removed, or cells written.
    void Refresh()
    {
        // A changed count resets the model, which makes the view drop its current row; Show
        // selects one again afterwards. With an equal count a repaint of the cells is enough and
        // the selection stays.
        if (Rows != Editor.EntryCount()) {
            beginResetModel();
            Rows = Editor.EntryCount();
            endResetModel();
        } else if (Rows > 0) {
            // Both corners are included; the test above keeps an empty book from producing row -1.
            emit dataChanged(index(0, 0), index(Rows - 1, 3));
        }
    }

private:
    const TBookEditor& Editor;
    // The count last announced to the view, which can lag behind the editor until Refresh.
    int Rows = 0;
};

namespace {

// Names are plain ASCII, while hints hold accented letters and are read as UTF-8.
QToolButton* ToolButton(QWidget* Parent, const char* Name, const char* Hint, QStyle::StandardPixmap Glyph)
{
    auto* button = new QToolButton(Parent);
    button->setObjectName(QLatin1String(Name));
    button->setIcon(Parent->style()->standardIcon(Glyph));
    button->setToolTip(QString::fromUtf8(Hint));
    button->setAccessibleName(QString::fromUtf8(Hint));
    button->setAutoRaise(true);
    return button;
}

QLineEdit* FieldEdit(QWidget* Parent, const char* Name)
{
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(QLatin1String(Name));
    // A book line has no length limit; the edit must not cut what it shows.
    edit->setMaxLength(INT_MAX);
    return edit;
}

} // namespace

TRepert::TRepert(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("TRepert"));
    setWindowTitle(QStringLiteral("Répertoire"));

    auto* toolBar = new QWidget(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    SpeedButton1 = ToolButton(toolBar, "SpeedButton1", "Ajouter fiche", QStyle::SP_FileDialogNewFolder);
    SpeedButton2 = ToolButton(toolBar, "SpeedButton2", "Supprimer fiche", QStyle::SP_TrashIcon);
    SpeedButton10 = ToolButton(toolBar, "SpeedButton10", "Fiche précédente", QStyle::SP_ArrowUp);
    SpeedButton11 = ToolButton(toolBar, "SpeedButton11", "Fiche suivante", QStyle::SP_ArrowDown);
    Button1 = new QPushButton(QStringLiteral("Fermer"), toolBar);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Enter commits a field; it must not close the dialog through a default button.
    Button1->setAutoDefault(false);
    auto* tools = new QHBoxLayout(toolBar);
    tools->setContentsMargins(0, 0, 0, 0);
    for (QToolButton* button : {SpeedButton1, SpeedButton2, SpeedButton10, SpeedButton11})
        tools->addWidget(button);
    tools->addStretch();
    tools->addWidget(Button1);

    Edit1 = FieldEdit(this, "Edit1");
    Edit2 = FieldEdit(this, "Edit2");
    Edit3 = FieldEdit(this, "Edit3");
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Typed text must not become an item: Show takes the number of items as the number of group
    // names already copied.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->lineEdit()->setMaxLength(INT_MAX);
    // The group list offers one spelling per group, but a cell keeps the group as
    // typed: completing "amis" into "Amis" would rewrite it.
    ComboBox1->completer()->setCaseSensitivity(Qt::CaseSensitive);
    Label1 = new QLabel(QStringLiteral("Identité"), this);
    Label2 = new QLabel(QStringLiteral("Adresse Email"), this);
    Label3 = new QLabel(QStringLiteral("Commentaire"), this);
    Label4 = new QLabel(QStringLiteral("Groupe"), this);
    Label1->setBuddy(Edit1);
    Label2->setBuddy(Edit2);
    Label3->setBuddy(Edit3);
    Label4->setBuddy(ComboBox1);
    // The combo box and its inner line edit are separate objects and the typing goes to the inner
    // one, so both are watched.
    for (QObject* field : {static_cast<QObject*>(Edit1), static_cast<QObject*>(Edit2), static_cast<QObject*>(Edit3),
                           static_cast<QObject*>(ComboBox1), static_cast<QObject*>(ComboBox1->lineEdit())})
        field->installEventFilter(this);

    GridModel = new TBookGridModel(Editor, this);
    StringGrid1 = new QTableView(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setAccessibleName(QStringLiteral("Fiches du répertoire"));
    StringGrid1->setModel(GridModel);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Entries change only through the fields above, so the editor can clean what is stored.
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    StringGrid1->horizontalHeader()->setHighlightSections(false);
    const int widths[4] = {131, 129, 119, 64};
    for (int column = 0; column < 4; ++column)
        StringGrid1->setColumnWidth(column, widths[column]);

    auto* fields = new QFormLayout;
    fields->addRow(Label1, Edit1);
    fields->addRow(Label2, Edit2);
    fields->addRow(Label3, Edit3);
    fields->addRow(Label4, ComboBox1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolBar);
    layout->addLayout(fields);
    layout->addWidget(StringGrid1, 1);
    resize(490, 460);

    connect(SpeedButton1, &QToolButton::clicked, this, &TRepert::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TRepert::SpeedButton2Click);
    connect(SpeedButton10, &QToolButton::clicked, this, &TRepert::SpeedButton10Click);
    connect(SpeedButton11, &QToolButton::clicked, this, &TRepert::SpeedButton11Click);
    connect(StringGrid1, &QTableView::clicked, this, &TRepert::StringGrid1Click);
    // QDialog's reject goes on to done, where the fields are written back.
    connect(Button1, &QPushButton::clicked, this, &TRepert::reject);
}

TRepert::~TRepert() = default;

// Replaces the editor's entries without writing the shown fields back first, then shows the first
// entry.
void TRepert::Init(const std::vector<std::string>& List)
{
    Editor.Init(List);
    Show(true);
}

// Gives what the editor holds; text typed since the last command is included once done has run.
void TRepert::Result(std::vector<std::string>& List) const { Editor.Result(List); }

// The order must match the cells of an entry: identity, address, comment, group.
TEntryFields TRepert::Fields() const
{
    return {FromQt(Edit1->text()), FromQt(Edit2->text()), FromQt(Edit3->text()), FromQt(ComboBox1->currentText())};
}

void TRepert::LitFiche()
{
    const TEntryFields fields = Editor.LitFiche();
    Edit1->setText(ToQt(fields[0]));
    Edit2->setText(ToQt(fields[1]));
    Edit3->setText(ToQt(fields[2]));
    ComboBox1->setEditText(ToQt(fields[3]));
}

// With SelectCurrent the editor's current entry is highlighted; without it the grid keeps the row
// number it had.
void TRepert::Show(bool SelectCurrent)
{
    // Read before Refresh, since a model reset clears the current index.
    const int selected = StringGrid1->currentIndex().row();
    GridModel->Refresh();
    // The list only grows; new names go at its end.
    const auto& groups = Editor.GroupList();
    // Starts at the first name the combo box lacks: with 3 items and 5 groups, only indexes 3 and
    // 4 are added.
    for (std::size_t i = static_cast<std::size_t>(ComboBox1->count()); i < groups.size(); ++i)
        ComboBox1->addItem(ToQt(groups[i]));
    // Must follow the additions: the first item put into an empty combo box becomes current and
    // would replace the text in its edit.
    LitFiche();
    // An empty book gives 0 - 1 = -1, and so does a grid without a current row; the range test
    // then selects nothing.
    const int row = SelectCurrent ? Editor.CurrentEntry() - 1 : selected;
    if (row >= 0 && row < Editor.EntryCount()) {
        StringGrid1->selectRow(row);
        StringGrid1->scrollTo(GridModel->index(row, 0));
    }
}

// The fields switch to the new blank entry while the grid's highlight stays on its row.
void TRepert::SpeedButton1Click()
{
    Editor.Add(Fields());
    Show(false);
}

// The row number is kept, so the highlight passes to the entry that moved up; after deleting the
// last row it is out of range and nothing is selected.
void TRepert::SpeedButton2Click()
{
    Editor.Delete(Fields());
    Show(false);
}

void TRepert::SpeedButton10Click()
{
    Editor.Previous(Fields());
    Show(true);
}

void TRepert::SpeedButton11Click()
{
    Editor.Next(Fields());
    Show(true);
}

void TRepert::StringGrid1Click(const QModelIndex& Index)
{
    // The fields still show the previous entry here, so its text is stored before the editor moves
    // to the clicked row.
    Editor.Pick(Index.row() + 1, Fields());
    Show(false);
}

// Accepting and rejecting both end here, so the last edits are stored however the dialog closes.
// The write comes first because QDialog::done hides the dialog and announces that it has finished.
void TRepert::done(int Result)
{
    Editor.EcritFiche(Fields());
    QDialog::done(Result);
}

bool TRepert::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(Watched, Event);
    const int key = static_cast<QKeyEvent*>(Event)->key();
    // The combo box is left out, so Page Up and Page Down keep their usual meaning there.
    const bool inEdit = Watched == Edit1 || Watched == Edit2 || Watched == Edit3;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Stores the fields and shows them as cleaned; the current entry stays the same unless the
        // text typed creates the first one.
        Editor.EcritFiche(Fields());
        Show(false);
        // Returning true stops Enter from reaching the field or the dialog as well.
        return true;
    }
    if (inEdit && key == Qt::Key_PageDown) {
        SpeedButton11Click();
        return true;
    }
    if (inEdit && key == Qt::Key_PageUp) {
        SpeedButton10Click();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}
