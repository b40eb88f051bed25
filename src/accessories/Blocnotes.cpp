/*
 * A notepad window over one text file: Charge fills the memo, the user edits or prints it, and
 * Sauve writes it back. The document's modified flag links these steps: loading clears it, editing
 * sets it, and only a successful write clears it again. Unsaved exposes that flag, so a caller can
 * show the same window again after a failed save. Saving and printing both take their text from
 * Lines.
 */
#include "accessories/Blocnotes.h"

#include "accessories/Notes.h"
#include "platform/CodePage.h"
#include "platformui/PixelFont.h"
#include "platform/Prompts.h"
#include "platform/TextFile.h"
#include "platformui/TextPrinter.h"

#include <QFrame>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A small printer, for desktops without an icon theme.
QIcon PrinterIcon()
{
    QPixmap pixmap(20, 20);
    // A new pixmap has undefined content, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(5, 1, 10, 7); // paper in
    // Painted after the upper sheet, whose bottom edge at y 8 the body covers from y 7 on.
    p.setBrush(QColor(128, 128, 128));
    p.drawRect(1, 7, 18, 8); // body
    p.setBrush(Qt::white);
    p.drawRect(5, 12, 10, 7); // paper out
    p.drawLine(7, 15, 13, 15);
    return QIcon(pixmap);
}

} // namespace

TBlocnotes::TBlocnotes(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Blocnotes"));
    setWindowTitle(QStringLiteral("Bloc-notes"));
    setFixedSize(533, 334);
    setFont(PixelFont(QStringLiteral("System"), 17));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 533, 33);
    SpeedButton9 = new QToolButton(Panel1);
    SpeedButton9->setObjectName(QStringLiteral("SpeedButton9"));
    SpeedButton9->setAutoRaise(true);
    SpeedButton9->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), PrinterIcon()));
    SpeedButton9->setText(QStringLiteral("Imprimer"));
    SpeedButton9->setToolTip(QStringLiteral("Imprimer"));
    SpeedButton9->setAccessibleName(QStringLiteral("Imprimer"));
    SpeedButton9->setGeometry(4, 4, 26, 25);
    Button1 = new QPushButton(QStringLiteral("Fermer"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Push buttons in a dialog are auto-default, so Enter pressed outside the memo could otherwise
    // close the window.
    Button1->setAutoDefault(false);
    Button1->resize(75, 25);

    auto* area = new QFrame(this);
    area->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    area->setGeometry(0, 33, 533, 334 - 33);
    Memo1 = new QPlainTextEdit(area);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Notes"));
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* inner = new QVBoxLayout(area);
    inner->setContentsMargins(2, 2, 2, 2);
    inner->addWidget(Memo1);

    connect(SpeedButton9, &QToolButton::clicked, this, &TBlocnotes::Imprimer);
    // Rejecting loses no text: ShowBlocnotes ignores the dialog's result and calls Sauve
    // afterwards.
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);

    // At width 533 the left edge is 408; the 75-pixel button then leaves 50 pixels on its right.
    // resizeEvent keeps the same offset.
    Button1->move(width() - 125, 4);
    Memo1->setFocus();
}

void TBlocnotes::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Panel1->resize(width(), Panel1->height());
    Button1->move(width() - 125, Button1->y());
}

std::vector<std::string> TBlocnotes::Lines() const
{
    // The raw text keeps non-breaking spaces; paragraphs and line breaks both end a line.
    QString text = Memo1->document()->toRawText();
    // U+2029 separates paragraphs and U+2028 is a break inside one, so "a", U+2029, "b" reaches
    // TextAreaLines as "a\nb".
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    text.replace(QChar(0x2028), QLatin1Char('\n'));
    return TextAreaLines(FromQt(text));
}

// A missing or unreadable file is not reported and leaves the memo as it was.
void TBlocnotes::Charge(const std::string& FileName)
{
    const std::string path = RepairNotesPath(FileName);
    std::vector<std::string> lines;
    if (FileExists(path) && ReadTextFile(path, lines))
        Memo1->setPlainText(ToQt(TextAreaText(lines)));
    // Cleared even when nothing was loaded, so closing without an edit writes nothing.
    Memo1->document()->setModified(false);
}

void TBlocnotes::Sauve(const std::string& FileName)
{
    // Unedited notes leave the file untouched and create none.
    if (!Memo1->document()->isModified())
        return;
    const std::string path = RepairNotesPath(FileName);
    if (!WriteTextFile(path, Lines())) {
        // The flag stays set: the text is still unsaved.
        Prompts().ShowError(CannotCreateFileText(path));
        return;
    }
    Memo1->document()->setModified(false);
}

bool TBlocnotes::Unsaved() const { return Memo1->document()->isModified(); }

void TBlocnotes::Imprimer()
{
    // Used only when no Printer was set; it must outlive the dialog and the printing, which hold
    // it by reference.
    QPrinter fallback(QPrinter::HighResolution);
    QPrinter& printer = Printer ? *Printer : fallback;
    QPrintDialog dialog(&printer, this);
    if (Prompts().ExecDialog(dialog) != QDialog::Accepted)
        return;
    std::string error;
    // Prints the memo's current text, saved or not, and leaves the modified flag alone.
    if (!PrintTextLines(printer, Memo1->font(), Lines(), &error))
        Prompts().ShowError(error);
}
