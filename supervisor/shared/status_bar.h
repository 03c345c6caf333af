// The status bar: one line of status (the running file or how the last run
// ended, and the firmware version) that terminal programs show as their
// window title and the display terminal in its status line.
#pragma once

void supervisor_status_bar_init();
// Writes the status now, unless updates are held back (then one is owed).
void supervisor_status_bar_update();
// Asks for an update from the background; force makes one owed.
void supervisor_status_bar_request_update(bool force);
// Holds updates back (during boot.py and the raw prompt) / lets them go,
// writing an update owed meanwhile.
void supervisor_status_bar_suspend();
void supervisor_status_bar_resume();
// Writes the empty title, unless held back.
void supervisor_status_bar_clear();

// The run loop's part of the text: the running file, "REPL", the line, file
// and exception type of the error that ended the last run, or "Done".
void supervisor_execution_status();
