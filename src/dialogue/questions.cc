#include "dialogue/questions.h"

#include <string>
#include <string_view>

#include "core/numbers.h"
#include "core/settings.h"
#include "dialogue/command_line.h"
#include "dialogue/prompts.h"
#include "platform/console.h"
#include "split/plan.h"

// Keys an answer to the size or number question may take.
constexpr std::size_t NUMBER_ANSWER_LENGTH = 9;
// The letters of the size units, beside the digits and the point.
constexpr char UNIT_LETTERS[] = {'B', 'K', 'M', 'G', 'T', 'I', 'b', 'k', 'm', 'g', 't', 'i'};
constexpr std::string_view UNIT_KEYS(UNIT_LETTERS, sizeof UNIT_LETTERS);

static void ask_max_size()
{
    write_out("What is the maximum size in K bytes? ");
    std::string answer;
    do {
        read_line(answer, NUMBER_ANSWER_LENGTH, true, UNIT_KEYS);
        settings.max_size = parse_size(answer);
    } while (settings.max_size == 0);
}

static void ask_file_count()
{
    write_out("How many files do you want to create? ");
    std::string answer;
    do {
        read_line(answer, NUMBER_ANSWER_LENGTH, true);
        settings.file_count = parse_file_count(answer);
    } while (settings.file_count == 0);
}

void ask_limit()
{
    // The answer is the whole limit: a size or a count given before goes.
    settings.max_size = 0;
    settings.file_count = 0;
    if (ask_choice("Do you want to limit the (S)ize or (N)umber of files?", 'S', 'N'))
        ask_max_size();
    else
        ask_file_count();
}

void ask_finishing(const SplitPlan &plan)
{
    if (plan.output_count == 1) {
        settings.stop_at_eof = ask_yes_no("Do you want to stop at the first EOF character?");
        if (!settings.stop_at_eof)
            settings.strip_trailing_dups =
                ask_yes_no("Do you want to remove duplicate characters at the end of the file?");
    } else {
        settings.cut_at_page =
            ask_yes_no("Do you want the output files to end on an even page boundary?");
        if (!settings.cut_at_page)
            settings.cut_at_line =
                ask_yes_no("Do you want the output files to end on an even line boundary?");
    }
}
