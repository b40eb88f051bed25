#pragma once
// The reference tools the benchmarks run beside Tobrelo.
#include <QString>
#include <QStringList>

// Peak resident memory (kB) of a command, from GNU time -v; -1 when unknown.
long PeakKb(const QStringList& Command, QString& Output);

// Runs fetchmail once against 127.0.0.1:Port, keeping the messages on the server
// and delivering them nowhere. Security is the poll line's security words
// («sslproto ""» for plain POP3, «ssl sslcertck …» for POP3S). Returns the wall
// time; Fetched is the message count it announced (0 when it failed, and then its
// output goes to standard error).
inline const QString PlainPop3 = QStringLiteral("sslproto \"\"");
double RunFetchmail(const QString& Dir, quint16 Port, const QString& User, const QString& Password,
                    const QString& Security, int& Fetched);
