// Arbitrary bytes as a business card file (its logical lines, whether it holds a
// card, the lines shown and the book entry made of it), as address book lines
// (fields, groups, sorting, group members, the distinct names) and as a message's
// displayed lines whose sender is captured. Checks what must hold whatever the bytes:
// an entry never holds a line break, a field never a TAB, nothing is lost or made up.
#include "addressbook/BookLine.h"
#include "addressbook/SenderCapture.h"
#include "addressbook/VCard.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool Condition, const char* What)
{
    if (!Condition) {
        std::fprintf(stderr, "broken: %s\n", What);
        std::abort();
    }
}

bool HoldsBreak(std::string_view Text) { return Text.find_first_of("\r\n") != std::string_view::npos; }

void CheckCard(std::string_view Bytes, std::size_t MaxLines)
{
    const std::vector<std::string> lines = CardFileLines(Bytes);
    for (const auto& line : lines) {
        Check(!HoldsBreak(line), "a card line holds a line break");
        Check(line.find('\0') == std::string::npos, "a card line holds a NUL");
    }
    HoldsCard(lines);
    const std::vector<std::string> shown = CardDisplayLines(lines, MaxLines);
    Check(shown.size() <= MaxLines, "more card lines shown than asked");
    // A value is cut at 255 characters; a line without a colon is shown as it stands.
    // (A quoted-printable value may hold the line breaks of a multi-line address.)
    for (const auto& line : shown)
        Check(line.size() <= 255 || std::find(lines.begin(), lines.end(), line) != lines.end(),
              "a shown card line too long");
    const std::string entry = CardEntry(lines);
    Check(!HoldsBreak(entry), "a card's book entry holds a line break");
}

void CheckBook(std::vector<std::string> Book, std::string_view Group)
{
    for (auto& line : Book) {
        const std::string clean = CleanField(line);
        Check(clean.size() == line.size() && clean.find_first_of("\t\r\n") == std::string::npos,
              "a cleaned field keeps a separator or changes its length");
        std::size_t fields = 0;
        for (int n = 1; n <= 8; ++n) {
            const std::string_view field = BookField(line, n);
            Check(field.find('\t') == std::string_view::npos, "a field holds a TAB");
            fields += field.size();
        }
        Check(fields <= line.size(), "fields longer than their line");
        const std::string_view group = EntryGroup(line);
        Check(BookField(line, 4).find(group) != std::string_view::npos, "the group is not in the fourth field");
        Check(GroupDisplayName(group).size() == group.size(), "a group's display name has another length");
    }
    const std::vector<std::string> members = GroupMembers(Book, Group);
    for (const auto& m : members)
        Check(!m.empty() &&
                  std::any_of(Book.begin(), Book.end(),
                              [&](const std::string& l) { return BookField(l, 2).find(m) != std::string_view::npos; }),
              "a group member that is no entry's address");
    std::vector<std::string> sorted = Book;
    SortBook(sorted);
    std::vector<std::string> a = Book, b = sorted;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    Check(a == b, "sorting the book lost or made up lines");

    TNoCaseNameSet names;
    for (const auto& line : Book) {
        const std::string_view g = EntryGroup(line);
        const bool added = names.Insert(g);
        Check(names.Contains(g), "a name inserted is not held");
        if (added)
            Check(!names.Insert(g), "a name inserted twice");
    }
    Check(names.Names().size() <= Book.size(), "more distinct names than names");
}

void CheckSender(const std::vector<std::string>& Lines)
{
    std::string entry = "before";
    if (CaptureSender(Lines, entry)) {
        Check(!HoldsBreak(entry), "a captured sender holds a line break");
        Check(entry.find('\t') != std::string::npos, "a captured sender has no address field");
    } else {
        Check(entry == "before", "a failed capture changed the entry");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size < 1)
        return 0;
    const std::size_t maxLines = Data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(Data + 1), Size - 1);
    CheckCard(bytes, maxLines);
    const std::vector<std::string> lines = SplitTextLines(bytes);
    CheckBook(lines, lines.empty() ? std::string_view() : std::string_view(lines.front()).substr(0, 8));
    CheckSender(lines);
    return 0;
}
