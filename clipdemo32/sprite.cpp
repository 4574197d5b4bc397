// clipdemo32: a 32x32 sprite, moved with the arrow keys, drawn clipped to a window whose edges
// the keys I, J, K and L pull inwards. Each frame is built in the back buffer `scrn`, copied to
// the display and cleared; the loop runs once per vertical retrace until Escape is pressed.
#include "clipdemo32/clip.h"
#include "gfx32/velmor.h"
#include "kbd32/velmorkb.h"
#include "platform/dpmi.h"
#include "platform/runtime32.h"
#include <cstdint>
#include <cstring>

paltype palette;

// Null while start-up goes well; otherwise why the program cannot run.
const char* StartupFailure;

static std::uintptr_t old_code_limit;
static std::uintptr_t old_data_limit;

static const char banner[] =
    "clipdemo32 - a sprite clipped to a shrinking window; arrows move it, I J K L pull the "
    "edges in";

// Limits of 4 GB make every linear address, the frame buffer among them, reachable through a
// plain pointer.
static bool EnterNearPointers() {
    old_code_limit = segment_limit(program_code_selector());
    old_data_limit = segment_limit(program_data_selector());
    return dpmi_set_segment_limit(program_code_selector(), 0xFFFFFFFF) &&
           dpmi_set_segment_limit(program_data_selector(), 0xFFFFFFFF);
}

static void LeaveNearPointers() {
    dpmi_set_segment_limit(program_code_selector(), old_code_limit);
    dpmi_set_segment_limit(program_data_selector(), old_data_limit);
}

// Gives back, in the exit's order, what start-up took before it failed.
static void UndoStartup(bool keyboard_installed, const char* why) {
    Setmode(3);
    if (scrn != nullptr) heap_release(scrn);
    scrn = nullptr;
    if (keyboard_installed) kb_exit();
    LeaveNearPointers();
    StartupFailure = why;
}

void InitGraphics() {
    if (!EnterNearPointers()) {
        LeaveNearPointers();
        StartupFailure = "near-pointer access refused by the DPMI host";
        return;
    }
    initmg();
    Setmode(0x13);
    scrn = static_cast<scrntype>(heap_alloc(64000));
    if (scrn == nullptr) return UndoStartup(false, "no memory for the 64000-byte back buffer");
    kb_init();
    if (!kb_installed) return UndoStartup(false, "keyboard hook refused by the DOS extender");
    sx = 160;
    sy = 100;
    LeftClip = 0;
    RightClip = 319;
    TopClip = 0;
    BottomClip = 199;
    if (loadPCX("sprite.pcx", palette, scrn) != 0)
        return UndoStartup(true, "cannot load sprite.pcx");
    setpal(palette);
    for (int k = 0; k < 32; ++k)
        for (int l = 0; l < 32; ++l) sprite[k + 32 * l] = scrn[k + 320 * l];
}

// The shutdown is done by main itself.
void ShutGraphics() {}

int main() {
    InitGraphics();
    if (StartupFailure != nullptr) {
        static const char prefix[] = "clipdemo32: ";
        write_stderr(prefix, std::strlen(prefix));
        write_stderr(StartupFailure, std::strlen(StartupFailure));
        write_stderr("\n", 1);
        return 1;
    }
    for (;;) {
        if (keystate(0x01) == 1) break; // Escape, just pressed
        DrawFrame();
        waitretrace();
    }
    Setmode(3);
    heap_release(scrn);
    kb_exit();
    LeaveNearPointers();
    write_stdout(banner, std::strlen(banner));
    return 0;
}
