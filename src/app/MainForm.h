#pragma once
// The frame window: menus, tool bar, status bar, the file commands, the close
// sequence, and the routing of every command to the one mail window.
#include "app/CommandTable.h"
#include "mailwindow/MailFrame.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QPrinter;
class QProgressBar;
class QTimer;
class QToolBar;
class QToolButton;
class TMail;

class TMainForm : public QMainWindow, public TMailFrame {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* Parent = nullptr);
    ~TMainForm() override;

    // The splash window, freed when the frame is first shown.
    void SetSplash(QWidget* Splash) { Splash1 = Splash; }

    // Command sets applied at the mail window's mode changes.
    void Valide() override;
    void Valide2() override;
    void Invalide2() override;
    void Valide3() override;
    void Invalide3() override;
    void SetStatusText(const std::string& Text) override;
    void SetStatusPanel1Text(const std::string& Text) override;
    void SetStatusProgress(std::int64_t Done, std::int64_t Total) override;
    void TransferRunning(bool Running) override;
    bool SaveOpenMailbox() override;
    void ApplyCommandSet(TCommandSet Set);

    // Runs the command of a menu item (tool buttons run their item's command).
    void Run(const std::string& Item);

    // Frame events.
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void Timer1Timer();

    // File commands.
    void Nouveau1Click();
    void OpenItemClick();
    void SaveItemClick();
    // False when the mailbox could not be written.
    bool SaveAs();
    // Switches.
    void Ouvrirautomatiquement1Click();
    void Nettoyerlesbaliseshtml1Click();
    // Folder commands.
    void Messagesreus1Click();
    void Messagesenviys1Click();
    void Corbeille1Click();
    void Decoche();

    void About1Click();
    void Configurerlimprimante1Click();
    // The print dialog on the shared printer; on OK the viewer is printed.
    void Imprimer1Click();
    // The printer that the set-up dialog configures and printing uses.
    QPrinter* SharedPrinter() const { return Printer.get(); }

    // Menu items and tool buttons by object name; nullptr when unknown.
    QAction* Item(const std::string& Name) const;
    QToolButton* Button(const std::string& Name) const;
    // Enabled state of a menu item or tool button.
    bool CommandEnabled(const std::string& Name) const;
    void SetCommandEnabled(const std::string& Name, bool Enabled);
    // Whether Item has a route (an operation that runs).
    bool IsRouted(const std::string& Item) const;

    std::string ProgramDir;
    std::string CurrentFile;

    TMail* Mail = nullptr;
    QMdiArea* MdiArea = nullptr;
    QMdiSubWindow* MailWindow = nullptr;
    QToolBar* SpeedPanel = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QProgressBar* StatusProgress = nullptr; // bytes of a text with attachments sent
    QTimer* Timer1 = nullptr;

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildRoutes();
    void SetStartStates();
    void FolderCommand(int Folder, const std::string& ItemName);
    // True, with the status text said, when a transfer runs: "Nouveau" and
    // "Ouvrir..." wait for its end.
    bool RefusedDuringTransfer();
    // The save prompt of the new, open and close commands. False when the command
    // must stop (Cancel, or a save that did not happen).
    bool AskSave(bool FromClose);
    // Sauve on CurrentFile, then the status bar says what happened.
    void SaveMailbox();
    void ConfirmSave(bool Written);
    bool HasUnsavedChanges() const;
    void UpdateCaption();
    void ShowHelpContextOf(QWidget* Widget);

    std::map<std::string, QAction*> Items;
    std::map<std::string, QToolButton*> Buttons;
    std::map<std::string, std::function<void()>> Routes;
    QPointer<QWidget> Splash1;
    std::unique_ptr<QPrinter> Printer;
    bool Shown = false;
    bool Closing = false;
    bool CloseAfterTransfer = false;
};
