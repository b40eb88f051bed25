#pragma once
// Byte text of the program (Windows-1252 std::string) beside Qt Test's QByteArray,
// whose failures print readably.
#include <QByteArray>
#include <QByteArrayList>

#include <initializer_list>
#include <string>
#include <vector>

inline QByteArray Q(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

inline QByteArrayList QL(const std::vector<std::string>& Lines)
{
    QByteArrayList out;
    for (const auto& l : Lines)
        out << Q(l);
    return out;
}

inline QByteArrayList Q(const std::vector<std::string>& Lines) { return QL(Lines); }

// Lines written in the test, for a comparison inside QCOMPARE.
inline QByteArrayList QL(std::initializer_list<const char*> Lines)
{
    QByteArrayList out;
    for (const char* l : Lines)
        out << QByteArray(l);
    return out;
}

inline std::vector<std::string> FromQL(const QByteArrayList& List)
{
    std::vector<std::string> out;
    for (const auto& s : List)
        out.push_back(s.toStdString());
    return out;
}
