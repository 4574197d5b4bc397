// The ports of the frame-writing test builds (capture.h). Retrace N is the N-th of the program's
// reads of port 3DAh that sees bit 3 set after one that saw it clear; the first read counts as
// following a set bit, since the emulated PC's clock starts just after a retrace.
#include "capture.h"
#include "gfx32/vgahw.h"
#include "platform/ports.h"

key_event capture_events[capture_max_events];
int capture_event_count = 0;
bool capture_standing_in = false;
byte capture_stand_in = 0;

namespace {

bool started = false;
bool last_retrace_bit = true;
word frame = 0;
int next_event = 0;

void retrace_begins(word n) {
    capture_write_frame(n);
    while (next_event < capture_event_count && capture_events[next_event].frame <= n)
        capture_deliver(capture_events[next_event++].value);
}

void start_once() {
    if (started) return;
    started = true;
    capture_start();
}

} // namespace

byte port_in(word port) {
    start_once();
    if (port == keyboard_data_port && capture_standing_in) return capture_stand_in;
    byte value = capture_raw_in(port);
    if (port == input_status_port) {
        bool bit = value & vertical_retrace_bit;
        if (bit && !last_retrace_bit) {
            if (frame == 65535) capture_fail("too many frames");
            retrace_begins(++frame);
        }
        last_retrace_bit = bit;
    }
    return value;
}

void port_out(word port, byte value) {
    start_once();
    capture_raw_out(port, value);
}
