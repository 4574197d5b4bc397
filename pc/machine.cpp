// The machine: power-on reset of every device in order, and the board's wiring between them —
// the PIC on the processor's interrupt line, the keyboard on the PIC, the retrace clock's work
// at the start of each frame, and what HLT waits for.
#include "pc/machine.h"
#include "pc/bios/bios_keyboard.h"
#include "pc/bios/video_bios.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi_host.h"
#include "pc/dpmi/extender.h"
#include "pc/hw/address_space.h"
#include "pc/hw/clock.h"
#include "pc/hw/code_registry.h"
#include "pc/hw/cpu.h"
#include "pc/hw/io_bus.h"
#include "pc/hw/keyboard_controller.h"
#include "pc/hw/pic.h"
#include "pc/hw/vga.h"
#include "pc/runtime/runtime16.h"
#include "pc/runtime/runtime32.h"
#include "pc/stop.h"
#include "pc/watch.h"
#include <cstring>
#include <string>

namespace {

// Without a host: nothing is shown and no key comes.
void show_nothing(std::uint64_t, const byte*, const byte*, byte) {}
void no_keys(std::uint64_t, std::vector<byte>&) {}
bool keys_never_come() { return false; }
constexpr host_seam no_host = {show_nothing, no_keys, keys_never_come};

host_seam host = no_host;
unsigned stop_after_retraces = 0;

std::vector<byte> due_keys;

// At the start of retrace n, in this order: frame n is shown (video memory and DAC as they are
// now), the key bytes due at n go to the keyboard controller and are serviced one interrupt
// each, and a retrace limit stops the machine. The keys are serviced before the status read
// that first sees the retrace returns, provided interrupts are enabled; otherwise they wait for
// the next interrupt point that allows.
void start_retrace(std::uint64_t n) {
    host.show_frame(n, vga_memory(), vga_dac(), vga_mode());
    due_keys.clear();
    host.collect_keys(n, due_keys);
    for (byte b : due_keys) keyboard_send(b);
    interrupt_point();
    if (stop_after_retraces != 0 && n >= stop_after_retraces)
        machine_stop(stop_status_retrace_limit, "vgakit: stopped after " + std::to_string(n) +
                                                    (n == 1 ? " retrace" : " retraces") +
                                                    " (VGAKIT_FRAMES)");
}

// HLT lets time pass as the status port's reads make it pass, so that the retraces bring the
// key script's and the window's bytes. Headless with the key script used up, a wait for a key
// would never end: the machine stops instead.
void halt() {
    if (keyboard_idle() && !host.keys_can_come())
        machine_fault("the program waits for a key, and no key can come");
    clock_status_read();
}

void deliver_real_mode(byte n) {
    far_ptr handler = get_vector(n);
    watched_hardware_interrupt(n, {false, handler.segment, handler.offset});
    call_interrupt_routine(handler);
}

} // namespace

void machine_reset(const machine_settings& settings, const host_seam* seam) {
    host = seam ? *seam : no_host;
    stop_after_retraces = settings.stop_after_retraces;
    bool protected_mode = settings.mode == cpu_mode::protected_mode;
    std::memset(pc_memory, 0, sizeof pc_memory);
    code_reset();
    ports_reset();
    cpu_reset({.interrupt_line = pic_take_pending, .halt = halt});
    pic_reset({.deliver = protected_mode ? dpmi_deliver_interrupt : deliver_real_mode,
               .irq1_done = keyboard_interrupt_returned});
    clock_reset({.retrace_start = start_retrace});
    vga_reset();
    video_bios_install();
    keyboard_controller_reset();
    bios_keyboard_install();
    dos_install();
    dpmi_reset(settings.refuse_segment_limit);
    extender_reset(settings.refuse_interrupt_hook);
    runtime16_reset(settings.conventional_kb);
    runtime32_reset(settings.dpmi_memory_bytes);
}

std::uint64_t machine_retrace() { return retraces_started(); }

const byte* machine_memory() { return pc_memory; }

std::size_t machine_memory_size() { return address_space_size; }
