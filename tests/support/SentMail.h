#pragma once
// The storing aiosmtpd of the sending tests (CTest's fixtures start it) and the
// messages Python's email package reads back from its Maildir.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

struct TSmtpdState {
    QString Port;
    QString Maildir;
};

// The fixture's state file ("port folder pid"); both fields empty when it cannot be read.
inline TSmtpdState ReadSmtpdState(const char* Path)
{
    QFile state(QString::fromLatin1(Path));
    if (!state.open(QIODevice::ReadOnly))
        return {};
    const QStringList fields = QString::fromUtf8(state.readAll()).split(' ', Qt::SkipEmptyParts);
    if (fields.size() != 3)
        return {};
    return {fields[0], fields[1] + "/maildir"};
}

// A fresh token for a subject, so that a test finds its own message among the others.
inline QString Token() { return QString::number(QRandomGenerator::global()->generate()); }

// The message of Maildir whose subject holds Token, as tests/mail/read_sent.py decodes it.
inline QJsonObject ReadSentMessage(const QString& Maildir, const QString& Token)
{
    QProcess reader;
    reader.start("/usr/bin/python3",
                 {QString::fromLocal8Bit(qgetenv("TOBRELO_SOURCE_DIR")) + "/tests/mail/read_sent.py", Maildir, Token});
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        qWarning("%s", reader.readAllStandardError().constData());
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}
