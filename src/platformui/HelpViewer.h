#pragma once
// The help system: a help document opened by its file name at its contents, at its
// keyword index, at a help context, or at the help system's own instructions.
//
// A help document is a folder (on disk or in the program's resources) holding
// HTML pages and three UTF-8 text files:
//   contents.txt  "depth|title|page"   the table of contents, depth from 0
//   index.txt     "keyword|page"       the keyword index (page may carry #anchor)
//   contexts.txt  "number|page"        help contexts
// Documents shipped with the program are registered under their file name; the
// help file is then named by a path whose file-name part is that name.
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;

void RegisterHelpDocument(const std::string& FileName, const QString& Folder);

// The application's help file (Windows-1252 path).
void SetHelpFile(const std::string& Path);
std::string HelpFile();

// Each returns false, after telling the user, when the help file cannot be opened.
bool HelpContents();
bool HelpKeyword(const std::string& Keyword);
bool HelpOnHelp();
bool HelpContext(int Context);

struct THelpEntry {
    int Depth = 0;
    QString Title;
    QString Page;
};

// A help document read from its folder.
struct THelpDocument {
    QString Folder;
    std::vector<THelpEntry> Contents;
    std::vector<std::pair<QString, QString>> Index; // keyword, page; sorted by keyword
    std::vector<std::pair<int, QString>> Contexts;

    bool Load(const QString& Folder);
    QString PageOfContext(int Context) const;
    // Index rows whose keyword starts with Text (case and accents ignored).
    std::vector<int> Matches(const QString& Text) const;
};

// The help window; one for the whole run, created on first use.
class THelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit THelpViewer(QWidget* Parent = nullptr);

    bool Open(const QString& Folder);
    void ShowContents();
    void ShowIndex(const QString& Keyword);
    void ShowHelpOnHelp();
    bool ShowContext(int Context);
    void ShowPage(const QString& Page);

    const THelpDocument& Document() const { return Doc; }
    QTextBrowser* Browser() const { return Browser1; }
    QTabWidget* Tabs() const { return Tabs1; }
    QLineEdit* KeywordEdit() const { return Keyword1; }
    QListWidget* IndexList() const { return IndexList1; }

private:
    void FillContents();
    void FillIndex();
    void FilterIndex(const QString& Text);
    void ShowIndexRow(int Row);

    THelpDocument Doc;
    QTabWidget* Tabs1;
    QTreeWidget* Contents1;
    QLineEdit* Keyword1;
    QListWidget* IndexList1;
    QTextBrowser* Browser1;
};

// The help window, or nullptr before the first use.
THelpViewer* CurrentHelpViewer();
