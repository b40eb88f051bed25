#pragma once
// The mail options dialog ("Options des Emails", TOption) and its keyword list
// editor ("Liste des mots-clés", TCles).
#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The keywords of a list text («pub; promo ;;gratuit;»), trimmed, empty ones dropped.
std::vector<std::string> KeywordLines(const std::string& Keywords);
// The list text of the editor's lines: joined by ";", untrimmed.
std::string KeywordText(const std::vector<std::string>& Lines);
// The attachments folder without one trailing "/" (the root folder stays "/").
std::string WithoutTrailingSlash(std::string Dir);

struct TMailOptions {
    std::string AttachmentDir;
    std::string FromKeywords;
    std::string SubjectKeywords;
    std::string BodyKeywords;
    int SizeLimit = 0;
    int FilterThreshold = 2;
    int FiltersEnabled = 0;
};

class TCles : public QDialog {
    Q_OBJECT
public:
    explicit TCles(QWidget* Owner = nullptr);
    void Init(const std::string& Keywords);
    // Only when confirmed; an emptied list gives an empty text.
    void Result(std::string& Keywords) const;
    // The lines of Memo1 (a last empty line after a line break is no line).
    std::vector<std::string> Lines() const;

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr; // "Annuler"
    QPushButton* Button2 = nullptr; // "OK"
    bool Confirmed = false;
};

class TOption : public QDialog {
    Q_OBJECT
public:
    explicit TOption(QWidget* Owner = nullptr);
    void Init(const TMailOptions& Values);
    // Only when confirmed. A number field that is not a number stops there with
    // "'%s' n'est pas une valeur entière correcte" (false); the fields taken before
    // it keep their new values.
    bool Result(TMailOptions& Values);

    QLineEdit* Edit1 = nullptr; // attachments folder
    QLineEdit* Edit2 = nullptr; // size limit
    QLineEdit* Edit3 = nullptr; // threshold
    QCheckBox* CheckBox1 = nullptr;
    QToolButton* SpeedButton1 = nullptr; // From keywords
    QToolButton* SpeedButton2 = nullptr; // Subject keywords
    QToolButton* SpeedButton3 = nullptr; // body keywords
    QPushButton* Button1 = nullptr; // "Annuler"
    QPushButton* Button2 = nullptr; // "OK"
    bool Confirmed = false;
    // The working copies, which only the keyword editors change.
    std::string FromKeywords;
    std::string SubjectKeywords;
    std::string BodyKeywords;

private:
    void EditKeywords(std::string& Keywords);
};
