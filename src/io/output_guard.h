// The output's cleanup guard: what a failed or interrupted run may empty and remove, and nothing more.
#pragma once

#include <signal.h>

#include <string>

// What the output name reaches before it is opened; decides how it is opened and what may be undone.
struct OutputPlan {
  bool named_a_link = false;        // the name itself is a symbolic link, which is never removed
  bool existed = false;             // the file it reaches was there before this run
  bool is_standard_output = false;  // it reaches the file our standard output already writes
  bool is_special = false;          // it reaches a FIFO, device or socket, whose opening may wait for a peer
};

OutputPlan plan_output(const std::string& name);

// Records what undoing the output opened as `fd` means: only a regular file is emptied, and only the
// named file itself, or a file this run created behind a link, is removed.
void guard_output(int fd, const std::string& name, const OutputPlan& plan);

// The output is complete, or closed by the error path: nothing is left to undo.
void release_output_guard();

// The output is complete: on the command line no signal may take that success away between here and
// the exit, so SIGINT, SIGTERM and SIGHUP wait from now on; SIGPIPE still ends a run whose reader left.
void complete_output();
// The menu takes those signals back before it waits for the user again.
void let_signals_in();

// The output is about to be closed: from now on it is emptied through `fd`, a duplicate (none: -1).
void empty_output_through(int fd);
// The output closed cleanly: from now on it can only be removed by name, never emptied.
void output_closed();

// Empties, then removes, what guard_output allowed; safe in a signal handler.
void undo_output();

void install_signal_handlers();

// Holds back the signals that undo the output, for a step that must not be cut in two; returns the mask
// to give back to release_signals.
sigset_t hold_signals();
void release_signals(const sigset_t& before);
