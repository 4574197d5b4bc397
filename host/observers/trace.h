// The machine trace (VGAKIT_TRACE): one line per thing the program makes the machine do, each
// led by the number of the retrace under way. It hears the PC through an observer of its own
// (pc/watch.h) and writes nothing the program could see.
//
//   000000 INT 10h AX=0013h: set mode 13h
//   000003 in  3DAh 00h  status read x 1234
//   000042 keyboard sends 1Eh: a pressed
//   000042 IRQ 1 -> INT 09h, handler 0070:0010
//
// Runs of identical status reads fold into one line with their count. Software interrupts indent
// what happens inside them by two spaces; one inside which nothing happened takes one line, with
// what it returned. The file never grows past its limit: the last line that fits says that the
// trace stopped there, and the program runs on untraced.
#pragma once
#include "host/core/host_error.h"
#include "platform/types.h"
#include <cstdint>
#include <string>

// Opens `path` (host_error naming VGAKIT_TRACE when it cannot) and starts listening to the PC.
// `limit_bytes` must leave room for the stop line (the settings ask for at least 1 KiB). A
// write that fails removes the file, stops listening and hands the reason to `end_run` with
// host_status_output_failed.
void trace_start(const std::string& path, std::uint64_t limit_bytes, run_ender end_run);
// Writes what was held back (a run of reads, an interrupt that never returned: a program's
// exit), then, when the run did not end by itself, a last line "trace ends: WHY", and closes
// the file. Throws host_error, the file removed, when it could not be written. Harmless when off.
void trace_finish(const std::string& why = "");
// Stops tracing and removes the file (the run never started).
void trace_discard();
bool trace_on();

// A byte the host's keyboard puts on the wire to the PC (host_collect_keys).
void trace_key_byte(byte b);
