#pragma once
// Start-up: the status window, the process state, the serial settings and the dispatch of
// exactly one card job on the first character of the argument text.

#include "device/device_link.h"
#include "launch/process_state.h"
#include "platform/platform.h"

#include <functional>

using JobProcedure = std::function<void(ProcessState&, DeviceLink&, Platform&)>;

// The card jobs by their system names. A job that is not built is empty and does not run.
struct JobTable {
    JobProcedure CardWrite;
    JobProcedure CardReadKeep;
    JobProcedure CardReadEject;
    JobProcedure CardEjectJob;
    JobProcedure CardErase;
    // Not a job of its own: the eject of the read jobs and of the cancel button.
    JobProcedure CardEject;
};

// The jobs this build has.
JobTable BuiltJobs();

// The start-up steps in order; returns when the job has run (or none was chosen). The link
// has set up the response timer when it was made.
void Main(ProcessState& s, DeviceLink& link, Platform& p, const JobTable& jobs,
          const QString& argumentText);

// Runs the job the first character of CommandLine names.
void Dispatch(ProcessState& s, DeviceLink& link, Platform& p, const JobTable& jobs);

// The cancel button: a card the device holds is handed back and the window stays; otherwise
// the operation under way stops and the process ends, a card taken in handed back first
// (within one response time; a box says when the device did not confirm it). Asked again
// while that card is being handed back, the process ends at once.
void CancelClick(ProcessState& s, DeviceLink& link, Platform& p, const JobTable& jobs);
