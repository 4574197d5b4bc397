// One program of real_keys.txt in one emulator core, its keys pressed as a person presses them:
// key events through the core's own keyboard (its scan codes at port 60h, IRQ 1, the BIOS), in
// real time, with the emulated processor at a fixed speed. One boot runs every case in turn:
//   sprite  each arrow held and let go; an arrow tapped for less than a frame; two arrows held
//           together and let go in either order; for the edges, I, J, K and L held and let go.
//           While keys are held the frame moves, and once they are let go it stands still.
//   turn    Right held and let go, then Left, each turning the picture its way while held and
//           after; Right tapped for less than a frame, then Left held; Left and Right held
//           together and let go in either order: Right wins while both are held, then the key
//           still held, and the one let go last stays chosen.
// Escape ends the program, with its banner and exit code 0. The frames are the core's own
// screenshots.
//
// With --exact the program's frame-writing test build runs instead, its keys in the way LOG
// (capture.h): IRQ 1 is let in only at retraces, so every byte reaches the program at a retrace
// as on the emulated PC, and KEYLOG.TXT says which. Then every byte the keyboard sent must have
// reached the program's handler, in order (a held key's repeats aside), and the emulated PC run
// with KEYLOG.TXT as its key script must show every frame the DOS machine showed, the same
// output and exit code.
//
// Usage: node real_keys.js PROGRAM --core dosbox|dosbox-x --kit DIR --dos DIR --sprite FILE
//                          --emulators DIR [--exact] [--cycles N]
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { spawnSync } = require("child_process");
const dos = require("./dos_emulators");

// DOSBox's own speed setting: fixed, as a person's DOSBox is set, and slow enough that a key
// event's second byte comes while the handler of the first is still at work.
const defaultCycles = "fixed 30000";

function readPrograms() {
    const programs = {};
    const text = fs.readFileSync(path.join(__dirname, "real_keys.txt"), "latin1");
    for (const line of text.split("\n").filter((l) => /^[a-z]/.test(l))) {
        const [name, shipped, test, bits, kind, more] = line.trim().split(/\s+/);
        programs[name] = { shipped, test: test === "-" ? null : test, realMode: bits === "16", kind,
                           edges: more === "edges" };
    }
    return programs;
}

function parseArguments(argv) {
    const options = { exact: false, cycles: defaultCycles };
    const rest = [...argv];
    options.name = rest.shift();
    while (rest.length) {
        const flag = rest.shift();
        if (flag === "--exact") options.exact = true;
        else if (["--kit", "--dos", "--sprite", "--emulators", "--core", "--cycles"].includes(flag) && rest.length)
            options[flag.slice(2)] = rest.shift();
        else throw new Error(`unknown argument ${flag}`);
    }
    for (const needed of ["kit", "dos", "sprite", "emulators", "core"])
        if (!options[needed]) throw new Error(`--${needed} is missing`);
    if (!dos.cores[options.core]) throw new Error(`no core named ${options.core}`);
    return options;
}

// The emulators package's key codes, and the scan codes each key sends when pressed; its release
// sends the same with bit 7 of the last byte set.
const keys = {
    esc: { code: 256, scan: [0x01] },
    right: { code: 262, scan: [0xE0, 0x4D] },
    left: { code: 263, scan: [0xE0, 0x4B] },
    down: { code: 264, scan: [0xE0, 0x50] },
    up: { code: 265, scan: [0xE0, 0x48] },
    i: { code: 73, scan: [0x17] },
    j: { code: 74, scan: [0x24] },
    k: { code: 75, scan: [0x25] },
    l: { code: 76, scan: [0x26] },
};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const holdMs = 200;     // a key held: about 14 frames
const tapMs = 5;        // shorter than a frame (14 ms)
const betweenMs = 40;   // between two keys pressed or let go "together"
const settleMs = 200;   // after a release, before the frame is looked at, and again after that
const lookMs = 120;     // between the two screenshots that show which way a picture moves

function sameShot(a, b) {
    return a.width === b.width && a.height === b.height && Buffer.compare(a.pixels, b.pixels) === 0;
}

// How far b's middle row lies moved against a's: the k with b[x] = a[x + k] over the row, the
// smallest such |k| (the pictures repeat along the row); 0 when none.
function displacement(a, b) {
    if (a.width !== b.width || a.height !== b.height) return 0;
    const y = a.height >> 1;
    const row = (shot, x) => shot.pixels.readUIntBE(((y * shot.width) + x) * 4, 3);
    const matches = (k) => {
        for (let x = Math.max(0, -k); x < Math.min(a.width, a.width - k); ++x)
            if (row(b, x) !== row(a, x + k)) return false;
        return true;
    };
    for (let d = 1; d < a.width / 2; ++d)
        for (const k of [d, -d])
            if (matches(k)) return k;
    return 0;
}

// A session: keys pressed and let go through the core's keyboard, every one of them noted in
// `actions`; screenshots, unless the frames are compared afterwards (`looks` false: the same keys,
// without the pauses for looking); and what was found wrong.
class Session {
    constructor(ci, looks) {
        this.ci = ci;
        this.looks = looks;
        this.actions = [];
        this.failures = [];
        this.cases = 0;
    }
    press(key) {
        this.actions.push([key, true]);
        this.ci.sendKeyEvent(keys[key].code, true);
    }
    release(key) {
        this.actions.push([key, false]);
        this.ci.sendKeyEvent(keys[key].code, false);
    }
    async shot() {
        const s = await this.ci.screenshot();
        return { width: s.width, height: s.height, pixels: Buffer.from(s.data.buffer, s.data.byteOffset, s.data.length) };
    }
    fail(what) {
        this.failures.push(what);
    }
    // The program is listening once it shows something in mode 13h (320x200, or 640x400 on a
    // core that doubles it): every program here installs its handler before its first frame.
    async waitUntilListening() {
        const deadline = Date.now() + 60000;
        for (;;) {
            if (Date.now() > deadline) throw new Error("the program never showed a frame in mode 13h");
            const w = this.ci.width(), h = this.ci.height();
            if ((w === 320 && h === 200) || (w === 640 && h === 400)) {
                const s = await this.shot();
                const first = s.pixels.readUInt32BE(0);
                let uniform = true;
                for (let i = 4; i < s.pixels.length && uniform; i += 4) uniform = s.pixels.readUInt32BE(i) === first;
                if (!uniform) break;
            }
            await sleep(100);
        }
        await sleep(300);
    }
    // The frame stands still: two screenshots some time apart are the same. A loaded machine may
    // take the release late, so three pairs are looked at before it counts as moving: a key that
    // stays down moves the frame in every one of them.
    async standsStill(name) {
        await sleep(settleMs);
        if (!this.looks) return;
        for (let attempt = 0; attempt < 3; ++attempt) {
            const a = await this.shot();
            await sleep(settleMs);
            if (sameShot(a, await this.shot())) return;
        }
        this.fail(`${name}: the frame still moves after the keys were let go`);
    }
    // The frame moves: it differs from `before` within the hold, or, on a machine too loaded to
    // show a frame in that time, within a second more.
    async movedFrom(before) {
        if (!sameShot(before, await this.shot())) return true;
        for (let waited = 0; waited < 1000; waited += 100) {
            await sleep(100);
            if (!sameShot(before, await this.shot())) return true;
        }
        return false;
    }
    // Which way the picture moves: "right" (k > 0), "left" or "still".
    async way() {
        for (let attempt = 0; attempt < 3; ++attempt) {
            const a = await this.shot();
            await sleep(lookMs);
            const k = displacement(a, await this.shot());
            if (k !== 0) return k > 0 ? "right" : "left";
        }
        return "still";
    }
    async expectWay(name, expected) {
        if (!this.looks) return;
        const found = await this.way();
        if (found !== expected) this.fail(`${name}: the picture moves ${found}, expected ${expected}`);
    }
}

// Keys pressed one after the other, held, and let go in `order`: the frame moves while they are
// held, also while the last is still held after the others were let go, and stands still after.
async function heldAndLetGo(s, name, pressed, order = pressed) {
    ++s.cases;
    const before = await s.shot();
    for (const key of pressed) {
        s.press(key);
        await sleep(betweenMs);
    }
    await sleep(holdMs);
    if (s.looks && !(await s.movedFrom(before)))
        s.fail(`${name}: the frame did not move while the keys were held`);
    for (const [n, key] of order.entries()) {
        s.release(key);
        if (n + 1 < order.length) {
            await sleep(betweenMs);
            if (!s.looks) continue;
            const a = await s.shot();
            await sleep(lookMs);
            if (!(await s.movedFrom(a))) s.fail(`${name}: the frame stopped while ${order[n + 1]} was still held`);
        }
    }
    await s.standsStill(name);
}

async function tapped(s, name, key) {
    ++s.cases;
    s.press(key);
    await sleep(tapMs);
    s.release(key);
    await s.standsStill(name);
}

async function spriteCases(s, program) {
    for (const key of ["right", "left", "down", "up"]) await heldAndLetGo(s, `${key} held and let go`, [key]);
    await tapped(s, "right tapped for less than a frame", "right");
    await heldAndLetGo(s, "right and down held, right let go first", ["right", "down"]);
    await heldAndLetGo(s, "left and up held, up let go first", ["left", "up"], ["up", "left"]);
    if (program.edges)
        for (const key of ["i", "j", "k", "l"]) await heldAndLetGo(s, `${key} held and let go`, [key]);
}

// Keys pressed and let go, the way looked at while they are held (`whileHeld`), between the
// releases (`between`, after the first of two) and after (`after`).
async function turned(s, name, pressed, order, ways) {
    ++s.cases;
    for (const key of pressed) {
        s.press(key);
        await sleep(betweenMs);
    }
    await sleep(holdMs);
    await s.expectWay(`${name}, while held`, ways.whileHeld);
    for (const [n, key] of order.entries()) {
        s.release(key);
        if (n + 1 < order.length) {
            await sleep(settleMs);
            await s.expectWay(`${name}, after ${key} was let go`, ways.between);
        }
    }
    await sleep(settleMs);
    await s.expectWay(`${name}, after`, ways.after);
}

async function turnCases(s) {
    await turned(s, "right held and let go", ["right"], ["right"], { whileHeld: "right", after: "right" });
    await turned(s, "left held and let go", ["left"], ["left"], { whileHeld: "left", after: "left" });
    ++s.cases;
    s.press("right");
    await sleep(tapMs);
    s.release("right");
    await sleep(settleMs);
    await turned(s, "right tapped for less than a frame, then left held", ["left"], ["left"],
                 { whileHeld: "left", after: "left" });
    await turned(s, "left and right held, left let go first", ["left", "right"], ["left", "right"],
                 { whileHeld: "right", between: "right", after: "right" });
    await turned(s, "left and right held, right let go first", ["left", "right"], ["right", "left"],
                 { whileHeld: "right", between: "left", after: "left" });
}

// The bytes the keyboard sent for the actions, in order.
function bytesSent(actions) {
    const bytes = [];
    for (const [key, down] of actions) {
        const scan = keys[key].scan;
        bytes.push(...scan.slice(0, -1), down ? scan[scan.length - 1] : scan[scan.length - 1] | 0x80);
    }
    return bytes;
}

// Bytes as key codes (a prefix with the byte after it), the repeats of a held key's make code
// left out.
function keyCodes(bytes) {
    const codes = [];
    const down = new Set();
    for (let i = 0; i < bytes.length; ++i) {
        const prefix = bytes[i] === 0xE0 && i + 1 < bytes.length && bytes[i + 1] !== 0xE0 ? "e0 " : "";
        if (prefix) ++i;
        const key = prefix + hex(bytes[i] & 0x7F);
        if (bytes[i] & 0x80) down.delete(key);
        else if (down.has(key)) continue;
        else down.add(key);
        codes.push(prefix + hex(bytes[i]));
    }
    return codes;
}
const hex = (b) => b.toString(16).padStart(2, "0");

function logBytes(text) {
    return text.trim().split("\n").filter((l) => l).map((l) => Number.parseInt(l.split(" ")[1], 16));
}

// The emulated PC's run of the key log: frames, output and exit code.
function runEmulated(options, work, keyLog) {
    const dir = path.join(work, "emulated");
    fs.mkdirSync(path.join(dir, "capture"), { recursive: true });
    fs.writeFileSync(path.join(dir, "sprite.pcx"), fs.readFileSync(options.sprite));
    fs.writeFileSync(path.join(dir, "keys.txt"), keyLog);
    const env = { ...process.env, VGAKIT_DISPLAY: "headless", VGAKIT_CAPTURE: path.join(dir, "capture"),
                  VGAKIT_KEYS: path.join(dir, "keys.txt"), VGAKIT_FRAMES: "20000" };
    const r = spawnSync(path.resolve(options.kit, options.name), [], { cwd: dir, env, encoding: "latin1" });
    if (r.error) throw r.error;
    const captured = fs.readdirSync(path.join(dir, "capture")).filter((n) => /^\d{6}\.raw$/.test(n)).sort();
    return { frames: captured.map((n) => fs.readFileSync(path.join(dir, "capture", n))), output: r.stdout,
             exitCode: r.status };
}

function firstDifferentFrame(expected, got) {
    const count = Math.min(expected.length, got.length);
    for (let i = 0; i < count; ++i) if (!expected[i].equals(got[i])) return i + 1;
    return expected.length === got.length ? 0 : count + 1;
}

async function main() {
    const options = parseArguments(process.argv.slice(2));
    const programs = readPrograms();
    const program = programs[options.name];
    if (!program) throw new Error(`no program named ${options.name} in real_keys.txt`);
    if (options.exact && !program.test) throw new Error(`${options.name} has no test build`);
    const com = options.exact ? program.test : program.shipped;
    const files = [{ path: `${com}.COM`, contents: fs.readFileSync(path.join(options.dos, `${com}.COM`)) },
                   { path: "SPRITE.PCX", contents: fs.readFileSync(options.sprite) }];
    if (options.exact && !program.realMode) files.push({ path: "KEYS.TXT", contents: Buffer.from("LOG\n") });
    let session = null;
    const started = Date.now();
    const got = await dos.run({
        dist: options.emulators, core: options.core, files, cycles: options.cycles, timeoutMs: 240000,
        command: options.exact && program.realMode ? `${com} LOG` : com,
        fetch: options.exact ? ["KEYLOG.TXT"] : [],
        session: async (ci) => {
            session = new Session(ci, !options.exact);
            await session.waitUntilListening();
            if (program.kind === "turn") await turnCases(session);
            else await spriteCases(session, program);
            session.press("esc");
            await sleep(150);
            session.release("esc");
        },
    });
    const failures = [...session.failures];
    const banner = /\S/.test(got.output) && !/^frame test:/m.test(got.output);
    if (got.exitCode !== 0 || !banner) failures.push(`Escape: exit ${got.exitCode}, output ${JSON.stringify(got.output)}`);
    let summary = `${session.cases} cases, ${session.actions.length} key events`;
    if (options.exact) {
        const logText = got.fetched["KEYLOG.TXT"] ? got.fetched["KEYLOG.TXT"].toString("latin1") : "";
        // Escape ends the program: its release may come after the end.
        const sent = keyCodes(bytesSent(session.actions.slice(0, -1)));
        const seen = keyCodes(logBytes(logText));
        if (sent.join() !== seen.join())
            failures.push(`the program's handler saw ${JSON.stringify(seen.join(", "))}, the keyboard sent ${JSON.stringify(sent.join(", "))}`);
        const work = fs.mkdtempSync(path.join(os.tmpdir(), "vgakit-keys-"));
        try {
            const emulated = runEmulated(options, work, logText);
            const first = firstDifferentFrame(emulated.frames, got.frames);
            if (first) failures.push(`frame ${first} differs from the emulated PC's (${emulated.frames.length} frames there, ${got.frames.length} here)`);
            if (emulated.output !== got.output || emulated.exitCode !== got.exitCode)
                failures.push(`output ${JSON.stringify(got.output)} and exit ${got.exitCode}, emulated PC ${JSON.stringify(emulated.output)} and ${emulated.exitCode}`);
            summary += `, ${seen.length} key codes at ${new Set(logText.trim().split("\n").map((l) => l.split(" ")[0])).size} retraces, ` +
                       `${got.frames.length} frames ${first ? "differing" : "as on the emulated PC"}`;
        } finally {
            fs.rmSync(work, { recursive: true, force: true });
        }
    }
    console.log(`${options.core}, cycles ${options.cycles}: ${com}.COM: ${summary}; exit ${got.exitCode} ` +
                `(${((Date.now() - started) / 1000).toFixed(1)} s)`);
    for (const f of failures) console.log(`FAIL: ${f}`);
    return failures.length ? 1 : 0;
}

main().then((status) => process.exit(status), (e) => { console.log(`FAIL: ${e.message}`); process.exit(1); });
