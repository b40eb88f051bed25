/*
 * Shows help pages in one window shared by the whole program. The path of the current help file is
 * reduced to its name and looked up in a registry, which gives the folder holding the pages and
 * their tables of topics, keywords and context numbers. The free functions open that folder in the
 * viewer and then choose a page; a failure to open is shown in the error box and answered with
 * false. Documents must therefore be registered and the help file set before help is asked for,
 * except for the built-in instructions on using help.
 */
#include "platformui/HelpViewer.h"

#include "platform/CodePage.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QCollator>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace {

// Keyed by bare file name, without folder, as OpenHelp looks it up.
std::map<std::string, QString>& Registered()
{
    static std::map<std::string, QString> documents;
    return documents;
}

std::string& CurrentHelpFile()
{
    static std::string file;
    return file;
}

// A QPointer becomes null when the window is destroyed, so EnsureViewer can tell that it needs a
// new one.
QPointer<THelpViewer>& Viewer()
{
    static QPointer<THelpViewer> viewer;
    return viewer;
}

// Letters without accents and in lower case, for matching typed keywords.
QString Folded(const QString& Text)
{
    // Form D splits "é" into "e" and a combining accent, which the loop drops: "Éc" becomes "ec".
    const QString decomposed = Text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toCaseFolded();
    return out;
}

// Reads a UTF-8 table with fields separated by "|". Blank lines and lines starting with "#" are
// skipped; a file that cannot be opened gives no rows, the same as an empty one.
std::vector<QStringList> ReadTable(const QString& Path)
{
    std::vector<QStringList> rows;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Also removes the CR that splitting at LF leaves on CR LF files.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Empty fields are kept: "0|Titre|" gives three, the last one empty.
        rows.push_back(line.split(QLatin1Char('|')));
    }
    return rows;
}

// Kept in the program so that it can be shown without any document. It describes the tabs, buttons
// and keyword matching below, so it has to change along with them. It is decoded as UTF-8.
const char* const HelpOnHelpPage = R"(<html><body>
<h1>Utiliser l'aide</h1>
<p>La fenêtre d'aide se compose de deux parties&nbsp;: à gauche les onglets
<b>Sommaire</b> et <b>Index</b>, à droite la page affichée.</p>
<h2>Le sommaire</h2>
<p>L'onglet <b>Sommaire</b> présente les sujets classés par thème. Cliquez sur un sujet
pour afficher sa page. Les thèmes précédés d'une flèche se déplient d'un clic sur la
flèche ou avec les touches <b>Flèche droite</b> et <b>Flèche gauche</b>.</p>
<h2>L'index</h2>
<p>L'onglet <b>Index</b> donne la liste alphabétique des mots clés. Tapez les premières
lettres du mot cherché dans la zone de saisie&nbsp;: la liste se réduit aux mots qui
commencent ainsi (les majuscules et les accents ne comptent pas). Appuyez sur
<b>Entrée</b> ou double-cliquez sur un mot pour afficher la page qui en parle.</p>
<h2>Se déplacer dans les pages</h2>
<p>Les mots soulignés sont des liens vers d'autres pages. Les boutons
<b>Précédent</b> et <b>Suivant</b> parcourent les pages déjà vues, le bouton
<b>Sommaire</b> revient à la page d'accueil de l'aide.</p>
<h2>Aide sur une commande</h2>
<p>Dans le programme, la touche <b>F1</b> ouvre directement la page qui décrit le menu
déroulé ou la partie de la fenêtre où vous vous trouvez.</p>
<h2>Fermer l'aide</h2>
<p>Le bouton <b>Fermer</b> ou la touche <b>Échap</b> ferme la fenêtre d'aide&nbsp;;
vous pouvez aussi la laisser ouverte à côté du programme pendant que vous travaillez.</p>
</body></html>)";

// The window has no parent and is not set to delete itself on closing, so closing only hides it
// and the next request finds it with its document still loaded.
THelpViewer* EnsureViewer()
{
    auto& viewer = Viewer();
    if (!viewer)
        viewer = new THelpViewer;
    return viewer;
}

// Opens the current help file in the viewer; tells the user when that fails.
THelpViewer* OpenHelp()
{
    const std::string file = CurrentHelpFile();
    const std::size_t slash = file.rfind('/');
    // "/opt/aide/prog.hlp" is looked up as "prog.hlp"; the folder in the path plays no part.
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const auto it = Registered().find(name);
    THelpViewer* viewer = nullptr;
    if (it != Registered().end()) {
        viewer = EnsureViewer();
        // On failure only the local pointer is cleared: the window itself stays for a later
        // attempt.
        if (!viewer->Open(it->second))
            viewer = nullptr;
    }
    if (!viewer) {
        Prompts().ShowError("Impossible d'ouvrir le fichier d'aide " + (file.empty() ? std::string("(aucun)") : file));
        return nullptr;
    }
    // The window may already be open behind others, so showing it is not enough: it is also raised
    // and given the focus.
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

} // namespace

// Registering a name again replaces its folder. The folder is not looked at until help is opened.
void RegisterHelpDocument(const std::string& FileName, const QString& Folder) { Registered()[FileName] = Folder; }

// Only remembers the path; an open window keeps its pages until the next call that goes through
// OpenHelp.
void SetHelpFile(const std::string& Path) { CurrentHelpFile() = Path; }

std::string HelpFile() { return CurrentHelpFile(); }

// Null before the first use of help; a window that was merely closed is still returned.
THelpViewer* CurrentHelpViewer() { return Viewer(); }

bool HelpContents()
{
    THelpViewer* viewer = OpenHelp();
    if (viewer)
        viewer->ShowContents();
    return viewer != nullptr;
}

// True means that help opened, even when no keyword matches and the list is left empty.
bool HelpKeyword(const std::string& Keyword)
{
    THelpViewer* viewer = OpenHelp();
    if (viewer)
        viewer->ShowIndex(ToQt(Keyword));
    return viewer != nullptr;
}

bool HelpOnHelp()
{
    // The instructions belong to the help system, not to a document.
    THelpViewer* viewer = EnsureViewer();
    viewer->ShowHelpOnHelp();
    viewer->show();
    viewer->raise();
    return true;
}

bool HelpContext(int Context)
{
    THelpViewer* viewer = OpenHelp();
    if (!viewer)
        return false;
    // An unknown number falls back to the home page, and the call still counts as successful
    // because help is open.
    if (!viewer->ShowContext(Context))
        viewer->ShowContents();
    return true;
}

// Replaces the whole document, and sets Folder before knowing whether the tables can be read. Only
// the topics are required: without an index or context table the document still loads. Rows with
// too few fields are dropped.
bool THelpDocument::Load(const QString& Dir)
{
    Folder = Dir;
    Contents.clear();
    Index.clear();
    Contexts.clear();
    for (const auto& row : ReadTable(Dir + QStringLiteral("/contents.txt")))
        if (row.size() >= 3)
            Contents.push_back({row[0].toInt(), row[1], row[2]});
    for (const auto& row : ReadTable(Dir + QStringLiteral("/index.txt")))
        if (row.size() >= 2)
            Index.emplace_back(row[0], row[1]);
    for (const auto& row : ReadTable(Dir + QStringLiteral("/contexts.txt")))
        if (row.size() >= 2)
            Contexts.emplace_back(row[0].toInt(), row[1]);
    // French collation sorts "é" beside "e"; comparing plain character codes would put it after
    // "z".
    QCollator collator(QLocale(QLocale::French, QLocale::France));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so equal keywords keep their order from the table. Sorting must come before the list
    // is filled, because positions in Index serve as list rows from then on.
    std::stable_sort(Index.begin(), Index.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    return !Contents.empty();
}

// The first row with the number wins; an empty result means that there is none.
QString THelpDocument::PageOfContext(int Context) const
{
    for (const auto& [number, page] : Contexts)
        if (number == Context)
            return page;
    return {};
}

// Returns positions in Index, in ascending order. An empty text matches the whole index, so
// clearing the input field brings all keywords back.
std::vector<int> THelpDocument::Matches(const QString& Text) const
{
    std::vector<int> rows;
    const QString wanted = Folded(Text.trimmed());
    for (int i = 0; i < int(Index.size()); ++i)
        if (Folded(Index[i].first).startsWith(wanted))
            rows.push_back(i);
    return rows;
}

// Builds the widgets and their connections only; the topics and keywords stay empty until Open has
// loaded a document.
THelpViewer::THelpViewer(QWidget* Parent) : QWidget(Parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Aide"));
    // An open help window does not keep the program running once the frame closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(860, 600);

    auto* contentsButton = new QPushButton(QStringLiteral("&Sommaire"));
    auto* indexButton = new QPushButton(QStringLiteral("&Index"));
    auto* backButton = new QPushButton(QStringLiteral("&Précédent"));
    auto* forwardButton = new QPushButton(QStringLiteral("Su&ivant"));
    auto* closeButton = new QPushButton(QStringLiteral("&Fermer"));
    auto* buttons = new QHBoxLayout;
    for (auto* b : {contentsButton, indexButton, backButton, forwardButton})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(closeButton);

    Tabs1 = new QTabWidget;
    Contents1 = new QTreeWidget;
    Contents1->setObjectName(QStringLiteral("Contents"));
    Contents1->setHeaderHidden(true);
    Contents1->setAccessibleName(QStringLiteral("Sommaire"));
    Tabs1->addTab(Contents1, QStringLiteral("Sommaire"));

    auto* indexPage = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    auto* label = new QLabel(QStringLiteral("&Tapez le mot à rechercher :"));
    Keyword1 = new QLineEdit;
    Keyword1->setObjectName(QStringLiteral("Keyword"));
    label->setBuddy(Keyword1);
    IndexList1 = new QListWidget;
    IndexList1->setObjectName(QStringLiteral("IndexList"));
    IndexList1->setAccessibleName(QStringLiteral("Mots clés"));
    auto* showButton = new QPushButton(QStringLiteral("&Afficher"));
    indexLayout->addWidget(label);
    indexLayout->addWidget(Keyword1);
    indexLayout->addWidget(IndexList1, 1);
    indexLayout->addWidget(showButton);
    Tabs1->addTab(indexPage, QStringLiteral("Index"));

    Browser1 = new QTextBrowser;
    Browser1->setObjectName(QStringLiteral("HelpText"));
    Browser1->setOpenExternalLinks(false);
    Browser1->setAccessibleName(QStringLiteral("Page d'aide"));

    auto* splitter = new QSplitter;
    splitter->addWidget(Tabs1);
    splitter->addWidget(Browser1);
    // Extra width goes to the page, not to the tabs; the starting widths add up to the window's
    // 860.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({250, 610});

    // The widgets were made without a parent; putting them in this layout makes the window their
    // owner.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);

    connect(contentsButton, &QPushButton::clicked, this, &THelpViewer::ShowContents);
    connect(indexButton, &QPushButton::clicked, this, [this] { ShowIndex(Keyword1->text()); });
    connect(backButton, &QPushButton::clicked, Browser1, &QTextBrowser::backward);
    connect(forwardButton, &QPushButton::clicked, Browser1, &QTextBrowser::forward);
    connect(Browser1, &QTextBrowser::backwardAvailable, backButton, &QPushButton::setEnabled);
    connect(Browser1, &QTextBrowser::forwardAvailable, forwardButton, &QPushButton::setEnabled);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    // Activation covers the Enter key and the next connection the mouse click; both read the page
    // that FillContents stored in the item.
    connect(Contents1, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { ShowPage(item->data(0, Qt::UserRole).toString()); });
    connect(Contents1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { ShowPage(item->data(0, Qt::UserRole).toString()); });
    // textEdited reports typing only, not setText, so ShowIndex has to filter by itself.
    connect(Keyword1, &QLineEdit::textEdited, this, &THelpViewer::FilterIndex);
    // FilterIndex makes the first match the current row, so Enter shows it without a selection;
    // with no match the row is -1 and nothing happens.
    connect(Keyword1, &QLineEdit::returnPressed, this, [this] { ShowIndexRow(IndexList1->currentRow()); });
    connect(IndexList1, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { ShowIndexRow(IndexList1->row(item)); });
    connect(showButton, &QPushButton::clicked, this, [this] { ShowIndexRow(IndexList1->currentRow()); });
    // The browser reports availability only when its history changes, so the buttons need their
    // starting state here.
    backButton->setEnabled(false);
    forwardButton->setEnabled(false);
    // A plain QWidget does not close on Escape as a dialog does. The button's text must be set
    // before this, since setting it resets the shortcut.
    closeButton->setShortcut(Qt::Key_Escape);
}

bool THelpViewer::Open(const QString& Folder)
{
    // A failed Load leaves Folder set but Contents empty; the second test makes the next call try
    // again instead of taking the document as loaded.
    if (Doc.Folder == Folder && !Doc.Contents.empty())
        return true;
    if (!Doc.Load(Folder))
        return false;
    FillContents();
    FillIndex();
    return true;
}

// Turns the flat list of depths into a tree. parents holds the path from the top to the last item
// added, so its length is the greatest depth the next entry can have.
void THelpViewer::FillContents()
{
    Contents1->clear();
    std::vector<QTreeWidgetItem*> parents;
    for (const auto& entry : Doc.Contents) {
        // A depth that skips a level is pulled back: after a first entry at 0, an entry at 2 is
        // clamped to 1 and becomes its child. With depths 0, 1, 1 the third entry cuts the path
        // back to one item and so becomes a brother of the second.
        const int depth = std::clamp(entry.Depth, 0, int(parents.size()));
        parents.resize(depth);
        auto* item = depth == 0 ? new QTreeWidgetItem(Contents1) : new QTreeWidgetItem(parents.back());
        item->setText(0, entry.Title);
        item->setData(0, Qt::UserRole, entry.Page);
        parents.push_back(item);
    }
    // Opens the top level only, so themes and their direct subjects are visible.
    Contents1->expandToDepth(0);
}

// Adds one row per entry in the order of Index; FilterIndex and ShowIndexRow rely on equal
// numbering.
void THelpViewer::FillIndex()
{
    IndexList1->clear();
    for (const auto& [keyword, page] : Doc.Index)
        IndexList1->addItem(keyword);
}

void THelpViewer::FilterIndex(const QString& Text)
{
    const std::vector<int> rows = Doc.Matches(Text);
    // Rows are hidden, not removed, so that their numbers still match Index.
    for (int i = 0; i < IndexList1->count(); ++i)
        IndexList1->item(i)->setHidden(true);
    for (int row : rows)
        IndexList1->item(row)->setHidden(false);
    IndexList1->setCurrentRow(rows.empty() ? -1 : rows.front());
}

// The range check also absorbs the -1 of a list without a current row.
void THelpViewer::ShowIndexRow(int Row)
{
    if (Row >= 0 && Row < int(Doc.Index.size()))
        ShowPage(Doc.Index[Row].second);
}

void THelpViewer::ShowPage(const QString& Page)
{
    // A topic may be a mere heading with no page; choosing it leaves the current page in place.
    if (Page.isEmpty())
        return;
    // Resource folders are ":/..."; anything else is a folder on disk.
    const QString path = Doc.Folder + QLatin1Char('/') + Page.section(QLatin1Char('#'), 0, 0);
    // With the folder ":/aide", the page "menu.html#copier" becomes "qrc:/aide/menu.html" and gets
    // the fragment "copier" below. The fragment is set apart because fromLocalFile would take "#"
    // as part of the file name.
    QUrl url = Doc.Folder.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path);
    const QString anchor = Page.section(QLatin1Char('#'), 1);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    Browser1->setSource(url);
    // Must follow setSource, which loads the page and with it the title.
    setWindowTitle(QStringLiteral("Aide - ") + Browser1->documentTitle());
}

// The first topic of the table serves as the home page.
void THelpViewer::ShowContents()
{
    Tabs1->setCurrentIndex(0);
    if (!Doc.Contents.empty())
        ShowPage(Doc.Contents.front().Page);
}

void THelpViewer::ShowIndex(const QString& Keyword)
{
    Tabs1->setCurrentIndex(1);
    // A browser that has loaded no page yet gets the home page, so the right side is not blank
    // beside the index.
    if (Browser1->source().isEmpty() && !Doc.Contents.empty())
        ShowPage(Doc.Contents.front().Page);
    Keyword1->setText(Keyword);
    FilterIndex(Keyword);
    Keyword1->setFocus();
}

void THelpViewer::ShowHelpOnHelp()
{
    // Set as text rather than as a source, so it adds nothing to the history behind the back and
    // forward buttons.
    Browser1->setHtml(QString::fromUtf8(HelpOnHelpPage));
    setWindowTitle(QStringLiteral("Aide - Utiliser l'aide"));
}

// On false the displayed page is untouched, which leaves the choice of a substitute to the caller.
bool THelpViewer::ShowContext(int Context)
{
    const QString page = Doc.PageOfContext(Context);
    if (page.isEmpty())
        return false;
    ShowPage(page);
    return true;
}
