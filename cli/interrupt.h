#pragma once
// Ctrl-C and SIGTERM end a command between two halves, so that it can remove
// its temporary files before it exits.

namespace quadrion::cli {

// Routes SIGINT and SIGTERM to the flag below (idempotent).
void InstallInterruptHandler();
bool InterruptRequested();
// What the handler does; tests call it to interrupt a run.
void RequestInterrupt();
void ClearInterrupt();

// Throws the interrupted CliError when an interrupt has come.
void ThrowIfInterrupted();

}  // namespace quadrion::cli
