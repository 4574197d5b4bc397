#include "pc/machine.h"
#include "pc/bios_keyboard.h"
#include "pc/clock.h"
#include "pc/code.h"
#include "pc/cpu.h"
#include "pc/dos.h"
#include "pc/dpmi.h"
#include "pc/extender.h"
#include "pc/interrupts.h"
#include "pc/keyboard_controller.h"
#include "pc/memory.h"
#include "pc/ports.h"
#include "pc/retrace.h"
#include "pc/runtime16.h"
#include "pc/runtime32.h"
#include "pc/vga.h"
#include "pc/video_bios.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

machine_settings settings;
stop_handler on_stop = nullptr;

} // namespace

void machine_reset(const machine_settings& new_settings) {
    settings = new_settings;
    std::memset(pc_memory, 0, sizeof pc_memory);
    code_reset();
    ports_reset();
    cpu_reset();
    interrupts_reset();
    clock_reset(settings.real_time_clock);
    retrace_reset();
    vga_reset();
    video_bios_install();
    keyboard_controller_reset();
    bios_keyboard_install();
    dos_install();
    dpmi_reset();
    extender_reset();
    runtime16_reset(settings.conventional_kb);
    runtime32_reset(settings.dpmi_memory_bytes);
}

const machine_settings& current_settings() { return settings; }

void machine_stop(int status, const std::string& message) {
    if (on_stop) on_stop(status, message);
    std::fflush(stdout);
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(status);
}

void machine_fault(const std::string& what) {
    machine_stop(stop_status_machine_fault, "vgakit: machine fault: " + what);
}

void set_stop_handler(stop_handler handler) { on_stop = handler; }
