// The keyboard controller's data port 60h and the keyboard's queue of bytes.
#include "pc/hw/keyboard_controller.h"
#include "pc/hw/pic.h"
#include "pc/hw/io_bus.h"
#include "pc/pc_facts.h"
#include <deque>

namespace {

constexpr byte prefix_e0 = 0xE0; // extended keys
constexpr byte prefix_e1 = 0xE1; // Pause

std::deque<byte> queue;
byte latched = 0;
bool waiting_for_processor = false; // latched, and its interrupt not yet serviced and returned
bool read_since_latched = false;

void latch(byte b) {
    latched = b;
    read_since_latched = false;
    waiting_for_processor = true;
    pic_request_irq1();
}

void latch_next() {
    byte next = queue.front();
    queue.pop_front();
    latch(next);
}

void latch_next_if_free() {
    if (waiting_for_processor || pic_irq1_in_service() || queue.empty()) return;
    latch_next();
}

// The first read of a prefix brings the byte after it at once, if the keyboard has sent it; that
// byte has not been read yet.
byte read_p60(word) {
    byte value = latched;
    bool first_read = !read_since_latched;
    read_since_latched = true;
    bool prefix = value == prefix_e0 || value == prefix_e1;
    if (prefix && first_read && !queue.empty()) latch_next();
    return value;
}

} // namespace

void keyboard_controller_reset() {
    queue.clear();
    latched = 0;
    waiting_for_processor = false;
    read_since_latched = false;
    claim_port(keyboard_data_port, read_p60, nullptr);
}

void keyboard_send(byte b) {
    queue.push_back(b);
    latch_next_if_free();
}

void keyboard_put_on_line(byte b) { latch(b); }

byte keyboard_data() { return latched; }

// The byte has been taken once its interrupt was delivered and the handler has returned; the
// keyboard sends the next key's code only when the PIC has been told the interrupt is over.
void keyboard_interrupt_returned() {
    if (!pic_irq1_pending()) waiting_for_processor = false;
    latch_next_if_free();
}

bool keyboard_idle() { return queue.empty() && !waiting_for_processor; }
