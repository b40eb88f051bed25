/*
 * Runs outside programs and reads their results from the text they print. PeakKb wraps a command
 * in time and extracts its peak memory; RunFetchmail writes a configuration, times one run and
 * extracts the number of messages. Both block until the program ends or ten minutes pass.
 */
#include "ReferenceTools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

long PeakKb(const QStringList& Command, QString& Output)
{
    QProcess run;
    // time reports on standard error, so merging puts its figure and the output of the command in
    // one text.
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start("/usr/bin/time", QStringList{"-v"} + Command);
    run.waitForFinished(600000);
    Output = QString::fromLocal8Bit(run.readAll());
    const QRegularExpressionMatch m =
        QRegularExpression("Maximum resident set size \\(kbytes\\): (\\d+)").match(Output);
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

double RunFetchmail(const QString& Dir, quint16 Port, const QString& User, const QString& Password,
                    const QString& Security, int& Fetched)
{
    const QString rc = Dir + "/fetchmailrc";
    QFile file(rc);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QString("set no syslog\n"
                       "poll 127.0.0.1 protocol pop3 port %1 user \"%2\" password \"%3\" "
                       "%4 keep fetchall mda \"/bin/cat > /dev/null\"\n")
                   .arg(Port)
                   .arg(User, Password, Security)
                   .toUtf8());
    file.close();
    // fetchmail refuses a configuration file that others can read.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QProcess fetch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps fetchmail's own files in Dir, away from the real home directory.
    env.insert("FETCHMAILHOME", Dir);
    env.insert("HOME", Dir);
    fetch.setProcessEnvironment(env);
    fetch.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    fetch.start("fetchmail", {"-f", rc, "--nodetach"});
    fetch.waitForFinished(600000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const QString output = QString::fromLocal8Bit(fetch.readAll());
    const QRegularExpressionMatch m = QRegularExpression("(\\d+) messages? for").match(output);
    const bool ran = fetch.exitStatus() == QProcess::NormalExit && fetch.exitCode() == 0;
    // A failed run counts as 0 even if a number was printed, so callers need only compare the
    // count.
    Fetched = m.hasMatch() && ran ? m.captured(1).toInt() : 0;
    if (Fetched == 0)
        std::fprintf(stderr, "fetchmail: exit %d: %s\n", fetch.exitCode(), qPrintable(output.left(2000)));
    return seconds;
}
