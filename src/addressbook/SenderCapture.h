#pragma once
// Capture of a message's sender into the address book.
#include <string>
#include <vector>

// The entry for the first "From:" line (any letter case) of a message's displayed
// lines: "Name" TAB "address" for «Name <address>», the whole value TAB its first
// word for a value without angle brackets. False, Entry untouched, when there is no
// such line or its value is blank.
bool CaptureSender(const std::vector<std::string>& Lines, std::string& Entry);
