// The program's texts as the tests expect them, byte for byte. They are
// written out here rather than taken from the program, so that a changed
// text fails a test; only the version comes from the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

inline const std::string BANNER = "SPLYNT Ver. " SPLYNT_VERSION_TEXT "\n\n";
inline const std::string USAGE =
    "\n\nSyntax: SPLYNT inname.ext outname [/LPEDFVX][Nxxx][Sxxx][Rn]\n"
    "        SPLYNT /J piece.001 outname [/FVX]\n\n"
    "Correct options are: /L - line end   /P - page end   /E - end of file\n"
    "     /D - Duplicates /F - Floppy     /X - batch file /N - #  /S - size\n"
    "     /V - checksums  /J - join       /R - recovery\a\n";

// Prompts and questions, each up to where the answer's echo begins.
inline const std::string INPUT_PROMPT = "Input File = ";
inline const std::string SERIES_PROMPT = "Output Series ([CR] to use Input name) = ";
inline const std::string LIMIT_QUESTION =
    "Do you want to limit the (S)ize or (N)umber of files? (S/N) ";
inline const std::string SIZE_PROMPT = "What is the maximum size in K bytes? ";
inline const std::string COUNT_PROMPT = "How many files do you want to create? ";
inline const std::string FLOPPY_QUESTION =
    "Do you want to pause before each output file to change floppies? (Y/N) ";
inline const std::string FIT_QUESTION =
    "Do you want to size each output file to just fit on each disk? (Y/N) ";
inline const std::string OVERWRITE_QUESTION = "Do you want to write over this file? (Y/N) ";
// The finishing questions: the first two for a series, the last two for a
// single output.
inline const std::string PAGE_QUESTION =
    "Do you want the output files to end on an even page boundary? (Y/N) ";
inline const std::string LINE_QUESTION =
    "Do you want the output files to end on an even line boundary? (Y/N) ";
inline const std::string EOF_QUESTION = "Do you want to stop at the first EOF character? (Y/N) ";
inline const std::string DUPLICATES_QUESTION =
    "Do you want to remove duplicate characters at the end of the file? (Y/N) ";

// What wipes the disk prompt off its row on a terminal once a key is pressed.
inline const std::string ERASE = "\r\x1b[K";

// Messages on standard error.
inline const std::string NOT_FOUND = "Input file not found\a\n";
inline const std::string NO_NAMES = "You must have correct file names with /X option\a\n";
inline const std::string NO_LIMIT = "You must include /F, /S or /N if you have the /X option\a\n";
inline const std::string UNKNOWN_OPTION = "Unknown command line option - \a\n";
inline const std::string NAME_TOO_LONG = "Command line filename too long\a\n";
inline const std::string TOO_MANY_NAMES = "Too many filenames on the command line\a\n";
inline const std::string SIZE_ERROR = "Error in maximum size parameter\a\n";
inline const std::string COUNT_ERROR = "Error in number of files parameter\a\n";
inline const std::string WRITE_ERROR = "Error writing output file\a\n";
inline const std::string READ_ERROR = "Error reading input file\a\n";
inline const std::string PAST_999 = "The output files would run past number 999\a\n";

// The line after a message that says what went wrong with `name`.
inline std::string reason(const std::string &name, const std::string &why)
{
    return "splynt: " + name + ": " + why + "\n";
}

// The line after the errors of an option argument with unknown characters,
// `unknown` as the line lists them ("Q" or "m, a, i").
inline std::string unknown_options(const std::string &argument, const std::string &unknown)
{
    std::string hint = argument.find('/', 1) == std::string::npos
                           ? ""
                           : " (a name that starts with / needs an existing first directory)";
    return reason(argument, "unknown options " + unknown + ": nothing of this argument is used" + hint);
}

// Error 13 as the plan gives it, for `count` pieces of `series` from number `first`.
inline std::string past_999(const std::string &series, int64_t count, int64_t first)
{
    return PAST_999 + reason(series, std::to_string(count) + " pieces from number " + std::to_string(first) +
                                         " would run past 999");
}

// Error 13 as a run meets it, after the output `last`: the next would be `number`.
inline std::string past_999_after(const std::string &last, int64_t number)
{
    return PAST_999 + reason(last, "the next piece would be number " + std::to_string(number));
}

// The notes of what a split leaves out or cuts: a piece that ends inside
// a line (or page) `reach` bytes from any line end, ...
inline std::string cut_inside_note(const std::string &piece, int64_t reach, bool pages = false)
{
    return "Note: " + piece + (pages ? " ends inside a page: its last " : " ends inside a line: its last ") +
           std::to_string(reach) + (pages ? " bytes hold no page end.\n" : " bytes hold no line end.\n");
}

// ... an output that /E ended at the mark, `length` bytes long, with `after`
// bytes after it (-1: the rest of a stream) ...
inline std::string mark_note(int64_t length, int64_t after)
{
    return "Note: the output ends at the Ctrl-Z at byte " + std::to_string(length) +
           (after < 0 ? ": the rest of the input is not in it.\n"
                      : ": the " + std::to_string(after) + " bytes after it are not in it.\n");
}

// ... and the trailing run that /D left out, `value` as its two hex digits.
inline std::string dropped_note(int64_t length, const std::string &value)
{
    return "Note: the last " + std::to_string(length) + " bytes (all of value 0x" + value +
           ") are not in the output.\n";
}

inline std::string insert_disk(const std::string &name)
{
    return "Insert disk for " + name + " and press any key.\a";
}

// The reason lines and questions of the checks after the disk prompt's key.
inline std::string no_disk(const std::string &directory)
{
    return "splynt: " + directory + ": no disk is mounted there\n";
}

inline std::string on_system_disk(const std::string &directory)
{
    return "splynt: " + directory + ": no disk is mounted there: the pieces would go onto the disk that holds /\n";
}

inline const std::string WRITE_ANYWAY = "Do you want to write there anyway? (Y/N) ";

inline std::string no_room(const std::string &directory)
{
    return "splynt: " + directory + ": there is no room on this disk\n";
}

inline std::string use_disk_question(const std::string &place, const std::string &name)
{
    return "A disk is mounted at " + place + ". Do you want to use it for " + name + "? (Y/N) ";
}

inline std::string writing(const std::string &name)
{
    return "Writing " + name + "\n";
}

inline std::string already_exists(const std::string &name)
{
    return name + " already exists.\a\n";
}

inline std::string deleted(const std::string &name)
{
    return name + " has been deleted\n";
}

// The checksum list's last line: whether it names the whole series, and
// how many pieces of how many bytes it names.
inline std::string list_end(bool complete, std::size_t pieces, std::size_t bytes)
{
    return std::string(complete ? "# complete: " : "# so far: ") + std::to_string(pieces) + " pieces, " +
           std::to_string(bytes) + " bytes\n";
}

// BASE.001 for 1: the number's last three digits.
inline std::string piece_name(const std::string &base, std::size_t number)
{
    std::string digits = "00" + std::to_string(number);
    return base + "." + digits.substr(digits.size() - 3);
}

// The lines announcing pieces 1 to `count`: "Writing BASE.001\n" and on.
inline std::string writing_lines(const std::string &base, std::size_t count)
{
    std::string lines;
    for (std::size_t k = 1; k <= count; ++k)
        lines += writing(piece_name(base, k));
    return lines;
}

// The pieces of `input` cut every `size` bytes, by name: BASE.001 on.
inline std::map<std::string, std::string> pieces_of_size(const std::string &base,
                                                         const std::string &input, std::size_t size)
{
    std::map<std::string, std::string> pieces;
    for (std::size_t k = 0; k * size < input.size(); ++k)
        pieces[piece_name(base, k + 1)] = input.substr(k * size, size);
    return pieces;
}

// The /S argument that gives exactly `bytes` bytes: K of 1000, three decimals.
inline std::string size_option(int64_t bytes)
{
    std::string decimals = std::to_string(1000 + bytes % 1000).substr(1);
    return "/S" + std::to_string(bytes / 1000) + "." + decimals;
}
