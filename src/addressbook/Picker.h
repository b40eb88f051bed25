#pragma once
// The address picker's items: the addresses of the book and its groups in brackets,
// sorted as the user reads them.
#include <string>
#include <string_view>
#include <vector>

// For each line in order: the address (second field, untrimmed, at most 255
// characters) of every line with at least one TAB, and "[" + group + "]" for the
// group (fourth field, trimmed, at most 255 characters) of a line that has one,
// each group once whatever its letter case (the first spelling met). Sorted
// locale-aware, ignoring case.
std::vector<std::string> PickerItems(const std::vector<std::string>& Book);

// A choice naming a group ("[amis]") and the group's name ("amis").
bool IsGroupChoice(std::string_view Choice);
std::string ChoiceGroupName(std::string_view Choice);
