// The address book at 5,000 entries in 200 groups: opening the editor (fill and
// group list), closing it (write back and sort) and filling the picker, each beside
// a plain std::sort of the same lines with the same comparison, in the same run.
// Both the rules alone and the dialogs over them are measured; then the same with
// every entry in a group of its own.
#include "addressbook/BookEditor.h"
#include "addressbook/Picker.h"
#include "addressbook/TAdresses.h"
#include "addressbook/TRepert.h"
#include "platform/Collation.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

// Median of a few runs, in milliseconds.
double Millis(const std::function<void()>& Run, int Times = 7)
{
    std::vector<double> runs;
    for (int i = 0; i < Times; ++i) {
        const auto start = Clock::now();
        Run();
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

Lines Book(std::size_t Entries, int Groups)
{
    static const char* const first[] = {"Jean",
                                        "C\xe9"
                                        "cile",
                                        "\xc9mile",
                                        "bernard",
                                        "Alain",
                                        "h\xe9l\xe8ne",
                                        "Fran\xe7ois",
                                        "zo\xe9",
                                        "Andr\xe9",
                                        "Marie"};
    static const char* const last[] = {"Dupont",  "Martin", "L\xe9vesque", "dubois", "\xc9tienne",
                                       "Bernard", "Moreau", "Lef\xe8vre",  "Roux",   "Garnier"};
    std::mt19937 random(42);
    Lines book;
    for (std::size_t i = 0; i < Entries; ++i) {
        const std::string name =
            std::string(first[random() % 10]) + " " + last[random() % 10] + " " + std::to_string(random() % 100000);
        const int group = int(random() % unsigned(Groups));
        // Groups written in several letter cases, as people type them.
        std::string groupText = "groupe " + std::to_string(group);
        if (random() % 3 == 0)
            groupText[0] = 'G';
        book.push_back(name + "\t" + "n" + std::to_string(i) + "@exemple.fr\tcommentaire\t" + groupText);
    }
    return book;
}

void Report(const char* What, double Ms, double Reference)
{
    std::printf("%-44s %8.2f ms  %5.2f x sort\n", What, Ms, Ms / Reference);
}

void Measure(const Lines& book, int Groups)
{
    const double reference = Millis([&] {
        Lines copy = book;
        std::sort(copy.begin(), copy.end(),
                  [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
    });
    std::printf("%zu entries, %d groups\n", book.size(), Groups);
    std::printf("%-44s %8.2f ms\n", "reference: std::sort, same comparison", reference);

    Report("editor opened (fill, group list)", Millis([&] {
               TBookEditor editor;
               editor.Init(book);
           }),
           reference);
    TBookEditor opened;
    opened.Init(book);
    Report("editor closed (write back, sort)", Millis([&] {
               Lines result;
               opened.Result(result);
           }),
           reference);
    Report("picker items", Millis([&] { PickerItems(book); }), reference);

    Report("dialog TRepert opened", Millis([&] {
               TRepert dialog;
               dialog.Init(book);
           }),
           reference);
    TRepert dialog;
    dialog.Init(book);
    Report("dialog TRepert closed", Millis([&] {
               Lines result;
               dialog.Result(result);
           }),
           reference);
    Report("dialog TAdresses filled", Millis([&] {
               TAdresses picker;
               picker.Init(book);
           }),
           reference);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AnsiCompareText("a", "b"); // the collator is made once
    Measure(Book(5000, 200), 200);
    Measure(Book(5000, 5000), 5000);
    return 0;
}
