/*
 * Builds the mail window's three pages (list, composer, viewer) and keeps the open mailbox in
 * memory as text lines. A load surveys MailboxLines, offers a repair, removes duplicates, then
 * lists the inbox and reads the account header. Liste chooses the folder and Remplit refills
 * ListCells, which the table model shows. Counts (records per folder) and Rows (remembered list
 * row, 0 for none) have to keep step with the lines. SupBloc and Renum work on CurrentFolder, so
 * it must be right before they are called. Modified decides whether Sauve writes anything.
 */
#include "mailwindow/TMail.h"

#include "mail/Sending.h"
#include "mail/TransferView.h"
#include "mailbox/Folders.h"
#include "mailbox/MailboxFormat.h"
#include "mailbox/MailboxStore.h"
#include "mailwindow/MessageListModel.h"
#include "mailbox/Verification.h"
#include "platform/CodePage.h"
#include "platform/Prompts.h"
#include "platform/TextFile.h"
#include "settings/SettingsFile.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Texts are Windows-1252: accented letters are written as their codes.

// The list's narrowest columns; a font that needs more gets more.
constexpr std::array<int, ListColumns> ColumnWidths = {20, 160, 80, 60, 440};
// What column 4 leaves to the others, the borders and the scroll bar with the
// narrowest columns: window width - 366.
constexpr int ColumnsBeside4 = 366;

QPlainTextEdit* NewMemo(QWidget* parent, const char* name, bool readOnly)
{
    // The parent owns the control and deletes it, as with the two helpers below.
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setReadOnly(readOnly);
    return memo;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption, int x, int y)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    // Panel2, which holds these buttons, has no layout, so positions are absolute; FormResize
    // later adjusts what depends on the window's width.
    button->setGeometry(x, y, 55, 22);
    return button;
}

QLineEdit* NewEdit(QWidget* parent, const char* name, const QString& accessibleName, int x, int y)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(accessibleName);
    edit->setGeometry(x, y, 200, 22);
    return edit;
}

} // namespace

TMail::TMail(TMailFrame& Frame, QWidget* Parent) : QWidget(Parent), Frame(Frame)
{
    setObjectName(QStringLiteral("Mail"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(13);
    // Set before the controls are built: BuildControls copies this font for the band and measures
    // the list's columns with the one the grid inherits.
    setFont(font);
    setWindowTitle(QString());
    SaveDialog1.DefaultExt = "eml";
    SaveDialog1.Filter = "Fichiers eml (*.eml)|*.eml";
    BuildControls();
    BuildSending();
}

TMail::~TMail() = default;

void TMail::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // With the tab bar hidden the user cannot change page; the code does it through
    // setCurrentWidget, as Liste does.
    PageControl1->tabBar()->hide();
    PageControl1->setDocumentMode(true);
    layout->addWidget(PageControl1);

    // The list.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* listLayout = new QVBoxLayout(TabSheet1);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    Panel1 = new QLabel(TabSheet1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(25);
    Panel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel1->setAutoFillBackground(true);
    Panel1->setStyleSheet(QStringLiteral("background-color: aqua; color: black;"));
    QFont bandFont = font();
    bandFont.setPixelSize(17);
    Panel1->setFont(bandFont);
    listLayout->addWidget(Panel1);

    StringGrid1 = new QTableView(TabSheet1);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setAccessibleName(QStringLiteral("Liste des messages"));
    StringGrid1->setProperty("helpContext", 3);
    // The model keeps a reference to ListCells, so Remplit must refill that same object and then
    // call Refresh.
    ListModel = new TMessageListModel(ListCells, this);
    // Must come before FitListToFont: without a model the header has no columns, and widths set on
    // it would be ignored.
    StringGrid1->setModel(ListModel);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setShowGrid(true);
    StringGrid1->setWordWrap(false);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->horizontalHeader()->setHighlightSections(false);
    // FormResize computes the width of the last column itself; stretching would override it.
    StringGrid1->horizontalHeader()->setStretchLastSection(false);
    StringGrid1->horizontalHeader()->setMinimumSectionSize(8);
    FitListToFont();
    StringGrid1->installEventFilter(this);
    // With no mailbox open the empty list says how to begin.
    ListHint = new QLabel(ToQt("Pour commencer : Fichier > Nouveau cr\xE9"
                               "e une bo\xEEte aux lettres, puis "
                               "Outils > Param\xE8tres utilisateur... d\xE9"
                               "crit votre compte ; "
                               "Fichier > Ouvrir... ouvre une bo\xEEte existante."),
                          StringGrid1->viewport());
    ListHint->setObjectName(QStringLiteral("ListHint"));
    ListHint->setWordWrap(false);
    // Clicks on the hint go through to the list beneath it.
    ListHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* hintLayout = new QVBoxLayout(StringGrid1->viewport());
    hintLayout->setContentsMargins(8, 8, 8, 8);
    hintLayout->addWidget(ListHint, 0, Qt::AlignLeft | Qt::AlignTop);
    connect(StringGrid1, &QTableView::clicked, this, [this] { StringGrid1Click(); });
    connect(StringGrid1, &QTableView::doubleClicked, this, [this] { StringGrid1DblClick(); });
    listLayout->addWidget(StringGrid1);

    Memo4 = NewMemo(TabSheet1, "Memo4", true);
    Memo4->setFixedHeight(69);
    Memo4->hide();
    listLayout->addWidget(Memo4);
    PageControl1->addTab(TabSheet1, QString());

    // The composer.
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* composerLayout = new QVBoxLayout(TabSheet2);
    composerLayout->setContentsMargins(0, 0, 0, 0);
    composerLayout->setSpacing(0);
    Panel2 = new QWidget(TabSheet2);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(105);
    // The composer's page is laid out only when shown: its edits follow Panel2 itself.
    Panel2->installEventFilter(this);
    Button1 = NewButton(Panel2, "Button1", "Dest", 5, 5);
    Button2 = NewButton(Panel2, "Button2", "CC", 5, 30);
    Label1 = new QLabel(QStringLiteral("Objet"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(10, 55, 50, 22);
    QFont labelFont = Label1->font();
    labelFont.setBold(true);
    Label1->setFont(labelFont);
    Button3 = NewButton(Panel2, "Button3", "Join", 5, 80);
    Button4 = NewButton(Panel2, "Button4", "Envoyer", 300, 5);
    Button4->setFixedWidth(75);
    Edit1 = NewEdit(Panel2, "Edit1", QStringLiteral("Destinataires"), 65, 5);
    Edit2 = NewEdit(Panel2, "Edit2", QStringLiteral("Copie"), 65, 30);
    Edit3 = NewEdit(Panel2, "Edit3", QStringLiteral("Objet"), 65, 55);
    Edit4 = NewEdit(Panel2, "Edit4", QStringLiteral("Fichiers joints"), 65, 80);
    Label1->setBuddy(Edit3);
    composerLayout->addWidget(Panel2);
    Memo1 = NewMemo(TabSheet2, "Memo1", false);
    Memo1->setAccessibleName(QStringLiteral("Texte du message"));
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    composerLayout->addWidget(Memo1);
    Memo3 = NewMemo(TabSheet2, "Memo3", true);
    Memo3->setFixedHeight(69);
    Memo3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo3->hide();
    composerLayout->addWidget(Memo3);
    PageControl1->addTab(TabSheet2, QString());

    // The viewer.
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    auto* viewerLayout = new QVBoxLayout(TabSheet3);
    viewerLayout->setContentsMargins(0, 0, 0, 0);
    Memo2 = NewMemo(TabSheet3, "Memo2", true);
    Memo2->setAccessibleName(QStringLiteral("Message"));
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewerLayout->addWidget(Memo2);
    PageControl1->addTab(TabSheet3, QString());

    PageControl1->setCurrentWidget(TabSheet1);
    SetGridRow(1);
    // The call made earlier through FitListToFont returned at once because Edit4 did not exist
    // yet, so the edits and the last column get their sizes here.
    FormResize();
}

// --- Lifecycle -----------------------------------------------------------------

void TMail::FormActivate()
{
    if (SettingsRead)
        return;
    // Set before the reading, so that an activation arriving meanwhile does not start a second
    // one.
    SettingsRead = true;
    ChargeIni();
}

void TMail::FormResize()
{
    if (!Edit4 || !StringGrid1)
        return; // still being built
    const int w = Panel2->width();
    // For a panel 800 wide, Edit1 runs from 65 to 705 and Button4 from 720 to 795; the other edits
    // also end at 795, which leaves 5 pixels at the right. The max keeps a very narrow window from
    // giving a negative width.
    Edit1->setFixedWidth(std::max(0, w - 160));
    Edit2->setFixedWidth(std::max(0, w - 70));
    Edit3->setFixedWidth(std::max(0, w - 70));
    Edit4->setFixedWidth(std::max(0, w - 70));
    Button4->move(w - 80, Button4->y());
    // Columns that the font made wider than their minimum take the difference from column 4. In a
    // window 800 wide it gets 434 with all minimums, and 419 when the date needs 95 instead of 80.
    int beside = ColumnsBeside4;
    for (int c = 0; c < 4; ++c)
        beside += ListWidths[c] - ColumnWidths[c];
    StringGrid1->setColumnWidth(4, std::max(20, width() - beside));
}

void TMail::FitListToFont()
{
    // Rows grow with the font but never go under 18 pixels: a font 15 high gives 19, one 12 high
    // still gives 18.
    StringGrid1->verticalHeader()->setDefaultSectionSize(std::max(18, StringGrid1->fontMetrics().height() + 4));
    // Stored before FormResize is called, since that subtracts the widths of the first four
    // columns to find the fifth.
    ListWidths = ListColumnWidths(StringGrid1->font(), ListCellPadding(*StringGrid1), ColumnWidths);
    for (int c = 0; c < 4; ++c)
        StringGrid1->setColumnWidth(c, ListWidths[c]);
    // Holds while the window is being built, when FormResize returns early; afterwards the call
    // below replaces it with the width that fits the window.
    StringGrid1->setColumnWidth(4, ListWidths[4]);
    FormResize();
}

void TMail::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    FormResize();
}

void TMail::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    // The event comes both when the window gains and when it loses activation; only a gain counts.
    // FormActivate itself ignores all but the first.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

bool TMail::eventFilter(QObject* Watched, QEvent* Event)
{
    // FormResize moves children of Panel2 but leaves the panel's own size alone, so this does not
    // trigger itself.
    if (Watched == Panel2 && Event->type() == QEvent::Resize)
        FormResize();
    if (Watched == StringGrid1 && Event->type() == QEvent::FontChange)
        FitListToFont();
    if (Watched == StringGrid1 && Event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(Event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            StringGrid1DblClick();
            // The key stops here; otherwise the view would handle it as well.
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            Supprime();
            return true;
        }
        // A row reached with the keyboard is remembered as a clicked one is, once the
        // list has moved its cursor.
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: QTimer::singleShot(0, this, [this] { StringGrid1Click(); }); break;
        default: break;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TMail::SetCaptionFromFile(const std::string& FileName) { setWindowTitle(ToQt(ExtractFileName(FileName))); }

// --- Store -----------------------------------------------------------------------

void TMail::Nouveau()
{
    // Set before Liste, because Remplit shows the opening hint as long as no mailbox is open and
    // the list is empty.
    MailboxOpen = true;
    MailboxLines.clear();
    Counts.Inbox = Counts.Sent = Counts.Trash = 0;
    Rows.Inbox = Rows.Sent = Rows.Trash = 0;
    // Changes not yet saved are dropped without a question, so any question has to come before the
    // call.
    Modified = false;
    Settings.MailboxFileName.clear();
    setWindowTitle(QString());
    HeaderLoaded = false;
    Liste(InboxFolder);
    Settings.CleanHtml = 0;
    // The account's texts go; its ports and time-outs stay as they were.
    TAccount& a = Account;
    // Pointers, so that the loop clears the account's own strings and not copies of them.
    for (std::string* text :
         {&a.MailboxName, &a.DisplayName, &a.EmailAddress, &a.PopUser, &a.PopPassword, &a.KeepPassword, &a.ReplyAddress,
          &a.PopServer, &a.SmtpServer, &a.Signature, &a.LeaveOnServer, &a.AckText})
        text->clear();
}

void TMail::Charge(const std::string& FileName)
{
    MailboxOpen = true;
    std::string name = FileName;
    if (!FileExists(name))
        name.clear();
    else
        ReadTextFile(name, MailboxLines); // a file that cannot be read is ignored
    Modified = false;
    SetCaptionFromFile(name);
    // One pass gives the counts and what the checks need.
    TMailboxSurvey survey = SurveyMailbox(MailboxLines);
    Counts.Inbox = survey.Counts.Inbox;
    Counts.Sent = survey.Counts.Sent;
    Counts.Trash = survey.Counts.Trash;
    Modified = false;
    // A repair rewrites the lines, so the earlier tallies no longer describe them; Doublons needs
    // a survey of the lines as they are now.
    if (Verif(survey))
        survey = SurveyMailbox(MailboxLines);
    // Doublons has already shown the error. The load ends here, without refilling the list or
    // reading the account header.
    if (!Doublons(survey))
        return;
    // Row numbers remembered from the previous mailbox mean nothing in this one; 0 makes Remplit
    // start at the first row.
    Rows.Inbox = Rows.Sent = Rows.Trash = 0;
    Liste(InboxFolder);
    LitHead();
}

bool TMail::WriteMailbox(const std::string& FileName)
{
    // Done before the write so that the file and the lines in memory stay the same.
    Squize();
    if (!WriteTextFile(FileName, MailboxLines)) {
        Prompts().ShowError(CannotCreateFileText(FileName));
        return false;
    }
    // Reached only after a successful write: when it fails, Modified and the caption stay as they
    // were and a later Sauve tries again.
    Modified = false;
    SetCaptionFromFile(FileName);
    return true;
}

bool TMail::Sauve(const std::string& FileName)
{
    // Nothing to write counts as success, whatever FileName is. SauveSous skips this test, because
    // a new file must be written even when nothing changed.
    if (!Modified)
        return true;
    return WriteMailbox(FileName);
}

bool TMail::SauveSous(const std::string& FileName) { return WriteMailbox(FileName); }

void TMail::Squize() { SqueezeTop(MailboxLines); }

void TMail::TestModif(bool& Changed) const { Changed = Modified; }

void TMail::LitHead()
{
    // Lowered first, so that a value left by the previous mailbox cannot survive a read that ends
    // in an exception.
    HeaderLoaded = false;
    HeaderLoaded = ReadHeadBlock(MailboxLines, Account);
}

void TMail::EcritHead()
{
    bool refused = false;
    WriteHeadBlock(MailboxLines, Account, refused);
    // Set even when the password was refused: the refusal is only told to the user, and the call
    // to write the block has been made by then.
    Modified = true;
    if (refused)
        Prompts().ShowMessage("Ce mot de passe ne peut pas \xEAtre conserv\xE9 dans le fichier : "
                              "il vous sera demand\xE9 \xE0 chaque connexion.");
}

bool TMail::EcritFiche(const std::vector<std::string>& Lines)
{
    // Outside the three folders the record goes to the inbox, which also keeps the index into
    // Counts valid.
    const int folder = CurrentFolder >= InboxFolder && CurrentFolder <= TrashFolder ? CurrentFolder : InboxFolder;
    if (!AppendRecord(MailboxLines, folder, Counts[folder], RecordStatus, Lines)) {
        Prompts().MessageDlg(FolderFullText(folder, "ce message n'y est pas enregistr\xE9. "
                                                    "Supprimez des messages de ce dossier ou videz la corbeille, "
                                                    "puis recommencez."),
                             TMsgDlgType::Error, mbOK);
        // Modified is left alone, and false tells the caller that the message is not in the
        // mailbox.
        return false;
    }
    Modified = true;
    return true;
}

void TMail::Renum()
{
    try {
        // The folder's count and remembered row are handed over with the lines, because a
        // renumbering concerns all three. A conversion error is shown below and Renum then returns
        // normally.
        RenumberFolder(MailboxLines, CurrentFolder, Counts[CurrentFolder], Rows[CurrentFolder]);
    } catch (const TConvertError& e) {
        Prompts().ShowError(e.what());
    }
}

int TMail::TestSnd() const { return CountPending(MailboxLines); }

// --- Verification ------------------------------------------------------------------

void TMail::Verif() { Verif(SurveyMailbox(MailboxLines)); }

bool TMail::Verif(const TMailboxSurvey& Survey)
{
    // False means that the lines are untouched, either because every folder balances or because
    // the user declined. Only true obliges the caller to survey again.
    if (Survey.Balances.Sound())
        return false;
    if (MessageDlg("Le fichier a \xE9t\xE9 alt\xE9r\xE9. Restaurer ?", TMsgDlgType::Warning, mbYes | mbNo) !=
        TModalResult::Yes)
        return false;
    TFolderCounts counts;
    counts.Inbox = Counts.Inbox;
    counts.Sent = Counts.Sent;
    counts.Trash = Counts.Trash;
    // The old counts limit how many records are gathered, then a recount replaces them. An inbox
    // with 3 opening and 2 closing markers has balance 1: records 0, 1 and 2 are gathered and the
    // missing marker is written.
    RepairFolders(MailboxLines, Survey.Balances, counts);
    Modified = true;
    Counts.Inbox = counts.Inbox;
    Counts.Sent = counts.Sent;
    Counts.Trash = counts.Trash;
    return true;
}

bool TMail::Doublons()
{
    // A named variable, since the other overload updates the survey in place after each removal.
    TMailboxSurvey survey = SurveyMailbox(MailboxLines);
    return Doublons(survey);
}

bool TMail::Doublons(TMailboxSurvey& Survey)
{
    try {
        for (int folder = InboxFolder; folder <= TrashFolder; ++folder) {
            // A lasting side effect: after a full pass CurrentFolder is the trash, so the caller
            // must choose the folder again, as Charge does through Liste.
            CurrentFolder = folder;
            // One record goes per doubled number and call: if number 7 is carried three times, the
            // earliest is removed, two remain and the count drops by one.
            if (RemoveDuplicates(MailboxLines, folder, Counts[folder], Survey) > 0) {
                Modified = true;
                // A removal can take lines of other folders with it: count again.
                Survey = SurveyMailbox(MailboxLines);
            }
        }
    } catch (const TConvertError& e) {
        // Removals already made in earlier folders stand, with Modified set; the folder that
        // raised the error has not been changed.
        Prompts().ShowError(e.what());
        return false;
    }
    return true;
}

// Touches the lines only: Counts, Modified and the numbers of the other records stay as they are,
// and a missing record passes silently.
void TMail::SupBloc(int Number) { RemoveRecord(MailboxLines, CurrentFolder, Number); }

// --- Message list --------------------------------------------------------------------

void TMail::Liste(int Folder)
{
    PendingRead = false;
    // Must be cleared before Remplit, which would otherwise leave the cursor where it is instead
    // of going to the folder's remembered row.
    JustFetched = false;
    CurrentFolder = Folder;
    PageControl1->setCurrentWidget(TabSheet1);
    if (Folder >= InboxFolder && Folder <= TrashFolder)
        Panel1->setText(ToQt(FolderOf(Folder).Caption));
    Remplit();
    Frame.Invalide2();
}

void TMail::Remplit()
{
    FillList(MailboxLines, CurrentFolder, ListCells);
    // Called right after the refill, so that the view's row count is current when SetGridRow
    // checks against it.
    ListModel->Refresh(CurrentFolder >= InboxFolder && CurrentFolder <= TrashFolder ? Counts[CurrentFolder] : 0);
    ListHint->setVisible(!MailboxOpen && ListModel->rowCount() == 0);
    // Deletions can leave a remembered row past the end: row 8 with 5 records left becomes 5, and
    // an emptied folder falls back to 0, no position.
    Rows.Inbox = std::min(Rows.Inbox, Counts.Inbox);
    Rows.Sent = std::min(Rows.Sent, Counts.Sent);
    Rows.Trash = std::min(Rows.Trash, Counts.Trash);
    const int position = Rows[CurrentFolder];
    if (JustFetched) {
        // A fetch leaves the user's cursor alone; a list that had no rows gets one.
        if (!StringGrid1->currentIndex().isValid())
            SetGridRow(1);
        return;
    }
    // Without a remembered position (a mailbox just loaded) the list starts at its
    // first row, whatever the view showed before.
    SetGridRow(position != 0 ? position : 1);
}

void TMail::StringGrid1Click()
{
    Rows[CurrentFolder] = GridRow();
    // After the first click no folder is left without a position: those still at 0 are given their
    // first row.
    for (int* row : {&Rows.Inbox, &Rows.Sent, &Rows.Trash})
        if (*row == 0)
            *row = 1;
}

int TMail::GridRow() const
{
    const QModelIndex current = StringGrid1->currentIndex();
    // The view counts rows from 0, the grid from 1. Without a current row the answer is 1, even
    // when the list is empty.
    return current.isValid() ? current.row() + 1 : 1;
}

void TMail::SetGridRow(int Row)
{
    // A row the view does not have is ignored, so the cursor and selection stay put; this is what
    // happens with row 1 of an empty list.
    if (Row < 1 || Row > ListModel->rowCount())
        return;
    const QModelIndex index = ListModel->index(Row - 1, 0);
    // Selects the whole row and drops any earlier selection. It does not emit clicked, so Rows is
    // not changed from here.
    StringGrid1->selectionModel()->setCurrentIndex(index,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    StringGrid1->scrollTo(index);
}

int TMail::GridRowCount() const { return ListCells.RowCount; }

std::string TMail::GridCell(int Col, int Row) const { return ListCells.Cell(Col, Row); }

// --- Settings --------------------------------------------------------------------------

void TMail::ChargeIni()
{
    // The book is read even without a settings file: the close writes it back, and
    // would otherwise empty a book put there by hand or copied from elsewhere.
    if (FileExists(AddressBookFileName))
        ReadTextFile(AddressBookFileName, AddressBook);
    std::string data;
    // When the file is missing or cannot be read, Settings keeps the values it had.
    if (!FileExists(SettingsFileName) || !ReadBinaryFile(SettingsFileName, data))
        return;
    Settings = ParseSettings(data);
}

void TMail::SauveIni(const std::string& FileName)
{
    WriteTextFile(SettingsFileName, SettingsLines(Settings, FileName)); // a failure here is not reported
    // Written whether or not the settings could be, so one failure does not cost the other file.
    if (!WriteTextFile(AddressBookFileName, AddressBook))
        Prompts().ShowError(CannotCreateFileText(AddressBookFileName));
}

void TMail::GetIni(bool& AutoOpenOut, bool& CleanHtmlOut, std::string& FileName) const
{
    // Only the value 1 means yes; any other number found in the settings reads as no. SetIni
    // stores just 1 or 0.
    AutoOpenOut = Settings.AutoOpen == 1;
    CleanHtmlOut = Settings.CleanHtml == 1;
    FileName = Settings.MailboxFileName;
}

void TMail::SetIni(bool AutoOpenIn, bool CleanHtmlIn)
{
    Settings.AutoOpen = AutoOpenIn ? 1 : 0;
    Settings.CleanHtml = CleanHtmlIn ? 1 : 0;
}
