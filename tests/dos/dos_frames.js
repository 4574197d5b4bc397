// The frame-for-frame check of one case: the demo on the emulated PC, headless with a key
// script and frame capture, against its DOS test build (CLIPTEST.COM / TRAILTST.COM) in the
// DOSBox and the DOSBox-X cores of `emulators`, fed the same key bytes at the same retraces
// (the emulated PC's key log is the DOS build's KEYS.TXT). Every frame (64000 pixels and 768
// DAC bytes), the standard output and the exit code must be the same on all three.
//
// A run-time error case runs the shipped programs (CLIPDEMO.COM / TRAILDEM.COM) instead; the
// report's address is the program's own on each machine and is not compared. So does a
// "shipped" case, which presses Escape on the emulator's own keyboard and compares the output
// and exit code only.
//
// With --late-key the check must fail: on the DOS side only, the byte after the first E0h prefix
// of the script comes one retrace late, and the first frame found different must be the one
// after the retrace it was due at.
//
// --kit is the folder holding the emulated programs clipdemo16 and traildemo16.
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

const dosNames = {
    clipdemo16: { test: "CLIPTEST", shipped: "CLIPDEMO" },
    traildemo16: { test: "TRAILTST", shipped: "TRAILDEM" },
};

// A picture too large for the heap on either machine: over 700 KB, more than conventional
// memory holds after DOS and the program.
function pictureFor(c, sprite) {
    if (c.picture === "none") return null;
    if (c.picture === "large") return Buffer.alloc(720000, 0x11);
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

async function main() {
    const options = parseArguments(process.argv.slice(2));
    const c = cases[options.name];
    const work = fs.mkdtempSync(path.join(os.tmpdir(), "vgakit-dos-"));
    const failures = [];
    try {
        const emulated = runEmulated(options, c, work);
        if (c.error) {
            const m = reportPattern.exec(emulated.output);
            if (!m || Number(m[1]) !== c.error || emulated.exitCode !== c.error)
                failures.push(`emulated PC: expected run-time error ${c.error}, got exit ${emulated.exitCode}, output ${JSON.stringify(emulated.output)}`);
        } else if (emulated.exitCode !== 0 || emulated.frames.length !== c.esc) {
            failures.push(`emulated PC: exit ${emulated.exitCode} after ${emulated.frames.length} frames, expected 0 after ${c.esc}`);
        }

        let keyLog = emulated.keyLog;
        let due = 0;
        if (options.lateKey) ({ keyLog, due } = withLateKey(keyLog));
        const names = dosNames[c.demo];
        const program = c.error || c.shipped ? names.shipped : names.test;
        for (const [coreName, core] of Object.entries(dos.cores)) {
            if (options.core && options.core !== coreName) continue;
            if (c.picture === "read-only" && !core.refusesReadOnly) {
                if (options.core) failures.push(`${coreName}: its DOS opens a read-only file for writing, so it cannot run this case`);
                else console.log(`${coreName}: not run: its DOS opens a read-only file for writing`);
                continue;
            }
            const files = [{ path: `${program}.COM`, contents: fs.readFileSync(path.join(options.dos, `${program}.COM`)) }];
            const picture = pictureFor(c, options.sprite);
            if (picture) files.push({ path: "SPRITE.PCX", contents: picture });
            if (c.holds) files.push({ path: "KEYS.TXT", contents: Buffer.from(keyLog, "latin1") });
            const escape = 256; // the emulators' key code of Escape
            const started = Date.now();
            const got = await dos.run({
                dist: options.emulators, core: coreName, files, readOnlyC: c.picture === "read-only",
                command: c.error || c.shipped ? program : `${program} ${core.keys}`,
                whileRunning: c.shipped ? async (ci) => {
                    await sleep(1000);
                    ci.sendKeyEvent(escape, true);
                    await sleep(300);
                    ci.sendKeyEvent(escape, false);
                } : undefined,
            });
            const seconds = ((Date.now() - started) / 1000).toFixed(1);
            if (c.error) {
                const m = reportPattern.exec(got.output);
                const ok = m && Number(m[1]) === c.error && got.exitCode === c.error;
                console.log(`${coreName}: ${JSON.stringify(got.output)}, exit ${got.exitCode} (${seconds} s)`);
                if (!ok) failures.push(`${coreName}: expected run-time error ${c.error}'s report and exit code`);
                continue;
            }
            if (c.shipped) {
                console.log(`${coreName}: ${JSON.stringify(got.output)}, exit ${got.exitCode} (${seconds} s)`);
                if (got.output !== emulated.output || got.exitCode !== 0)
                    failures.push(`${coreName}: expected the banner ${JSON.stringify(emulated.output)} and exit 0`);
                continue;
            }
            const diff = compareFrames(emulated.frames, got.frames);
            if (options.lateKey) {
                console.log(`${coreName}: key byte due at ${due} moved to ${due + 1}: ${diff.how || "no difference"} (${seconds} s)`);
                if (diff.first !== due + 1)
                    failures.push(`${coreName}: the late key byte should first show at frame ${due + 1}, found ${diff.first || "none"}`);
                continue;
            }
            const same = got.frames.length - (diff.first ? 1 : 0);
            console.log(`${coreName}: ${diff.first ? diff.how : `${got.frames.length} of ${emulated.frames.length} frames identical`}; ` +
                        `output ${got.output === emulated.output ? "identical" : "differs"}; exit ${got.exitCode} (${seconds} s)`);
            if (diff.first) failures.push(`${coreName}: ${diff.how} (${same} before it identical)`);
            if (got.output !== emulated.output)
                failures.push(`${coreName}: output ${JSON.stringify(got.output)}, emulated PC ${JSON.stringify(emulated.output)}`);
            if (got.exitCode !== emulated.exitCode) failures.push(`${coreName}: exit ${got.exitCode}, emulated PC ${emulated.exitCode}`);
        }
    } finally {
        fs.rmSync(work, { recursive: true, force: true });
    }
    for (const f of failures) console.log(`FAIL: ${f}`);
    return failures.length ? 1 : 0;
}

main().then((status) => process.exit(status), (e) => { console.log(`FAIL: ${e.message}`); process.exit(1); });
