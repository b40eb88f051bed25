#pragma once
// What the fuzz targets of the attachment saving check on the folder it wrote to:
// exactly the files it names are there, each right inside the folder (no temporary
// file left, nothing beside or above it); they are then removed for the next input.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/CodePage.h"

inline void CheckSavedFiles(QDir Folder, const std::vector<std::string>& Saved)
{
    QStringList expected;
    for (const auto& path : Saved) {
        const QFileInfo info(ToQt(path));
        if (info.absolutePath() != Folder.absolutePath() || !info.isFile()) {
            std::fprintf(stderr, "broken: a saved file outside its folder or missing: %s\n", path.c_str());
            std::abort();
        }
        expected << info.fileName();
    }
    QStringList found = Folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    expected.sort();
    found.sort();
    if (expected != found) {
        std::fprintf(stderr, "broken: the folder holds %lld entries, %lld files were saved\n",
                     static_cast<long long>(found.size()), static_cast<long long>(expected.size()));
        for (const QString& name : found)
            std::fprintf(stderr, "  %s\n", qPrintable(name));
        std::abort();
    }
    // By its whole path: a name that begins with ":" stands for a resource.
    for (const QString& name : found)
        QFile::remove(Folder.absolutePath() + QLatin1Char('/') + name);
}
