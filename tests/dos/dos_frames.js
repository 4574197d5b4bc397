// The frame-for-frame check of one case: the demo on the emulated PC, headless with a key
// script and frame capture, against its DOS test build (CLIPTEST.COM / TRAILTST.COM for the
// real-mode demos, CLIP32T.COM / TESTPATT.COM for the 32-bit programs) in the DOSBox and the
// DOSBox-X cores of `emulators`, fed the same key bytes at the same retraces (the emulated PC's
// key log is the DOS build's KEYS.TXT). Every frame (64000 pixels and 768 DAC bytes), the
// standard output and the exit code must be the same on all three.
//
// A run-time error case runs the shipped programs (CLIPDEMO.COM / TRAILDEM.COM) instead; the
// report's address is the program's own on each machine and is not compared. So does a
// "shipped" case, which presses Escape on the emulator's own keyboard and compares the output
// and exit code only, and a start-up failure of a 32-bit program, whose line on standard error
// is read off the DOS screen (SCREEN.COM) and compared with the emulated PC's. A CPU-fault case
// runs on DOS only (CLIP32F.COM): one line naming the exception, error code and address (the
// build's map has it), text mode, exit code 255. So does a case on a DOS machine the extender
// refuses (no XMS driver): its line and exit code 254. A resident-host case loads VGADPMI.COM
// first; the host must report afterwards that it served the program.
//
// With --late-key the check must fail: on the DOS side only, the byte after the first E0h prefix
// of the script comes one retrace late, and the first frame found different must be the first
// that shows the key on the emulated PC: the one after the retrace it was due at (clipdemo32: the
// one after that, as a key just pressed moves nothing in its first pass).
//
// --kit is the folder holding the emulated programs.
//
// Usage: node dos_frames.js CASE --kit DIR --dos DIR --sprite FILE --emulators DIR
//                            [--core dosbox|dosbox-x] [--late-key]
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { spawnSync } = require("child_process");
const { cases, keyScript } = require("./cases");
const dos = require("./dos_emulators");

function parseArguments(argv) {
    const options = { lateKey: false };
    const rest = [...argv];
    options.name = rest.shift();
    while (rest.length) {
        const flag = rest.shift();
        if (flag === "--late-key") options.lateKey = true;
        else if (["--kit", "--dos", "--sprite", "--emulators", "--core"].includes(flag) && rest.length)
            options[flag.slice(2)] = rest.shift();
        else throw new Error(`unknown argument ${flag}`);
    }
    for (const needed of ["kit", "dos", "sprite", "emulators"])
        if (!options[needed]) throw new Error(`--${needed} is missing`);
    if (!cases[options.name]) throw new Error(`no case named ${options.name}`);
    if (options.core && !dos.cores[options.core]) throw new Error(`no core named ${options.core}`);
    return options;
}

// A 32-bit test build reads its way of delivering keys from KEYS.TXT's first line, as its
// command line is the program's own.
const dosNames = {
    clipdemo16: { test: "CLIPTEST", shipped: "CLIPDEMO" },
    traildemo16: { test: "TRAILTST", shipped: "TRAILDEM" },
    // clipdemo32 reads a key just pressed in the first pass that sees it and moves on the next:
    // a late key byte shows one frame later than in the real-mode demos.
    clipdemo32: { test: "CLIP32T", shipped: "CLIP32", fault: "CLIP32F", protectedMode: true, keyShowsAfter: 2 },
    testpattern: { test: "TESTPATT", shipped: "TESTPAT", protectedMode: true },
    bars32: { test: "BARS32T", shipped: "BARS32", protectedMode: true },
};
const residentHost = "VGADPMI";
const screenProbe = "SCREEN";

// A picture too large for the heap on either machine: by default over 700 KB, more than
// conventional memory holds after DOS and the program.
function pictureFor(c, sprite) {
    if (c.picture === "none") return null;
    if (c.picture === "large") return Buffer.alloc(c.pictureBytes || 720000, 0x11);
    return fs.readFileSync(sprite);
}

function runEmulated(options, c, work) {
    const dir = path.join(work, "emulated");
    fs.mkdirSync(path.join(dir, "capture"), { recursive: true });
    const picture = pictureFor(c, options.sprite);
    if (picture) {
        fs.writeFileSync(path.join(dir, "sprite.pcx"), picture);
        if (c.picture === "read-only") fs.chmodSync(path.join(dir, "sprite.pcx"), 0o444);
    }
    const env = { ...process.env, VGAKIT_DISPLAY: "headless", VGAKIT_CAPTURE: path.join(dir, "capture"),
                  VGAKIT_FRAMES: "1000" };
    if (c.dpmiKb) env.VGAKIT_DPMI_MEMORY_KB = String(c.dpmiKb);
    if (c.esc) {
        fs.writeFileSync(path.join(dir, "keys.txt"), keyScript(c));
        env.VGAKIT_KEYS = path.join(dir, "keys.txt");
        env.VGAKIT_KEY_LOG = path.join(dir, "keys.log");
    }
    const r = spawnSync(path.resolve(options.kit, c.demo), [], { cwd: dir, env, encoding: "latin1" });
    if (r.error) throw r.error;
    const captured = fs.readdirSync(path.join(dir, "capture")).filter((n) => /^\d{6}\.raw$/.test(n)).sort();
    return {
        frames: captured.map((n) => fs.readFileSync(path.join(dir, "capture", n))),
        output: r.stdout,
        errors: r.stderr,
        exitCode: r.status,
        // Without the log's comment line: KEYS.TXT holds "N xx" lines only.
        keyLog: c.esc ? fs.readFileSync(path.join(dir, "keys.log"), "latin1").replace(/^#.*\n/gm, "") : "",
    };
}

// Moves the byte after the first E0h one retrace later; returns the new log and that retrace.
function withLateKey(keyLog) {
    const lines = keyLog.trim().split("\n");
    const prefix = lines.findIndex((l) => / e0$/.test(l));
    if (prefix < 0 || prefix + 1 >= lines.length) throw new Error("the key log has no E0h prefix to move a byte after");
    const [frame, value] = lines[prefix + 1].split(" ");
    lines[prefix + 1] = `${Number(frame) + 1} ${value}`;
    return { keyLog: lines.join("\n") + "\n", due: Number(frame) };
}

// The first frame that differs (1-based), or 0; and a description of how.
function compareFrames(expected, got) {
    const count = Math.min(expected.length, got.length);
    for (let i = 0; i < count; ++i) {
        if (expected[i].equals(got[i])) continue;
        const differing = [];
        for (let b = 0; b < expected[i].length && differing.length < 4; ++b)
            if (expected[i][b] !== got[i][b])
                differing.push(b < 64000 ? `pixel (${b % 320}, ${Math.floor(b / 320)}) ${expected[i][b]} vs ${got[i][b]}`
                                         : `DAC byte ${b - 64000} ${expected[i][b]} vs ${got[i][b]}`);
        return { first: i + 1, how: `frame ${i + 1} differs: ${differing.join(", ")}` };
    }
    if (expected.length !== got.length)
        return { first: count + 1, how: `${expected.length} frames on the emulated PC, ${got.length} here` };
    return { first: 0, how: "" };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const reportPattern = /^Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n$/;
const faultPattern = /^CPU exception 0Dh \(general protection fault\), error code FFF8h, at [0-9A-F]{4}:([0-9A-F]{8})$/m;
const faultExitCode = 255;
const escape = 256; // the emulators' key code of Escape

// What the emulated PC must have done for the case to be worth comparing with.
function checkEmulated(c, emulated) {
    if (c.error) {
        const m = reportPattern.exec(emulated.output);
        if (!m || Number(m[1]) !== c.error || emulated.exitCode !== c.error)
            return `emulated PC: expected run-time error ${c.error}, got exit ${emulated.exitCode}, output ${JSON.stringify(emulated.output)}`;
    } else if (c.failure) {
        if (emulated.exitCode !== c.failure || !/^\S.*\n$/.test(emulated.errors) || emulated.frames.length)
            return `emulated PC: expected one line on standard error and exit ${c.failure} before any frame, got exit ${emulated.exitCode}, ${JSON.stringify(emulated.errors)}`;
    } else if (emulated.exitCode !== 0 || emulated.frames.length !== c.esc) {
        return `emulated PC: exit ${emulated.exitCode} after ${emulated.frames.length} frames, expected 0 after ${c.esc}`;
    }
    return null;
}

// The DOS run of the case: program, files, command, and what runs before and after it.
function dosRun(options, c, coreName, keyLog) {
    const core = dos.cores[coreName];
    const names = dosNames[c.demo];
    const program = c.fault ? names.fault : c.error || c.failure || c.shipped || c.refused ? names.shipped : names.test;
    const read = (name) => fs.readFileSync(path.join(options.dos, `${name}.COM`));
    const files = [{ path: `${program}.COM`, contents: read(program) }];
    const picture = pictureFor(c, options.sprite);
    if (picture) files.push({ path: "SPRITE.PCX", contents: picture });
    const testBuild = program === names.test;
    if (testBuild && names.protectedMode)
        files.push({ path: "KEYS.TXT", contents: Buffer.from(`${core.keys}\n${keyLog}`, "latin1") });
    else if (testBuild && c.holds)
        files.push({ path: "KEYS.TXT", contents: Buffer.from(keyLog, "latin1") });
    const run = {
        dist: options.emulators, core: coreName, files, readOnlyC: c.picture === "read-only",
        memsize: c.memsize, noXms: c.noXms, before: [], after: [], fetch: [],
        command: testBuild && !names.protectedMode ? `${program} ${core.keys}` : program,
    };
    if (c.host === "resident") {
        files.push({ path: `${residentHost}.COM`, contents: read(residentHost) });
        run.before.push(residentHost);
        run.after.push(residentHost);
    }
    if (c.fault || c.failure || c.host === "resident") {
        files.push({ path: `${screenProbe}.COM`, contents: read(screenProbe) });
        run.after.push(screenProbe);
        run.fetch.push("SCREEN.TXT");
    }
    if (c.shipped)
        run.whileRunning = async (ci) => {
            await sleep(1000);
            ci.sendKeyEvent(escape, true);
            await sleep(300);
            ci.sendKeyEvent(escape, false);
        };
    return run;
}

// The screen's rows as SCREEN.COM wrote them, its first line the video mode.
function screenOf(got) {
    const text = got.fetched["SCREEN.TXT"];
    return text ? text.toString("latin1").replace(/\r\n/g, "\n") : "";
}

// The address deliberate_fault has in the fault build's map.
function faultAddress(options, names) {
    const map = fs.readFileSync(path.join(options.dos, `${names.fault}.map`), "latin1");
    const m = /^\s+0x([0-9a-f]+)\s+deliberate_fault$/m.exec(map);
    if (!m) throw new Error(`no deliberate_fault in ${names.fault}.map`);
    return Number.parseInt(m[1], 16);
}

// Each kind of case's checks of one core's run; a list of what failed.
function checkDos(options, c, coreName, emulated, got, due) {
    const failures = [];
    const fail = (what) => failures.push(`${coreName}: ${what}`);
    const screen = screenOf(got);
    if (c.error) {
        const m = reportPattern.exec(got.output);
        if (!(m && Number(m[1]) === c.error && got.exitCode === c.error))
            fail(`expected run-time error ${c.error}'s report and exit code`);
    } else if (c.fault) {
        const m = faultPattern.exec(screen);
        const address = faultAddress(options, dosNames[c.demo]);
        if (!m) fail(`no exception line on the screen: ${JSON.stringify(screen)}`);
        else if (Number.parseInt(m[1], 16) !== address)
            fail(`the exception's address ${m[1]} is not deliberate_fault's, ${address.toString(16)}`);
        if (!screen.startsWith("video mode 03\n")) fail(`not in text mode afterwards: ${JSON.stringify(screen)}`);
        if (got.exitCode !== faultExitCode) fail(`exit ${got.exitCode}, expected ${faultExitCode}`);
    } else if (c.refused) {
        if (got.output !== "This program needs an XMS driver (HIMEM.SYS).\r\n" || got.exitCode !== c.refused)
            fail(`expected the extender's refusal and exit ${c.refused}`);
    } else if (c.failure) {
        const line = emulated.errors.trimEnd();
        if (!screen.startsWith("video mode 03\n") || !screen.split("\n").includes(line))
            fail(`the screen does not show ${JSON.stringify(line)} in text mode: ${JSON.stringify(screen)}`);
        if (got.exitCode !== emulated.exitCode || got.frames.length)
            fail(`exit ${got.exitCode} after ${got.frames.length} frames, emulated PC ${emulated.exitCode} before any`);
    } else if (c.shipped) {
        if (got.output !== emulated.output || got.exitCode !== 0)
            fail(`expected the banner ${JSON.stringify(emulated.output)} and exit 0`);
    } else {
        const diff = compareFrames(emulated.frames, got.frames);
        if (options.lateKey) {
            const shows = due + (dosNames[c.demo].keyShowsAfter || 1);
            if (diff.first !== shows)
                fail(`the late key byte should first show at frame ${shows}, found ${diff.first || "none"}`);
            return { failures, summary: `key byte due at ${due} moved to ${due + 1}: ${diff.how || "no difference"}` };
        }
        if (diff.first) fail(`${diff.how} (${diff.first - 1} before it identical)`);
        if (got.output !== emulated.output)
            fail(`output ${JSON.stringify(got.output)}, emulated PC ${JSON.stringify(emulated.output)}`);
        if (got.exitCode !== emulated.exitCode) fail(`exit ${got.exitCode}, emulated PC ${emulated.exitCode}`);
        if (c.host === "resident" && !/^vgakit DPMI host resident; programs served: 1$/m.test(screen))
            fail(`the resident host did not serve the program: ${JSON.stringify(screen)}`);
        return { failures, summary: `${diff.first ? diff.how : `${got.frames.length} of ${emulated.frames.length} frames identical`}; ` +
                                    `output ${got.output === emulated.output ? "identical" : "differs"}` };
    }
    return { failures, summary: `${JSON.stringify(got.output || screen)}` };
}

async function main() {
    const options = parseArguments(process.argv.slice(2));
    const c = cases[options.name];
    const work = fs.mkdtempSync(path.join(os.tmpdir(), "vgakit-dos-"));
    const failures = [];
    try {
        const emulated = c.fault || c.refused ? null : runEmulated(options, c, work);
        const wrong = emulated && checkEmulated(c, emulated);
        if (wrong) failures.push(wrong);

        let keyLog = emulated ? emulated.keyLog : "";
        let due = 0;
        if (options.lateKey) ({ keyLog, due } = withLateKey(keyLog));
        for (const [coreName, core] of Object.entries(dos.cores)) {
            if (options.core && options.core !== coreName) continue;
            if (c.picture === "read-only" && !core.refusesReadOnly) {
                if (options.core) failures.push(`${coreName}: its DOS opens a read-only file for writing, so it cannot run this case`);
                else console.log(`${coreName}: not run: its DOS opens a read-only file for writing`);
                continue;
            }
            const started = Date.now();
            const got = await dos.run(dosRun(options, c, coreName, keyLog));
            const seconds = ((Date.now() - started) / 1000).toFixed(1);
            const result = checkDos(options, c, coreName, emulated, got, due);
            console.log(`${coreName}: ${result.summary}; exit ${got.exitCode} (${seconds} s)`);
            failures.push(...result.failures);
        }
    } finally {
        fs.rmSync(work, { recursive: true, force: true });
    }
    for (const f of failures) console.log(`FAIL: ${f}`);
    return failures.length ? 1 : 0;
}

main().then((status) => process.exit(status), (e) => { console.log(`FAIL: ${e.message}`); process.exit(1); });
