#pragma once

// One whole run, from the banner to the last output closed; returns the
// exit status of a completed run.
int run_program(int count, const char *const *arguments);
