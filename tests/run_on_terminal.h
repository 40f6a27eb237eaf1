// Runs the built splynt on a pseudo-terminal, as a user at a keyboard would.
//
//   TempDir dir;
//   dir.write("in", "0123456789");
//   TerminalRun run = run_on_terminal(dir, {"in", "part", "/S.004"},
//       {{"(Y/N) ", "n"}, {"(Y/N) ", "\x1b"}});
//   EXPECT_EQ(run.problem, "") << run.transcript;
//   EXPECT_EQ(run.status, 1);
//
// Each step waits until its text has appeared in the output after the text
// of the step before, and then until splynt waits for a key (the terminal's
// echo is off), and only then types its keys or sends its signal. Keys typed
// in one step reach splynt together, as typed ahead. Every wait is bounded;
// a step that times out is named in `problem` and splynt is killed.
// The transcript holds standard output and standard error as the terminal
// shows them: each line feed goes out as CR LF (see as_on_terminal).
//
// run_as_job_on_terminal runs splynt as a job of a small job-control shell
// instead, so that Ctrl-Z and the stop signals stop it, and steps continue
// it in the foreground (fg) or in the background (bg).
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

#include "run_splynt.h"

// What a step waits for once its text has appeared.
enum class TerminalWait {
    KEY_WAIT, // splynt waits for a key (the terminal's echo is off)
    NOTHING,  // nothing: splynt may be busy writing
    STOPPED,  // splynt has stopped (a job only)
};

// How the shell of a job continues it once a step's keys and signal are out.
enum class JobTurn {
    NONE,
    FOREGROUND, // fg: the terminal goes to splynt's group, which is continued
    BACKGROUND, // bg: the group is continued, the terminal stays with the shell
};

struct TerminalStep {
    std::string wait_for; // text to appear first ("" waits for nothing)
    std::string keys;     // bytes then typed
    int signal = 0;       // when not 0, sent to splynt after the keys
    TerminalWait then_wait = TerminalWait::KEY_WAIT;
    JobTurn then_turn = JobTurn::NONE;
    // When set, run once the waits are over, before the keys, with the
    // terminal and splynt's process id (to change the settings as a user at
    // the shell would, to drop caches, to trace splynt).
    std::function<void(int terminal, pid_t splynt)> before_keys = nullptr;
};

struct TerminalRun {
    std::string transcript;   // everything the terminal received
    int status = -1;          // exit status, or 128 + signal number
    int signal = 0;           // the signal that ended splynt, or 0
    std::string problem;      // empty unless a step or the exit timed out
    struct termios before {}; // the terminal's settings before the run
    struct termios after {};  // and after it, read on the same (slave) side
    // The settings at each step, read once its waits were over.
    std::vector<struct termios> at_steps;
    std::vector<int> stops;   // the signal of each stop of a job, in order
};

// Runs splynt with `arguments` in `dir` on a fresh pseudo-terminal, as its
// standard input, output and error, through `steps`, then waits for its end.
// `ignored_signals` are ignored in splynt from its start, as nohup does.
// With `data`, standard input is a pipe that carries it instead, while the
// terminal stays the controlling one (for runs that read "-").
TerminalRun run_on_terminal(const TempDir &dir, const std::vector<std::string> &arguments,
                            const std::vector<TerminalStep> &steps,
                            const std::vector<int> &ignored_signals = {},
                            const StreamFeed *data = nullptr);

// Runs splynt as run_on_terminal does, but as a job at an interactive
// shell: in a process group of its own in the terminal's session, the
// foreground one unless `in_background`. The shell takes the terminal back
// whenever splynt stops, and changes nothing else of it.
TerminalRun run_as_job_on_terminal(const TempDir &dir, const std::vector<std::string> &arguments,
                                   const std::vector<TerminalStep> &steps,
                                   bool in_background = false);

// `text` as the terminal shows it: each line feed preceded by CR.
std::string as_on_terminal(const std::string &text);

// True when the two settings agree in every flag and control character.
bool same_terminal_settings(const struct termios &a, const struct termios &b);
