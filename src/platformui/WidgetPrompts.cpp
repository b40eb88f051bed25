/*
 * Answers the program's prompts with modal Qt dialogs. Message boxes and file dialogs take the
 * active window as parent, convert the program's byte strings to Qt's, block until the user is
 * done, and turn the outcome into the caller's terms: a TModalResult, an index, or a bool with a
 * path. A path argument is written only when the user chose something. UseWidgetPrompts installs
 * one shared instance as the default.
 */
#include "platformui/WidgetPrompts.h"

#include "platform/CodePage.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace {

QString Title()
{
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Tobrelo") : name;
}

// "Desc|pat|Desc|pat" -> "Desc (pat);;Desc (pat)"; patterns separated by ';' become spaces.
QString QtFilter(const std::string& filter)
{
    const QStringList parts = ToQt(filter).split(QLatin1Char('|'));
    QStringList out;
    // "Mail|*.mbx;*.txt|All|*.*" becomes "Mail (*.mbx *.txt);;All (*.*)". A last description
    // without patterns is dropped, and an empty filter gives an empty result because its single
    // part forms no pair.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString& desc = parts[i];
        // A description that already ends with its patterns ("Fichiers Mailbox (*.mbx)") is kept as it is.
        const QString suffix = QStringLiteral("(") + patterns + QStringLiteral(")");
        out << (desc.endsWith(suffix) ? desc : desc + QStringLiteral(" ") + suffix);
    }
    return out.join(QStringLiteral(";;"));
}

QString WithDefaultExt(QString path, const std::string& ext)
{
    if (path.isEmpty() || ext.empty())
        return path;
    // Only the last path part is searched, so a dot in a folder name does not count: with "mbx",
    // "/a.b/mail" becomes "/a.b/mail.mbx", while "/a.b/mail.old" stays as it is.
    const QString name = path.section(QLatin1Char('/'), -1);
    if (!name.contains(QLatin1Char('.')))
        path += QLatin1Char('.') + ToQt(ext);
    return path;
}

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::Warning: return QMessageBox::Warning;
    case TMsgDlgType::Error: return QMessageBox::Critical;
    case TMsgDlgType::Information: return QMessageBox::Information;
    case TMsgDlgType::Confirmation: return QMessageBox::Question;
    case TMsgDlgType::Custom: break;
    }
    return QMessageBox::NoIcon;
}

QString CaptionOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::Warning: return QStringLiteral("Avertissement");
    case TMsgDlgType::Error: return QStringLiteral("Erreur");
    case TMsgDlgType::Information: return QStringLiteral("Information");
    case TMsgDlgType::Confirmation: return QStringLiteral("Confirmation");
    case TMsgDlgType::Custom: break;
    }
    return Title();
}

class TWidgetPrompts final : public TPrompts {
public:
    TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, unsigned Buttons) override
    {
        QMessageBox box(IconOf(Type), CaptionOf(Type), ToQt(Text), QMessageBox::NoButton, QApplication::activeWindow());
        struct Pair {
            unsigned flag;
            QMessageBox::StandardButton button;
            TModalResult result;
        };
        // Read in both directions: first to turn the caller's flags into buttons, then to turn the
        // pressed button into the result. A new button kind needs a row here and nothing else in
        // this method.
        static const Pair pairs[] = {
            {mbYes, QMessageBox::Yes, TModalResult::Yes},
            {mbNo, QMessageBox::No, TModalResult::No},
            {mbOK, QMessageBox::Ok, TModalResult::Ok},
            {mbCancel, QMessageBox::Cancel, TModalResult::Cancel},
            {mbAbort, QMessageBox::Abort, TModalResult::Abort},
            {mbRetry, QMessageBox::Retry, TModalResult::Retry},
            {mbIgnore, QMessageBox::Ignore, TModalResult::Ignore},
        };
        for (const auto& p : pairs)
            if (Buttons & p.flag)
                box.addButton(p.button);
        if (Buttons == 0)
            box.addButton(QMessageBox::Ok);
        // The flag counts only when a No button was really added, since Qt can make only a button
        // of the box its default. Enter and Escape then both answer No.
        if ((Buttons & mbDefaultNo) && (Buttons & mbNo)) {
            box.setDefaultButton(QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
        }
        const int chosen = box.exec();
        for (const auto& p : pairs)
            if (chosen == p.button)
                return p.result;
        // Reached when exec returns a value that matches no row of the table; it counts as Cancel
        // only if the caller offered Cancel.
        return (Buttons & mbCancel) ? TModalResult::Cancel : TModalResult::None;
    }

    int Choose(const std::string& Text, TMsgDlgType Type, const std::vector<std::string>& Choices, int Default) override
    {
        QMessageBox box(IconOf(Type), CaptionOf(Type), ToQt(Text), QMessageBox::NoButton, QApplication::activeWindow());
        // A button's position here is the index the caller gets back, so the order must stay that
        // of Choices.
        std::vector<QPushButton*> buttons;
        for (const std::string& c : Choices)
            buttons.push_back(box.addButton(ToQt(c), QMessageBox::ActionRole));
        // An index outside the list, such as -1, leaves the box without a preset button but is
        // still what the method returns if no choice was clicked.
        if (Default >= 0 && Default < int(buttons.size())) {
            box.setDefaultButton(buttons[std::size_t(Default)]);
            box.setEscapeButton(buttons[std::size_t(Default)]);
        }
        box.exec();
        // Buttons with custom text have no standard value for exec to return, so the pressed one
        // is found by its pointer.
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (box.clickedButton() == buttons[i])
                return int(i);
        return Default;
    }

    void ShowMessage(const std::string& Text) override
    {
        QMessageBox box(QMessageBox::NoIcon, Title(), ToQt(Text), QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    }

    void ShowError(const std::string& Text) override
    {
        QMessageBox box(QMessageBox::Critical, Title(), ToQt(Text), QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    }

    bool OpenFileDialog(const TFileDialogOptions& Options, std::string& Path) override
    {
        const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), ToQt(Options.Title),
                                                            StartPath(Options), QtFilter(Options.Filter));
        if (chosen.isEmpty())
            return false;
        Path = FromQt(WithDefaultExt(chosen, Options.DefaultExt));
        return true;
    }

    bool SaveFileDialog(const TFileDialogOptions& Options, std::string& Path) override
    {
        // The dialog does not ask about an existing file, so a caller that must not overwrite has
        // to check the returned path. A question asked here would concern the name as it was
        // before the default extension is added.
        const QString chosen =
            QFileDialog::getSaveFileName(QApplication::activeWindow(), ToQt(Options.Title), StartPath(Options),
                                         QtFilter(Options.Filter), nullptr, QFileDialog::DontConfirmOverwrite);
        if (chosen.isEmpty())
            return false;
        Path = FromQt(WithDefaultExt(chosen, Options.DefaultExt));
        return true;
    }

    bool SelectDirectory(const std::string& Caption, std::string& Dir) override
    {
        // Dir serves both ways: it is the folder shown first and, after a choice, the result.
        // Cancelling leaves it unchanged.
        const QString chosen =
            QFileDialog::getExistingDirectory(QApplication::activeWindow(), ToQt(Caption), ToQt(Dir));
        if (chosen.isEmpty())
            return false;
        Dir = FromQt(chosen);
        return true;
    }

    int ExecDialog(QDialog& Dialog) override { return Dialog.exec(); }

private:
    static QString StartPath(const TFileDialogOptions& options)
    {
        // Folder "/home" with name "a.mbx" proposes "/home/a.mbx"; without a folder the name
        // stands alone, and with a wildcard name only the folder is used.
        QString start = ToQt(options.InitialDir);
        // A name made only of wildcards ("*.mbx") is a filter, not a name to propose.
        if (!options.FileName.empty() && options.FileName.find('*') == std::string::npos)
            start = start.isEmpty() ? ToQt(options.FileName) : start + QLatin1Char('/') + ToQt(options.FileName);
        return start;
    }
};

} // namespace

void UseWidgetPrompts()
{
    // Static because only its address is handed over: the object has to outlive this call. Calling
    // again passes the same object.
    static TWidgetPrompts prompts;
    SetDefaultPrompts(&prompts);
}
