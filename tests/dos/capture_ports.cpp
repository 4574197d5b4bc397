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
bool capture_logging = false;

namespace {

bool started = false;
bool last_retrace_bit = true;
word frame = 0;
int next_event = 0;

// KEYLOG.TXT's lines, "N xx" each: at most 9 characters for N up to 65535.
constexpr word log_limit = 9 * 1024;
char log_text[log_limit];
volatile word log_length = 0; // grown by the keyboard handler's reads while let_keys_in waits
// A key event's bytes come a fraction of a millisecond apart: 2 ms with none (4772 counts of
// the timer in its square-wave mode, or 4 ms in the rate mode) and the keyboard has sent them.
constexpr word quiet_counts = 4772;

// The line is written first and counted after, in one store.
void log_byte(byte value) {
    word at = log_length;
    if (at + 9 > log_limit) capture_fail("KEYLOG.TXT would be too long");
    char digits[5];
    int count = 0;
    for (word n = frame; count == 0 || n != 0; n = word(n / 10))
        digits[count++] = char('0' + n % 10);
    while (count > 0) log_text[at++] = digits[--count];
    const char hex[] = "0123456789abcdef";
    log_text[at++] = ' ';
    log_text[at++] = hex[value >> 4];
    log_text[at++] = hex[value & 15];
    log_text[at++] = '\n';
    log_length = at;
}

word timer_count() {
    capture_raw_out(timer_command_port, 0x00);
    byte low = capture_raw_in(timer_channel_0_port);
    byte high = capture_raw_in(timer_channel_0_port);
    return word(high << 8 | low);
}

void hold_keyboard_interrupt(bool hold) {
    byte mask = capture_raw_in(pic_mask_port);
    capture_raw_out(pic_mask_port, byte(hold ? mask | irq1_mask_bit : mask & ~irq1_mask_bit));
}

// IRQ 1 let in until the keyboard has been quiet for a while, then held again.
void let_keys_in() {
    word before = log_length;
    hold_keyboard_interrupt(false);
    word seen = log_length;
    word quiet_since = timer_count();
    while (word(quiet_since - timer_count()) < quiet_counts)
        if (log_length != seen) {
            seen = log_length;
            quiet_since = timer_count();
        }
    hold_keyboard_interrupt(true);
    if (log_length != before) capture_write_log(log_text, log_length);
}

void retrace_begins(word n) {
    capture_write_frame(n);
    if (capture_logging) let_keys_in();
    while (next_event < capture_event_count && capture_events[next_event].frame <= n)
        capture_deliver(capture_events[next_event++].value);
}

void start_once() {
    if (started) return;
    started = true;
    capture_start();
    if (capture_logging) hold_keyboard_interrupt(true);
}

} // namespace

byte port_in(word port) {
    start_once();
    if (port == keyboard_data_port && capture_standing_in) return capture_stand_in;
    byte value = capture_raw_in(port);
    if (port == keyboard_data_port && capture_logging) log_byte(value);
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
