#pragma once
// The messages of tests/mailbox/make_decoded_messages.py, built by Python's email
// package, with what that package decodes from them (each field in base64).
#include "mailbox/MailboxFormat.h"
#include "platform/AsciiCase.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <string>

// The bytes a case's field stands for.
inline std::string B64(const QJsonValue& V) { return QByteArray::fromBase64(V.toString().toLatin1()).toStdString(); }

// Runs the script; when it fails, no case and Error says why.
inline QJsonArray LoadDecodedCases(QByteArray& Error)
{
    QProcess python;
    python.start("python3",
                 {QString::fromLocal8Bit(qgetenv("TOBRELO_SOURCE_DIR")) + "/tests/mailbox/make_decoded_messages.py"});
    if (!python.waitForFinished(30000)) {
        Error = "python3 did not finish";
        return {};
    }
    if (python.exitCode() != 0) {
        Error = python.readAllStandardError();
        return {};
    }
    Error.clear();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// What the viewer shows of Record (a stored case) before any attached file line: its
// To and Date lines as stored, its From and Subject as Python decodes them, a blank
// line, then the decoded text.
inline TLines ShownHeadAndText(const TLines& Record, const QJsonObject& Case)
{
    TLines expected;
    for (const std::string& line : Record) {
        if (IsBlankLine(line))
            break;
        const std::string name = line.substr(0, line.find(':') + 2);
        if (AsciiStartsWithNoCase(line, "subject:"))
            expected.push_back(name + B64(Case["subject"]));
        else if (AsciiStartsWithNoCase(line, "from:"))
            expected.push_back(name + B64(Case["from"]));
        else if (AsciiStartsWithNoCase(line, "to:") || AsciiStartsWithNoCase(line, "date:"))
            expected.push_back(line);
    }
    expected.push_back("");
    for (const QJsonValue& l : Case["text"].toArray())
        expected.push_back(B64(l));
    return expected;
}
