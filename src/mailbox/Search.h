#pragma once
// Finding a message of the shown folder by up to four criteria, over the stored
// lines as they were received (nothing is decoded first).
#include "mailbox/MailboxFormat.h"

#include <string>

struct TSearchCriteria {
    // All four are lower case (A to Z only); an empty one is not used.
    std::string Text; // anywhere in a line
    std::string From; // in lines beginning with "from:"
    std::string To; // in lines beginning with "to:"
    std::string Subject; // in lines beginning with "subject:"

    int Count() const;
};

enum class TSearchOutcome {
    Found,
    NotFound,
    NoCriteria, // nothing to look for: the scan is not run
};

struct TSearchResult {
    TSearchOutcome Outcome = TSearchOutcome::NotFound;
    int Row = 0; // list row of the record found (record number + 1)
    int Position = 0; // index of the line at which the match was decided
};

// Scans Lines from index From on, starting outside any record, for the first record
// of Folder in which the lines, taken together, satisfy every criterion given: each
// line adds one point per criterion it satisfies, and the record is found as soon as
// the points reach the number of criteria. Raises TConvertError when the opening
// marker of a record met on the way has a number that is not decimal.
TSearchResult ContinueSearch(const TLines& Lines, int Folder, const TSearchCriteria& Criteria, int From);
