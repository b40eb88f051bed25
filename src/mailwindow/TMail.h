#pragma once
// The mail window: the one child of the frame, owner of the open mailbox (as its
// lines), of the account parameters and of the per-run state. Its three pages are
// the message list, the composer and the viewer.
//
// The state fields are public so that the operations added by other features
// (viewer, trash, search, sending, retrieval, account parameters) and the tests can
// reach them; the decisions themselves live in the pure code of this folder
// (MailboxFormat, MailboxStore, Verification, MessageList).
#include "mailwindow/MailFrame.h"
#include "mail/Composer.h"
#include "mail/TransferSlot.h"
#include "mailbox/MailboxStore.h"
#include "mailbox/MessageList.h"
#include "settings/SettingsFile.h"
#include "platform/Prompts.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QTabWidget;
class QTableView;
class TSendingDriver;
class TMailRetrieval;
class TTransferView;
class TMessageListModel;
struct TMailboxSurvey;

class TMail : public QWidget {
    Q_OBJECT
public:
    explicit TMail(TMailFrame& Frame, QWidget* Parent = nullptr);
    ~TMail() override;

    // --- Lifecycle -------------------------------------------------------------
    // Activation: reads the settings and address-book files. Only the first
    // activation reads them, so options and addresses changed in memory are not
    // replaced by the files at every return from a dialog.
    void FormActivate();
    // Column 4 of the list and the composer's edits follow the window's width.
    void FormResize();

    // --- Store -----------------------------------------------------------------
    void Nouveau();
    void Charge(const std::string& FileName);
    // Writes the mailbox only when it has unsaved changes. Returns false when the
    // file could not be written: the error has been shown, the old file is whole
    // and Modified stays true. Nothing to write counts as success.
    bool Sauve(const std::string& FileName);
    // Save As: writes the mailbox as Sauve does, even without unsaved changes.
    bool SauveSous(const std::string& FileName);
    void Squize();
    void TestModif(bool& Changed) const;
    void LitHead();
    void EcritHead();
    // Appends a record to CurrentFolder with status RecordStatus. Returns false, after
    // telling the user, when the folder already holds 10,000 records (the next
    // number would collide with an existing one): nothing is stored or lost then.
    bool EcritFiche(const std::vector<std::string>& Lines);
    // The record numbered by the shown folder's remembered position has just been
    // removed: closes the gap in the numbering and lowers the folder's count.
    // A marker whose number is not decimal stops it with the conversion error shown.
    void Renum();
    // Number of pending messages (status lines "XStatus:A", any letter case).
    int TestSnd() const;

    // --- Verification on load ----------------------------------------------------
    void Verif();
    // Returns false when a marker's number is not decimal (error already shown).
    bool Doublons();
    void SupBloc(int Number);

    // --- Message list ----------------------------------------------------------
    void Liste(int Folder);
    void Remplit();
    void StringGrid1Click();
    // Enter in the list and a double click open the record in the viewer.
    void StringGrid1DblClick();
    // The Delete key in the list moves the record to the trash.
    void Supprime();

    // --- Viewer, trash, search, account parameters ----------------------------------
    // The displayable lines of the shown folder's current record; marks it read.
    void LitFiche(std::vector<std::string>& Lines);
    void Precedent();
    void Suivant();
    void Marquer();
    void Selectall();
    void Copier();
    void Coller();
    void SuppMsg();
    void Retablir();
    void Vider();
    void Rechercher();
    void Continuer();
    void Options();

    // The grid as the list's operations see it: row 0 is the header row, the record
    // numbered n is on row n + 1.
    int GridRow() const;
    void SetGridRow(int Row);
    int GridRowCount() const;
    std::string GridCell(int Col, int Row) const;

    // --- Import, export, printing ---------------------------------------------------
    // A message file into the shown folder as a new unread record; true when one
    // was stored (the frame then applies its command set).
    bool Importer();
    // The current message, as the viewer shows it, into a message file.
    void Exporte();
    // A text file into the composer's body at the caret, over the selection.
    void ImportTexte();
    // The viewer's lines on Printer, which the frame's print dialog has set up.
    void Imprimer(QPrinter& Printer);

    // --- Composing and sending ------------------------------------------------------
    void NouveauMsg();
    // A reply to the inbox message under the cursor.
    void Repondre();
    void Button1Click(); // "Dest": the address picker into the recipient field
    void Button2Click(); // "CC": the address picker into the copy field
    void Button3Click(); // "Join": a file to attach
    void Button4Click(); // "Envoyer", then the frame leaves the composer's commands
    void Smil();
    // Sends the composer's message and keeps its copy in the sent folder.
    void Envoyer();
    // "Annuler": cancels whatever transfer runs (a send, an acknowledgment, or the
    // transfer whose driver registered its cancel in TransferCancels).
    void Annuler();
    // An acknowledgment of receipt to the sender of the inbox message under the cursor.
    void Accuser();
    // Re-opens the current message of the sent folder in the composer, as it was typed.
    void SendAgain();
    // The composer's contents as they go out, taken once when a send starts.
    TComposedMessage ComposedMessage() const;
    // Tells the frame that a transfer starts or has ended ("Annuler" stays enabled
    // meanwhile, whatever the page; a close waits for the end).
    void ShowTransferRunning(bool Running);
    // The cancel of each kind of transfer that is not a send or an acknowledgment;
    // its driver registers it for the time it runs.
    std::map<TTransferKind, std::function<void()>> TransferCancels;
    // The sending driver (SmtpCli1, SmtpCli2, the sending side's wait) and the view it
    // shows through (Memo3 and the status bar).
    std::unique_ptr<TTransferView> SmtpView;
    std::unique_ptr<TSendingDriver> Sending;
    // The pending record re-opened by SendAgain, as its lines: once the message is
    // sent, that record is no longer pending.
    TLines ReopenedRecord;
    // Grows whenever the composer is filled anew: a send that ends leaves the user
    // where they are when they began another message meanwhile.
    int ComposerGeneration = 0;
    // Creates the driver and its view (construction).
    void BuildSending();

    // --- Address book ------------------------------------------------------------
    // The editor over AddressBook; whatever it holds when it closes is the new book.
    void Repertoire();
    // Adds the sender of the message shown in the viewer; elsewhere does nothing.
    void AjouAdr();
    // Reads a business card and, when asked, adds its entry.
    void VCard();

    // --- Server purge and query -------------------------------------------------------
    // Deletes every message waiting on the server, once the user has confirmed.
    void Purger();
    // The remote consultation window on the account's server.
    void Interroger();

    // --- Retrieval, attachments, mail options ------------------------------------------
    // Fetches the waiting mail into the inbox; refused while another transfer runs.
    void Relever();
    // The mail options dialog (attachments folder, size limit, retention filters).
    void Opt();
    // Shows an ".att" file in the attached-data viewer.
    void LireAtt();
    // Folder of the attached files (not kept between runs); empty: the current folder.
    std::string AttachmentDir;
    // The retrieval driver (Pop3Cli1, MimeDecode1, its wait and its lists), made at the
    // first retrieval and kept, so that a session left open is seen by the next one.
    std::unique_ptr<TMailRetrieval, void (*)(TMailRetrieval*)> Retrieval{nullptr, nullptr};

    // --- Settings ----------------------------------------------------------------
    void ChargeIni();
    void SauveIni(const std::string& FileName);
    void GetIni(bool& AutoOpen, bool& CleanHtml, std::string& FileName) const;
    void SetIni(bool AutoOpen, bool CleanHtml);

    // --- Controls ------------------------------------------------------------------
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // list
    QWidget* TabSheet2 = nullptr; // composer
    QWidget* TabSheet3 = nullptr; // viewer
    QLabel* Panel1 = nullptr; // folder name above the list
    QTableView* StringGrid1 = nullptr;
    QPlainTextEdit* Memo4 = nullptr; // POP3 progress
    QWidget* Panel2 = nullptr;
    QPushButton* Button1 = nullptr; // "Dest"
    QPushButton* Button2 = nullptr; // "CC"
    QPushButton* Button3 = nullptr; // "Join"
    QPushButton* Button4 = nullptr; // "Envoyer"
    QLabel* Label1 = nullptr; // "Objet"
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QPlainTextEdit* Memo1 = nullptr; // message body
    QPlainTextEdit* Memo3 = nullptr; // SMTP progress
    QPlainTextEdit* Memo2 = nullptr; // viewer
    // The message file dialogs (import, export), shown through Prompts().
    TFileDialogOptions OpenDialog1;
    TFileDialogOptions SaveDialog1;

    TMailFrame& Frame;

    // --- State -----------------------------------------------------------------------
    int CurrentFolder = 1; // 1 inbox, 2 sent, 3 trash
    // The account parameters of the open mailbox (its HEAD block); the password is
    // in clear in memory only.
    TAccount Account;
    // The program-wide values of the settings file.
    TSettings Settings;
    std::vector<std::string> MailboxLines;
    std::vector<std::string> AddressBook;
    int SearchPosition = 0;
    bool Modified = false;
    bool HeaderLoaded = false;
    bool PendingRead = false;
    bool JustFetched = false;
    std::string RecordStatus;
    // Records of each folder and the remembered position in each (indexed by folder).
    TFolderCounts Counts;
    TFolderCounts Rows;
    // A send, an acknowledgment, a retrieval or a purge: one at a time. The drivers
    // own their clients, their waits and the lists of one run.
    TTransferSlot Transfers;
    std::string SearchText;
    std::string SearchFrom;
    std::string SearchTo;
    std::string SearchSubject;

    // The list's cells, shown by StringGrid1 through ListModel.
    TListGrid ListCells;
    TMessageListModel* ListModel = nullptr;

    // --- The list as a newcomer sees it ------------------------------------------------
    // False until a mailbox is created or opened: the empty list then says how to begin.
    bool MailboxOpen = false;
    QLabel* ListHint = nullptr;
    // The widths of the list's columns 0 to 3 for the grid's font; column 4 takes
    // the rest of the window's width.
    std::array<int, ListColumns> ListWidths{};
    // Row height and column widths for the grid's font, again whenever it changes.
    void FitListToFont();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void BuildControls();
    // The load's checks over a survey of the lines taken just before.
    bool Verif(const TMailboxSurvey& Survey); // true when something was repaired
    bool Doublons(TMailboxSurvey& Survey);
    bool WriteMailbox(const std::string& FileName);
    void SetCaptionFromFile(const std::string& FileName);

    bool SettingsRead = false;
};
