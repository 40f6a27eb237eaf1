/*
 * Puts the questions that settle how the input is cut and stores the answers straight in the run
 * settings. ask_limit leaves one of size and count nonzero; ask_finishing needs a plan already
 * made, since its output count picks which pair of questions comes.
 */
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
// The array has no closing zero, so the length must come from sizeof; a view made from the bare
// pointer would run past the end.
constexpr std::string_view UNIT_KEYS(UNIT_LETTERS, sizeof UNIT_LETTERS);

static void ask_max_size(RunSettings &asked)
{
    write_out("What is the maximum size in K bytes? ");
    std::string answer;
    // An answer that parses to 0, such as an empty line, is read again without the question being
    // repeated. The ninth key ends the answer without Enter.
    do {
        read_line(answer, NUMBER_ANSWER_LENGTH, true, UNIT_KEYS);
        asked.max_size = parse_size(answer);
    } while (asked.max_size == 0);
}

static void ask_file_count(RunSettings &asked)
{
    write_out("How many files do you want to create? ");
    std::string answer;
    do {
        read_line(answer, NUMBER_ANSWER_LENGTH, true);
        asked.file_count = parse_file_count(answer);
    } while (asked.file_count == 0);
}

void ask_limit()
{
    // The answer is the whole limit: a size or a count given before goes.
    RunSettings &asked = settings_to_fill();
    asked.max_size = 0;
    asked.file_count = 0;
    if (ask_choice("Do you want to limit the (S)ize or (N)umber of files?", 'S', 'N'))
        ask_max_size(asked);
    else
        ask_file_count(asked);
}

void ask_finishing(const SplitPlan &plan)
{
    RunSettings &asked = settings_to_fill();
    // The second question of either pair comes only after a no to the first, so one run never gets
    // both settings from here.
    if (plan.output_count == 1) {
        asked.stop_at_eof = ask_yes_no("Do you want to stop at the first EOF character?");
        if (!asked.stop_at_eof)
            asked.strip_trailing_dups =
                ask_yes_no("Do you want to remove duplicate characters at the end of the file?");
    } else {
        asked.cut_at_page = ask_yes_no("Do you want the output files to end on an even page boundary?");
        if (!asked.cut_at_page)
            asked.cut_at_line = ask_yes_no("Do you want the output files to end on an even line boundary?");
    }
}
