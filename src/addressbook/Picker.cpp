/*
 * Turns the book into the sorted choices of the address picker, and reads a chosen item back as a
 * group name. A leading '[' is the one mark that tells a group from an address.
 */
#include "addressbook/Picker.h"

#include "addressbook/BookLine.h"
#include "platform/Collation.h"
#include "platform/Trim.h"

#include <algorithm>

namespace {
constexpr std::size_t kMaxPart = 255;
}

std::vector<std::string> PickerItems(const std::vector<std::string>& Book)
{
    std::vector<std::string> items;
    items.reserve(Book.size());
    // Items in brackets, the groups' and any address that looks like one: a group is
    // offered once, and never beside an address that already reads the same.
    TNoCaseNameSet bracketed;
    for (const std::string& line : Book) {
        // A line without a TAB has no second field, so it offers neither address nor group. An
        // empty second field still gives an empty item.
        if (line.find(BookSeparator) == std::string::npos)
            continue;
        const std::string_view address = BookField(line, 2).substr(0, kMaxPart);
        items.emplace_back(address);
        if (!address.empty() && address.front() == '[')
            bracketed.Insert(address);
        // Trimmed again because the cut at 255 can leave a blank at the end.
        const std::string_view group = TrimView(EntryGroup(line).substr(0, kMaxPart));
        if (group.empty())
            continue;
        std::string item = "[" + std::string(group) + "]";
        // After an address "[amis]", a group "Amis" is not added, as both read the same without
        // case.
        if (bracketed.Insert(item))
            items.push_back(std::move(item));
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
    return items;
}

bool IsGroupChoice(std::string_view Choice) { return !Choice.empty() && Choice.front() == '['; }

// "[amis]" and "[amis" both give "amis"; "[" gives an empty name, and so does a choice without the
// bracket.
std::string ChoiceGroupName(std::string_view Choice)
{
    if (!IsGroupChoice(Choice))
        return {};
    Choice.remove_prefix(1);
    if (!Choice.empty() && Choice.back() == ']')
        Choice.remove_suffix(1);
    return std::string(Choice);
}
