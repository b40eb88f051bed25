/*
 * Runs the main window: it builds menus, tool bar and status bar from the command tables and hosts
 * the mail window. A menu action or tool button calls Run with an item name, which Routes maps to
 * an operation, often one on Mail. Enabled states change through command sets applied by name,
 * with the cancel commands kept on during a transfer. CurrentFile is shared by the open, save and
 * close paths, where empty means a mailbox without a file. The commands are built before the mail
 * window, the first show loads folder and settings, and closing asks its questions before the
 * settings are written.
 */
#include "app/MainForm.h"

#include "app/AboutBox.h"
#include "app/Artwork.h"
#include "app/FileNames.h"
#include "app/Splash.h"
#include "accessories/Accessories.h"
#include "mailwindow/TMail.h"
#include "platform/CodePage.h"
#include "platformui/HelpViewer.h"
#include "platformui/PixelFont.h"
#include "platform/Prompts.h"
#include "platform/TextFile.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTableView>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

// Q_INIT_RESOURCE declares a function and has to be expanded outside any namespace, so this
// wrapper stands before the unnamed one.
static void InitHelpResources() { Q_INIT_RESOURCE(help); }

namespace {

// Dynamic property holding a help context number. It is set on the menus and on the mail grid, and
// read back when F1 is pressed.
const char* const HelpProperty = "helpContext";

TFileDialogOptions MailboxDialog(const char* Title)
{
    TFileDialogOptions options;
    options.Title = Ansi(Title);
    options.Filter = "Fichiers Mailbox (*.mbx)|*.mbx";
    options.DefaultExt = "mbx";
    return options;
}

} // namespace

TMainForm::TMainForm(QWidget* Parent) : QMainWindow(Parent)
{
    InitHelpResources();
    RegisterHelpDocument("Tobrelo.hlp", QStringLiteral(":/help/tobrelo"));

    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tobrelo"));
    setWindowIcon(ProgramIcon());
    setFont(PixelFont(QStringLiteral("System"), 16));
    // One printer object serves page setup, printing and the notepad, so settings chosen in one
    // dialog carry over to the others.
    Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);

    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    BuildRoutes();
    // Needs the filled Items and Buttons maps, because names not found there are ignored. It runs
    // before the mail window exists, so states set during that window's activation are not
    // overwritten.
    SetStartStates();

    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setCentralWidget(MdiArea);

    // The mail window reads the settings when it is activated, before the frame
    // is shown and asks for them.
    Mail = new TMail(*this);
    // Frameless and maximized, the mail window fills the whole MDI area, which is why the scroll
    // bars are switched off.
    MailWindow = MdiArea->addSubWindow(Mail, Qt::FramelessWindowHint);
    MailWindow->setObjectName(QStringLiteral("MailWindow"));
    MailWindow->showMaximized();
    Mail->FormActivate();
    if (Mail->StringGrid1)
        Mail->StringGrid1->setProperty(HelpProperty, 3);
    // Connected after FormActivate, so a title set during activation is picked up by the
    // UpdateCaption call at the end of the constructor.
    connect(Mail, &QWidget::windowTitleChanged, this, &TMainForm::UpdateCaption);

    // FormCreate: status tips of menus and buttons reach panel 0 through event().
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // The help shown depends on the focused widget. An open menu takes the keys itself and is
    // handled in eventFilter.
    connect(help, &QShortcut::activated, this, [this] { ShowHelpContextOf(focusWidget()); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    Timer1->start();
    // Fills the clock at once instead of leaving it empty for the first second.
    Timer1Timer();
    UpdateCaption();
}

// Defined here, where QPrinter is a complete type, as the unique pointer needs in order to delete
// it.
TMainForm::~TMainForm() = default;

void TMainForm::BuildMenus()
{
    for (const auto& menuEntry : MenuTable()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(menuEntry.Caption));
        menu->setObjectName(QString::fromUtf8(menuEntry.Name));
        menu->setProperty(HelpProperty, menuEntry.HelpContext);
        menu->setToolTipsVisible(false);
        // Lets eventFilter catch F1 while this menu is open.
        menu->installEventFilter(this);
        for (const auto& item : menuEntry.Items) {
            // Separators get no action and no entry in Items, so "-" can occur many times without
            // clashing keys.
            if (std::string(item.Name) == "-") {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromUtf8(item.Caption));
            action->setObjectName(QString::fromUtf8(item.Name));
            action->setStatusTip(QString::fromUtf8(item.Hint));
            action->setCheckable(item.Checkable);
            if (*item.Shortcut)
                action->setShortcut(QKeySequence(QString::fromUtf8(item.Shortcut)));
            const std::string name = item.Name;
            connect(action, &QAction::triggered, this, [this, name] { Run(name); });
            // Item and SetCommandEnabled find the action through this map, so item names have to
            // be unique across all menus.
            Items[name] = action;
        }
    }
}

void TMainForm::BuildToolBar()
{
    SpeedPanel = addToolBar(QStringLiteral("Barre d'outils"));
    SpeedPanel->setObjectName(QStringLiteral("SpeedPanel"));
    SpeedPanel->setMovable(false);
    SpeedPanel->setFloatable(false);
    SpeedPanel->setFixedHeight(33);
    SpeedPanel->setIconSize(QSize(20, 20));
    // The tool bar cannot be hidden: its toggle action is disabled, and the window's context menu,
    // which would offer that action, is turned off.
    SpeedPanel->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);

    // Collects button hints first, because the tool bar follows its own order and not that of the
    // menus.
    std::map<std::string, std::string> hints;
    for (const auto& menu : MenuTable())
        for (const auto& item : menu.Items)
            if (*item.Button)
                hints[item.Button] = item.ButtonHint;

    for (const auto& name : ToolBarOrder()) {
        if (name == "|") {
            SpeedPanel->addSeparator();
            continue;
        }
        auto* button = new QToolButton(SpeedPanel);
        const QString hint = QString::fromUtf8(hints[name].c_str());
        button->setObjectName(QString::fromStdString(name));
        button->setAutoRaise(true);
        button->setFixedSize(25, 25);
        button->setIcon(ButtonIcon(name));
        button->setIconSize(QSize(20, 20));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setText(hint);
        button->setToolTip(hint);
        button->setStatusTip(hint);
        button->setAccessibleName(hint);
        // A click leaves the keyboard focus where it was, for example in a text being edited.
        button->setFocusPolicy(Qt::NoFocus);
        // The button runs the route of its menu item, so SpeedButton8 does what Nouveaumessage1
        // does. It does not trigger the action itself, so a checkable item's mark is not toggled
        // and the route has to set it.
        const std::string item = ItemOfButton(name);
        connect(button, &QToolButton::clicked, this, [this, item] { Run(item); });
        SpeedPanel->addWidget(button);
        Buttons[name] = button;
    }
}

void TMainForm::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    StatusPanel0 = new QLabel(bar);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setFrameShape(QFrame::Panel);
    StatusPanel0->setFrameShadow(QFrame::Sunken);
    StatusPanel0->setAccessibleName(QStringLiteral("Barre d'état"));
    StatusPanel1 = new QLabel(bar);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setAlignment(Qt::AlignCenter);
    StatusPanel1->setFrameShape(QFrame::Panel);
    StatusPanel1->setFrameShadow(QFrame::Sunken);
    StatusPanel1->setAccessibleName(QStringLiteral("Heure"));
    // The first panel has no stretch and gets its width from resizeEvent; the clock takes the
    // space left over.
    bar->addWidget(StatusPanel0);
    bar->addWidget(StatusPanel1, 1);
    StatusProgress = new QProgressBar(bar);
    StatusProgress->setObjectName(QStringLiteral("StatusProgress"));
    StatusProgress->setAccessibleName(QStringLiteral("Progression de l'envoi"));
    // Progress is counted in thousandths, matching the scaling in SetStatusProgress.
    StatusProgress->setRange(0, 1000);
    StatusProgress->setTextVisible(false);
    StatusProgress->setFixedWidth(150);
    StatusProgress->hide();
    bar->addPermanentWidget(StatusProgress);
}

// The one place where commands meet the operations they run. A command without
// a route is shown with its state but does nothing yet.
void TMainForm::BuildRoutes()
{
    // Keys must equal the item names in MenuTable. The lambdas read Mail and ProgramDir when they
    // run, not when they are stored, so the map can be filled before either is set.
    Routes = {
        {"Nouveau1", [this] { Nouveau1Click(); }},
        {"OpenItem", [this] { OpenItemClick(); }},
        {"SaveItem", [this] { SaveItemClick(); }},
        {"Enregistrersous1", [this] { SaveAs(); }},
        {"Importer1",
         [this] {
             // The mailbox commands are enabled only if the import reports success.
             if (Mail->Importer())
                 Valide();
         }},
        {"Exporter1", [this] { Mail->Exporte(); }},
        {"Configurerlimprimante1", [this] { Configurerlimprimante1Click(); }},
        {"Imprimer1", [this] { Imprimer1Click(); }},
        {"Importertexte1", [this] { Mail->ImportTexte(); }},
        {"ExitItem", [this] { close(); }},
        {"Copier1", [this] { Mail->Copier(); }},
        {"Coller1", [this] { Mail->Coller(); }},
        {"Rtablir1", [this] { Mail->Retablir(); }},
        {"Suprimer1", [this] { Mail->Supprime(); }},
        {"Marquernonlu1", [this] { Mail->Marquer(); }},
        {"Slectionnertout1", [this] { Mail->Selectall(); }},
        {"Vidercorbeille1", [this] { Mail->Vider(); }},
        {"Rechercher1", [this] { Mail->Rechercher(); }},
        {"Continuer1", [this] { Mail->Continuer(); }},
        {"Messageenattente1", [this] { Mail->SendAgain(); }},
        {"Nouveaumessage1",
         [this] {
             Mail->NouveauMsg();
             // Switches to the composing commands, such as Envoyer1 and Annuler1, once the new
             // message has been set up.
             Valide3();
         }},
        {"Rpondre1",
         [this] {
             // Only an inbox message has a sender to answer.
             if (Mail->CurrentFolder != 1)
                 return;
             Mail->Repondre();
             Valide3();
         }},
        {"Accuserrception1", [this] { Mail->Accuser(); }},
        {"Envoyer1",
         [this] {
             Mail->Envoyer();
             Valide3();
         }},
        {"Annuler1",
         [this] {
             Mail->Annuler();
             // If a transfer is still unwinding after the cancel, ApplyCommandSet turns the cancel
             // commands back on after Invalide3 has turned them off.
             Invalide3();
         }},
        {"Smileys1", [this] { Mail->Smil(); }},
        {"suivant1", [this] { Mail->Suivant(); }},
        {"Prcdent1", [this] { Mail->Precedent(); }},
        {"Interrogerserveur1", [this] { Mail->Interroger(); }},
        {"Purgerleserveur1", [this] { Mail->Purger(); }},
        {"Paramtres1", [this] { Mail->Options(); }},
        {"Transfrermessages1", [this] { Mail->Relever(); }},
        {"Options2", [this] { Mail->Opt(); }},
        {"LirefichierATT1", [this] { Mail->LireAtt(); }},
        {"Modifierlesadresses1", [this] { Mail->Repertoire(); }},
        {"Ajouteruneadresse1", [this] { Mail->AjouAdr(); }},
        {"LireVcard1", [this] { Mail->VCard(); }},
        {"Messagesreus1", [this] { Messagesreus1Click(); }},
        {"Messagesenviys1", [this] { Messagesenviys1Click(); }},
        {"Corbeille1", [this] { Corbeille1Click(); }},
        {"Nettoyerlesbaliseshtml1", [this] { Nettoyerlesbaliseshtml1Click(); }},
        {"Ouvrirautomatiquement1", [this] { Ouvrirautomatiquement1Click(); }},
        {"Horloge1", [this] { ShowHorloge(this); }},
        {"Calendrier1", [this] { ShowCalendrier(this); }},
        {"Calculatrice1", [this] { ShowPocket(this); }},
        {"Blocnotes1", [this] { ShowBlocnotes(this, ProgramDir, Printer.get()); }},
        {"Index1", [] { HelpContents(); }},
        {"Rechercher2", [] { HelpKeyword(""); }},
        {"Utiliserlaide1", [] { HelpOnHelp(); }},
        {"About1", [this] { About1Click(); }},
    };
}

bool TMainForm::IsRouted(const std::string& ItemName) const { return Routes.count(ItemName) != 0; }

// Does not look at the enabled state; Qt already withholds clicks from disabled actions and
// buttons. An unknown or empty name ends in the status message.
void TMainForm::Run(const std::string& ItemName)
{
    const auto route = Routes.find(ItemName);
    if (route == Routes.end()) {
        SetStatusText("Cette commande n'est pas encore disponible.");
        return;
    }
    route->second();
}

// Commands without a row in the state table stay enabled, which is Qt's default.
void TMainForm::SetStartStates()
{
    for (const auto& state : CommandStates())
        SetCommandEnabled(state.Name, state.Start);
}

// Returns null for an unknown name. Callers that use the result directly rely on the name being in
// MenuTable.
QAction* TMainForm::Item(const std::string& Name) const
{
    const auto it = Items.find(Name);
    return it == Items.end() ? nullptr : it->second;
}

QToolButton* TMainForm::Button(const std::string& Name) const
{
    const auto it = Buttons.find(Name);
    return it == Buttons.end() ? nullptr : it->second;
}

// Looks among menu items first, then tool buttons, and reports an unknown name as disabled.
bool TMainForm::CommandEnabled(const std::string& Name) const
{
    if (const QAction* action = Item(Name))
        return action->isEnabled();
    if (const QToolButton* button = Button(Name))
        return button->isEnabled();
    return false;
}

// The two name spaces must stay apart: a button named like a menu item would not be reached, since
// the action is tried first. Unknown names are ignored.
void TMainForm::SetCommandEnabled(const std::string& Name, bool Enabled)
{
    if (QAction* action = Item(Name))
        action->setEnabled(Enabled);
    else if (QToolButton* button = Button(Name))
        button->setEnabled(Enabled);
}

// The set is applied first and the transfer exception afterwards, as the set may switch cancelling
// off. Invalide3, for example, disables Annuler1 ("0...10"), and a busy transfer enables it again
// along with SpeedButton14. The test on Mail allows a call while there is no mail window.
void TMainForm::ApplyCommandSet(TCommandSet Set)
{
    for (const auto& [name, enabled] : CommandSetChanges(Set))
        SetCommandEnabled(name, enabled);
    // A running transfer can be cancelled whatever the page.
    if (Mail && Mail->Transfers.Busy()) {
        SetCommandEnabled("Annuler1", true);
        SetCommandEnabled("SpeedButton14", true);
    }
}

// Expected at both the start and the end of a transfer. When it ends, cancelling stays enabled
// only if the page TabSheet2 is showing, where it also serves to abandon the message.
void TMainForm::TransferRunning(bool Running)
{
    const bool composer = Mail && Mail->PageControl1->currentWidget() == Mail->TabSheet2;
    SetCommandEnabled("Annuler1", Running || composer);
    SetCommandEnabled("SpeedButton14", Running || composer);
    if (!Running && CloseAfterTransfer) {
        // The close asked during the transfer goes on once it has unwound.
        CloseAfterTransfer = false;
        // A zero timer runs the close from the event loop, after the code that reported the end of
        // the transfer has returned. The flag is cleared before that, so one request leads to one
        // close.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

// A Total of zero or less hides the bar, which is how a caller ends the display.
void TMainForm::SetStatusProgress(std::int64_t Done, std::int64_t Total)
{
    if (Total <= 0) {
        StatusProgress->hide();
        return;
    }
    // Multiplies before dividing to keep the fraction, in 64 bits so that large byte counts fit:
    // 512 of 2048 gives 250. A Done beyond Total is held at 1000.
    StatusProgress->setValue(int(std::min<std::int64_t>(Done, Total) * 1000 / Total));
    StatusProgress->show();
}

void TMainForm::Valide() { ApplyCommandSet(csValide); }
void TMainForm::Valide2() { ApplyCommandSet(csValide2); }
void TMainForm::Invalide2() { ApplyCommandSet(csInvalide2); }
// Every command that Valide3 changes is set the opposite way by Invalide3, so the pair enters and
// leaves composing. Copier1, for instance, goes on and then off, and Importer1 off and then on.
void TMainForm::Valide3() { ApplyCommandSet(csValide3); }
void TMainForm::Invalide3() { ApplyCommandSet(csInvalide3); }

// Shares panel 0 with the hints, so the next status tip replaces this text.
void TMainForm::SetStatusText(const std::string& Text) { StatusPanel0->setText(ToQt(Text)); }

void TMainForm::SetStatusPanel1Text(const std::string& Text) { StatusPanel1->setText(ToQt(Text)); }

bool TMainForm::event(QEvent* Event)
{
    // ShowHint: the hint under the mouse goes to panel 0, never over the panels.
    if (Event->type() == QEvent::StatusTip) {
        // Qt sends an empty tip when the mouse leaves an item, and that clears the panel.
        StatusPanel0->setText(static_cast<QStatusTipEvent*>(Event)->tip());
        // Passing the event on would make QMainWindow show a temporary message, which hides the
        // ordinary status-bar widgets.
        return true;
    }
    return QMainWindow::event(Event);
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_F1) {
        if (auto* menu = qobject_cast<QMenu*>(Watched)) {
            const int context = menu->property(HelpProperty).toInt();
            // The popup is closed before help opens, so that it no longer holds the keyboard and
            // mouse.
            menu->close();
            HelpContext(context);
            return true;
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// Climbs from the widget to its parents until one carries a help number, so focus inside the mail
// grid finds 3. Without a focused widget or a number on the way up, the contents page opens.
void TMainForm::ShowHelpContextOf(QWidget* Widget)
{
    for (QWidget* w = Widget; w; w = w->parentWidget()) {
        const QVariant context = w->property(HelpProperty);
        if (context.isValid()) {
            HelpContext(context.toInt());
            return;
        }
    }
    HelpContents();
}

void TMainForm::Timer1Timer() { StatusPanel1->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); }

void TMainForm::resizeEvent(QResizeEvent* Event)
{
    QMainWindow::resizeEvent(Event);
    // Leaves 100 pixels for the clock: a width of 800 gives 700. The lower bound avoids a negative
    // width in a very narrow window.
    StatusPanel0->setFixedWidth(std::max(0, width() - 100));
}

void TMainForm::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    // Qt can send further show events, for instance after hiding and showing again. The flag is
    // set before FormShow, so a show event caused by its window changes does not enter it twice.
    if (!Shown) {
        Shown = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    // A TSplash decides for itself when to close; another kind of splash widget is closed and
    // deleted here.
    if (auto* splash = qobject_cast<TSplash*>(Splash1.data()))
        splash->CloseWhenSeen();
    else if (Splash1) {
        Splash1->close();
        Splash1->deleteLater();
    }
    Splash1 = nullptr;
    // Maximized; where no window manager maximizes, the frame still fills the screen.
    if (const QScreen* screen = this->screen())
        setGeometry(screen->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    // The folder the program was started in is recorded before a file dialog can change it. The
    // help file path uses it now, and FormClose returns to it.
    ProgramDir = GetCurrentDir();
    SetHelpFile(JoinPath(ProgramDir, "Tobrelo.hlp"));
    Item("Messagesreus1")->setChecked(true);
    Mail->Liste(1);
    bool autoOpen = false;
    bool cleanHtml = false;
    Mail->GetIni(autoOpen, cleanHtml, CurrentFile);
    // setChecked does not emit triggered, so restoring the marks does not run the routes that
    // write the settings.
    Item("Ouvrirautomatiquement1")->setChecked(autoOpen);
    Item("Nettoyerlesbaliseshtml1")->setChecked(cleanHtml);
    if (autoOpen) {
        // With automatic opening on, the file name delivered by GetIni is loaded as if the user
        // had opened it.
        Mail->Charge(CurrentFile);
        Valide();
    }
}

void TMainForm::UpdateCaption()
{
    // Falls back to the bare program name while there is no mail window or it has no title.
    const QString child = Mail ? Mail->windowTitle() : QString();
    setWindowTitle(child.isEmpty() ? QStringLiteral("Tobrelo") : QStringLiteral("Tobrelo - [%1]").arg(child));
}

bool TMainForm::HasUnsavedChanges() const
{
    bool changed = false;
    Mail->TestModif(changed);
    return changed;
}

// True means the calling command may go on: nothing was changed, the user answered No, or the save
// left no changes behind. Cancel gives false.
bool TMainForm::AskSave(bool FromClose)
{
    if (!HasUnsavedChanges())
        return true;
    // Message texts are in the Windows code page, where \xEE is the letter î; window captions use
    // QStringLiteral instead.
    const std::string name = CurrentFile.empty() ? "la nouvelle bo\xEEte" : ExtractFileName(CurrentFile);
    const TModalResult answer =
        MessageDlg("Enregistrer changements dans " + name + " ?", TMsgDlgType::Warning, mbYes | mbNo | mbCancel);
    if (answer == TModalResult::Yes) {
        // A mailbox without a file is given one, as the save command does.
        if (FromClose || CurrentFile.empty())
            SaveItemClick();
        else
            SaveMailbox();
        // A save that did not happen (failed, or no file chosen) keeps the changes
        // and stops the command rather than losing them.
        return !HasUnsavedChanges();
    }
    return answer == TModalResult::No;
}

void TMainForm::Nouveau1Click()
{
    if (RefusedDuringTransfer())
        return;
    if (!AskSave(false))
        return;
    // Cleared after AskSave, which still needs the old name for its question and for saving.
    CurrentFile.clear();
    Mail->Nouveau();
    Valide();
}

void TMainForm::OpenItemClick()
{
    if (RefusedDuringTransfer())
        return;
    // The save question comes before the file dialog, since loading replaces the current mailbox.
    // Cancelling the dialog returns before CurrentFile is assigned.
    if (!AskSave(false))
        return;
    std::string path;
    if (!Prompts().OpenFileDialog(MailboxDialog("Ouvrir"), path))
        return;
    CurrentFile = path;
    if (!HasMbxExtension(CurrentFile)) {
        CurrentFile.clear();
        ShowMessage("Type de fichier non valide");
        return;
    }
    if (FileExists(CurrentFile)) {
        Mail->Charge(CurrentFile);
        Valide();
    } else {
        ShowMessage("Le fichier n'existe pas");
    }
}

void TMainForm::SaveItemClick()
{
    // Save As writes the mailbox itself; a write that failed there has been
    // reported once and is not tried again.
    if (CurrentFile.empty()) {
        SaveAs();
        return;
    }
    // Fixes the extension before writing, so "Boite.txt" is saved as "Boite.mbx".
    CurrentFile = MbxFileToWrite(CurrentFile);
    SaveMailbox();
}

void TMainForm::SaveMailbox()
{
    // Read before Sauve, because a successful save is expected to leave no changes, and the
    // message depends on whether there were some.
    const bool changed = HasUnsavedChanges();
    if (Mail->Sauve(CurrentFile))
        ConfirmSave(changed);
}

// Reports whether the mailbox really is in a file, for callers that must not continue otherwise.
bool TMainForm::SaveOpenMailbox()
{
    if (CurrentFile.empty()) {
        SaveAs();
        // SaveAs also returns true when the user cancels, so its result cannot be used here. A
        // cancel shows as an empty CurrentFile.
        return !CurrentFile.empty() && !Mail->Modified;
    }
    CurrentFile = MbxFileToWrite(CurrentFile);
    const bool changed = HasUnsavedChanges();
    if (!Mail->Sauve(CurrentFile))
        return false;
    ConfirmSave(changed);
    return true;
}

void TMainForm::ConfirmSave(bool Written)
{
    // The literal is split after \xE9 because a hexadecimal escape takes in all following hex
    // digits, and the next letter, e, is one.
    SetStatusText(Written ? "Bo\xEEte aux lettres enregistr\xE9"
                            "e dans " +
                                ExtractFileName(CurrentFile) + "."
                          : "Aucun changement \xE0 enregistrer.");
}

// Returns false only when the write fails. Cancelling the dialog or declining to replace a file
// returns true and leaves CurrentFile empty.
bool TMainForm::SaveAs()
{
    CurrentFile.clear();
    TFileDialogOptions options = MailboxDialog("Enregistrer sous");
    options.FileName = "*.mbx";
    std::string path;
    if (!Prompts().SaveFileDialog(options, path))
        return true;
    // The name is completed before the existence test, so the question concerns the file that will
    // be written and not the one typed.
    CurrentFile = MbxFileToWrite(path);
    if (FileExists(CurrentFile) &&
        MessageDlg("Ce fichier existe d\xE9j\xE0", TMsgDlgType::Warning, mbOK | mbCancel) != TModalResult::Ok) {
        CurrentFile.clear();
        return true;
    }
    const bool written = Mail->SauveSous(CurrentFile);
    UpdateCaption();
    if (written)
        ConfirmSave(true);
    return written;
}

void TMainForm::Ouvrirautomatiquement1Click()
{
    // The item's check mark has just been toggled by the click.
    Mail->SetIni(Item("Ouvrirautomatiquement1")->isChecked(), Item("Nettoyerlesbaliseshtml1")->isChecked());
}

// Both options are stored by one SetIni call, so either click writes the two marks together.
void TMainForm::Nettoyerlesbaliseshtml1Click() { Ouvrirautomatiquement1Click(); }

// The three folder items behave as a group with one mark; FolderCommand clears them all and then
// sets the chosen one.
void TMainForm::Decoche()
{
    for (const char* name : {"Messagesreus1", "Messagesenviys1", "Corbeille1"})
        Item(name)->setChecked(false);
}

void TMainForm::FolderCommand(int Folder, const std::string& ItemName)
{
    Decoche();
    // Set explicitly, because clicking an item that is already checked unchecks it, and a tool
    // button does not touch the mark at all.
    Item(ItemName)->setChecked(true);
    Mail->StringGrid1Click();
    Mail->Liste(Folder);
    // Leaves the composing state, and comes before any folder-specific changes the caller makes.
    Invalide3();
}

void TMainForm::Messagesreus1Click() { FolderCommand(1, "Messagesreus1"); }

void TMainForm::Messagesenviys1Click()
{
    FolderCommand(2, "Messagesenviys1");
    // Has to follow FolderCommand, whose Invalide3 turns both reply commands on. Only the inbox,
    // folder 1, allows a reply.
    SetCommandEnabled("Rpondre1", false);
    SetCommandEnabled("SpeedButton9", false);
}

void TMainForm::Corbeille1Click()
{
    FolderCommand(3, "Corbeille1");
    // Restoring is offered in this folder alone; Invalide3 has just switched it off, so the order
    // matters here too.
    SetCommandEnabled("Rtablir1", true);
    SetCommandEnabled("Rpondre1", false);
    SetCommandEnabled("SpeedButton9", false);
}

void TMainForm::About1Click()
{
    TAboutBox box(this);
    Prompts().ExecDialog(box);
}

void TMainForm::Configurerlimprimante1Click()
{
    QPageSetupDialog dialog(Printer.get(), this);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog1"));
    Prompts().ExecDialog(dialog);
}

void TMainForm::Imprimer1Click()
{
    QPrintDialog dialog(Printer.get(), this);
    dialog.setObjectName(QStringLiteral("PrintDialog1"));
    // Printing starts only if the dialog is accepted, with the choices it stored in the shared
    // printer.
    if (Prompts().ExecDialog(dialog) == QDialog::Accepted)
        Mail->Imprimer(*Printer);
}

// True means the caller must stop; the reason is then already in the status bar.
bool TMainForm::RefusedDuringTransfer()
{
    if (!Mail->Transfers.Busy())
        return false;
    SetStatusText(TransferBusyText(Mail->Transfers.Kind()));
    return true;
}

// Asks about unsent messages first, then about unsaved changes. Either question can stop the
// close, and the second is skipped once the first has.
bool TMainForm::FormCloseQuery()
{
    const int pending = Mail->TestSnd();
    if (pending > 0 &&
        MessageDlg("Il y a " + std::to_string(pending) + " messages en attente d'envoi. Quitter quand m\xEAme? ",
                   TMsgDlgType::Warning, mbYes | mbNo) != TModalResult::Yes)
        return false;
    return AskSave(true);
}

void TMainForm::FormClose()
{
    // ProgramDir is empty if the window was never shown; the current folder is then left as it is.
    if (!ProgramDir.empty())
        SetCurrentDir(ProgramDir);
    Mail->SauveIni(CurrentFile);
    // Taken after the change of folder, so the search for "ini*.exe" covers the program folder and
    // not one a file dialog moved to.
    const std::string dir = GetCurrentDir();
    for (const auto& name : FindFiles(dir, "ini*.exe"))
        DeleteFile(JoinPath(dir, name));
}

void TMainForm::closeEvent(QCloseEvent* Event)
{
    if (Mail->Transfers.Busy()) {
        // The transfer is cancelled and unwinds first; the close follows its end.
        CloseAfterTransfer = true;
        Mail->Annuler();
        Event->ignore();
        return;
    }
    // Closing refuses a second close that arrives while FormClose is still at work.
    if (Closing || !FormCloseQuery()) {
        Event->ignore();
        return;
    }
    Closing = true;
    FormClose();
    Event->accept();
    // Reset so that a window shown again later can be closed normally.
    Closing = false;
}
