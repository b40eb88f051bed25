#pragma once
// The viewer of ".att" files ("Ficher attaché"): one field per line, exported as
// one line of TAB-separated fields.
#include <QDialog>

#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TMsg : public QDialog {
    Q_OBJECT
public:
    explicit TMsg(QWidget* Owner = nullptr);
    // False when the file cannot be read (the memo stays empty).
    bool Init(const std::string& FileName);
    // The memo's lines as the user left them.
    std::vector<std::string> Lines() const;
    // "Exporter": asks for a file and writes the fields as one TAB-separated line.
    void SpeedButton1Click();

    QToolButton* SpeedButton1 = nullptr; // "Exporter"
    QPushButton* Button1 = nullptr; // "Fermer"
    QPlainTextEdit* Memo1 = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    std::vector<std::string> FileLines;
};
