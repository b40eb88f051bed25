#pragma once
// The POP3 benchmarks' session: every message of a user fetched by the component
// alone, one RETR asked when the last has ended (the next one named ahead, which a
// secured session that pipelines sends at once), and their sample messages.
#include "pop3/Pop3Cli.h"

#include <QByteArray>

#include <string>

struct TFetchResult {
    bool Ok = false;
    int Messages = 0;
    qint64 Bytes = 0;
    double Seconds = 0;
};

// Logs in, retrieves messages 1..count, quits.
TFetchResult FetchAll(const std::string& Host, quint16 Port, const std::string& User, const std::string& Password,
                      TPop3Security Security = pop3SecPlain);

// A message of about Size bytes: a short header and numbered lines of one letter.
QByteArray BenchMessage(int Number, int Size);
