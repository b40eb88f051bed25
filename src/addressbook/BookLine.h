#pragma once
// The address book's entry line: up to four fields separated by one TAB (identity,
// e-mail address, comment, group); a business card adds three more fields for each
// further address. Nothing is escaped, so no field may hold a TAB or a line break.
#include <string>
#include <string_view>
#include <vector>

constexpr char BookSeparator = '\t';

// A field as the book can hold it: every TAB, CR and LF becomes a blank, so typed,
// pasted or received text can never shift or split an entry.
std::string CleanField(std::string_view Text);

// Field N (1-based) of a line: the text between TAB N-1 and TAB N; empty when the
// line has fewer fields.
std::string_view BookField(std::string_view Line, int N);

// The group of an entry: its fourth field only, trimmed.
std::string_view EntryGroup(std::string_view Line);

// How a group is offered: its first character upper-cased, the rest lower-cased
// (letters A to Z only).
std::string GroupDisplayName(std::string_view Group);

// Orders the whole book as the user reads it: whole lines, locale-aware, ignoring
// case (so in practice by identity). Equal lines keep their order.
void SortBook(std::vector<std::string>& Lines);

// The addresses of a group's members, in book order: the second field of every line
// whose group equals Group, ignoring case (the picker offers "amis" and "Amis" as one
// group). Blank addresses are left out.
std::vector<std::string> GroupMembers(const std::vector<std::string>& Book, std::string_view Group);

// Keeps the first distinct names under the locale-aware comparison ignoring case,
// in the order met. Quick for lists with many repeats: a name already met byte for
// byte is not compared again.
class TNoCaseNameSet {
public:
    // True when Name was not held yet (it is then held).
    bool Insert(std::string_view Name);
    bool Contains(std::string_view Name) const;
    const std::vector<std::string>& Names() const { return Distinct; }

private:
    std::vector<std::string> Distinct;
    std::vector<std::string> Collated; // Distinct in the comparison's order
    std::vector<std::string> Met; // every spelling met, byte order
};
