#pragma once
// The notepad window: one text area kept in the notes file, printable.
#include <QDialog>

#include <string>
#include <vector>

class QFrame;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QToolButton;

class TBlocnotes : public QDialog {
    Q_OBJECT
public:
    explicit TBlocnotes(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QToolButton* SpeedButton9 = nullptr; // "Imprimer"
    QPushButton* Button1 = nullptr; // "Fermer"
    QPlainTextEdit* Memo1 = nullptr;
    // The printer the frame's printer set-up configures; none: a default one.
    QPrinter* Printer = nullptr;

    // Loads the notes file when it exists; a missing or unreadable file leaves the
    // text area empty, silently.
    void Charge(const std::string& FileName);
    // Writes the notes file only when the text was changed since loading or saving.
    void Sauve(const std::string& FileName);
    // True while the text holds changes that are not in the notes file.
    bool Unsaved() const;
    // Asks for a printer (starting from Printer's set-up) and prints the text.
    void Imprimer();

    // The text area's lines (Windows-1252).
    std::vector<std::string> Lines() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
