/*
 * Cuts book lines into fields, sorts them and collects group names and members. The field readers
 * return views into the caller's line, so that line must stay alive and unchanged while they are
 * used. Comparisons of names go through AnsiCompareText, and the name set keeps two sorted lists
 * to look names up by binary search.
 */
#include "addressbook/BookLine.h"

#include "platform/AsciiCase.h"
#include "platform/Collation.h"
#include "platform/Trim.h"

#include <algorithm>

// Each character is replaced by one blank, so the length does not change and CR LF gives two
// blanks.
std::string CleanField(std::string_view Text)
{
    std::string out(Text);
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return out;
}

// For "a TAB b TAB c", N = 2 moves begin to 2 and finds the next TAB at 3, giving "b"; N = 3 finds
// no further TAB and takes the rest; N = 4 is empty.
std::string_view BookField(std::string_view Line, int N)
{
    std::size_t begin = 0;
    for (int i = 1; i < N; ++i) {
        const std::size_t tab = Line.find(BookSeparator, begin);
        if (tab == std::string_view::npos)
            return {};
        begin = tab + 1;
    }
    const std::size_t end = Line.find(BookSeparator, begin);
    return Line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

std::string_view EntryGroup(std::string_view Line) { return TrimView(BookField(Line, 4)); }

std::string GroupDisplayName(std::string_view Group)
{
    std::string name = AsciiLower(Group);
    if (!name.empty())
        name[0] = AsciiUpperChar(name[0]);
    return name;
}

void SortBook(std::vector<std::string>& Lines)
{
    std::stable_sort(Lines.begin(), Lines.end(),
                     [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
}

std::vector<std::string> GroupMembers(const std::vector<std::string>& Book, std::string_view Group)
{
    const std::string_view wanted = TrimView(Group);
    std::vector<std::string> members;
    // Without this, a blank name has no meaning as a group; entries without a group are skipped
    // below for the same reason.
    if (wanted.empty())
        return members;
    for (const std::string& line : Book) {
        const std::string_view group = EntryGroup(line);
        if (group.empty() || AnsiCompareText(group, wanted) != 0)
            continue;
        const std::string_view address = TrimView(BookField(line, 2));
        if (!address.empty())
            members.emplace_back(address);
    }
    return members;
}

namespace {
// Takes the stored element first and the searched name second, the order std::lower_bound calls it
// in.
bool CollatesBefore(const std::string& A, std::string_view B) { return AnsiCompareText(A, B) < 0; }
} // namespace

bool TNoCaseNameSet::Contains(std::string_view Name) const
{
    // A spelling in Met was inserted before, so an equal name is already held and no locale
    // comparison is needed.
    if (std::binary_search(Met.begin(), Met.end(), Name))
        return true;
    const auto at = std::lower_bound(Collated.begin(), Collated.end(), Name, CollatesBefore);
    return at != Collated.end() && AnsiCompareText(*at, Name) == 0;
}

bool TNoCaseNameSet::Insert(std::string_view Name)
{
    // Must be asked before Met changes, or Contains would find the name just added. After "amis",
    // inserting "Amis" adds to Met alone and returns false.
    const bool held = Contains(Name);
    const auto met = std::lower_bound(Met.begin(), Met.end(), Name);
    if (met == Met.end() || *met != Name)
        Met.emplace(met, Name);
    if (!held) {
        Distinct.emplace_back(Name);
        // Inserted at its sorted place, since the binary searches depend on that order.
        Collated.emplace(std::lower_bound(Collated.begin(), Collated.end(), Name, CollatesBefore), Name);
    }
    return !held;
}
