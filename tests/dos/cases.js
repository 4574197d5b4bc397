// The cases of the frame-for-frame check. A case names its demo and either the keys held
// (key, from frame, for so many passes; Escape pressed at `esc`) or a picture that makes the
// demo stop with a run-time error.
"use strict";

const clip = "clipdemo16";
const trail = "traildemo16";
const clip32 = "clipdemo32";
const pattern = "testpattern";

const cases = {
    // clipdemo16
    "clip-every-direction": { demo: clip, esc: 75, holds: [
        ["right", 2, 14], ["down", 10, 12], ["left", 24, 30], ["up", 40, 20], ["right", 60, 8], ["down", 62, 8]] },
    "clip-edges-cross": { demo: clip, esc: 172, holds: [
        ["i", 2, 165], ["k", 5, 160], ["j", 3, 166], ["l", 8, 160], ["right", 20, 30], ["down", 40, 20]] },
    "clip-off-top-and-back": { demo: clip, esc: 190, holds: [["up", 2, 140], ["left", 100, 30], ["down", 145, 40]] },
    "clip-sprite-across-edges": { demo: clip, esc: 120, holds: [
        ["j", 2, 60], ["l", 2, 60], ["right", 10, 60], ["i", 30, 40], ["down", 70, 40], ["left", 75, 40]] },
    // traildemo16
    "trail-every-direction": { demo: trail, esc: 75, holds: [
        ["right", 2, 14], ["down", 10, 12], ["left", 24, 30], ["up", 40, 20], ["right", 60, 8], ["down", 62, 8]] },
    "trail-wrap-row-above": { demo: trail, esc: 178, holds: [["left", 2, 170], ["up", 2, 170]] },
    "trail-wrap-row-below": { demo: trail, esc: 178, holds: [["right", 2, 170], ["down", 2, 170]] },
    "trail-off-bottom-and-back": { demo: trail, esc: 250, holds: [["down", 2, 120], ["up", 125, 120]] },

    // The shipped programs, ended by Escape pressed on the emulator's keyboard a second after
    // they start: the banner and exit code 0.
    "clip-shipped-escape": { demo: clip, shipped: true, esc: 5 },
    "trail-shipped-escape": { demo: trail, shipped: true, esc: 5 },

    // Run-time errors, each for both demos: the report and the exit code.
    "clip-error-002-no-picture": { demo: clip, picture: "none", error: 2 },
    "clip-error-005-read-only-picture": { demo: clip, picture: "read-only", error: 5 },
    "clip-error-203-picture-too-large": { demo: clip, picture: "large", error: 203 },
    "trail-error-002-no-picture": { demo: trail, picture: "none", error: 2 },
    "trail-error-005-read-only-picture": { demo: trail, picture: "read-only", error: 5 },
    "trail-error-203-picture-too-large": { demo: trail, picture: "large", error: 203 },

    // clipdemo32, on the kit's DOS extender and its built-in DPMI host.
    "clip32-every-direction": { demo: clip32, esc: 75, holds: [
        ["right", 2, 14], ["down", 10, 12], ["left", 24, 30], ["up", 40, 20], ["right", 60, 8], ["down", 62, 8]] },
    "clip32-edges-cross": { demo: clip32, esc: 172, holds: [
        ["i", 2, 165], ["k", 5, 160], ["j", 3, 166], ["l", 8, 160], ["right", 20, 30], ["down", 40, 20]] },
    // Up and left together off the top and the left side, back, then on off the right side
    // and the bottom, and back again.
    "clip32-off-each-side-and-back": { demo: clip32, esc: 740, holds: [
        ["left", 2, 200], ["up", 2, 200], ["right", 205, 360], ["down", 205, 360],
        ["left", 568, 165], ["up", 568, 165]] },
    // The same keys with the kit's host loaded resident first: the program must use it.
    "clip32-resident-host": { demo: clip32, host: "resident", esc: 75, holds: [
        ["right", 2, 14], ["down", 10, 12], ["left", 24, 30], ["up", 40, 20], ["right", 60, 8], ["down", 62, 8]] },
    "clip32-shipped-escape": { demo: clip32, shipped: true, esc: 5 },
    // The emulated PC's start-up failures: the line on standard error and exit status 1. The
    // picture too large for the heap is larger than what either machine lends the program:
    // 3 MiB on the emulated PC, less on a DOS machine of 4 MiB.
    "clip32-error-no-picture": { demo: clip32, picture: "none", failure: 1 },
    "clip32-error-picture-too-large": { demo: clip32, picture: "large", pictureBytes: 3500000,
                                        dpmiKb: 3072, memsize: 4, failure: 1 },
    // A DOS machine the extender cannot start the program on: no XMS driver, one line and exit
    // code 254 (the emulators run no DOS in virtual 8086 mode, the other such machine).
    "clip32-no-xms": { demo: clip32, noXms: true, refused: 254 },
    // A CPU fault in a test build: one line naming the exception, its error code and address,
    // text mode back, exit code 255. DOS only: the emulated PC runs no processor of its own.
    "clip32-cpu-fault": { demo: clip32, fault: true },
    // testpattern: ended by Escape, read at port 60h.
    "testpattern-escape": { demo: pattern, esc: 40 },
    // bars32, the 32-bit example, whose DOS build comes from its one line of CMake.
    "bars32-keys": { demo: "bars32", esc: 40, holds: [["left", 10, 10], ["right", 25, 1]] },
};

// The key script of a case, in the emulated PC's format: a held key is pressed at its frame
// and released `passes` frames later; Escape is pressed at `esc` and released after it.
function keyScript(c) {
    const events = [];
    for (const [key, from, passes] of c.holds || []) {
        events.push([from, `+${key}`]);
        events.push([from + passes, `-${key}`]);
    }
    events.push([c.esc, "+esc"], [c.esc + 1, "-esc"]);
    events.sort((a, b) => a[0] - b[0]);
    return events.map(([frame, token]) => `${frame} ${token}`).join("\n") + "\n";
}

module.exports = { cases, keyScript };
