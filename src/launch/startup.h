#pragma once
// Start-up: the status window, the process state, the serial settings and the dispatch of
// exactly one card job on the first character of the argument text.

#include "platform.h"
#include "process_state.h"

#include <functional>

using JobProcedure = std::function<void(ProcessState&, Platform&)>;

// The card jobs by their system names. A job that is not built is empty and does not run.
struct JobTable {
    std::function<void(ProcessState&, Platform&, const QString& memberText)> CardWrite;
    JobProcedure CardReadKeep;
    JobProcedure CardReadEject;
    JobProcedure CardEjectJob;
    JobProcedure CardErase;
    // Not a job of its own: the eject of the read jobs and of the cancel button.
    JobProcedure CardEject;
};

// The jobs this build has.
JobTable BuiltJobs();

// The start-up steps in order; returns when the job has run (or none was chosen).
void Main(ProcessState& s, Platform& p, const JobTable& jobs, const QString& argumentText);

// Runs the job the first character of CommandLine names.
void Dispatch(ProcessState& s, Platform& p, const JobTable& jobs);

// Handlers of the status window's events.
void CancelClick(ProcessState& s, Platform& p, const JobTable& jobs);
void TimerTick(ProcessState& s, Platform& p);
