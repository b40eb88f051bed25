#pragma once
// The program keeps its files in the current directory: a test that runs it moves
// into a folder of its own and must come back, also when a check fails part-way.
#include "platform/TextFile.h"

#include <string>

class TCurrentDir {
public:
    explicit TCurrentDir(const std::string& Dir) : Old(GetCurrentDir()), Entered(SetCurrentDir(Dir)) {}
    ~TCurrentDir() { SetCurrentDir(Old); }
    TCurrentDir(const TCurrentDir&) = delete;
    TCurrentDir& operator=(const TCurrentDir&) = delete;

    const std::string Old; // the directory before, current again at the end
    const bool Entered; // false when Dir could not be made current
};
