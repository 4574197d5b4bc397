// A probe program on the emulated PC and its DOS build in an emulator: every line of output must
// be the same, except where the emulator is known to answer differently from DOS, listed below
// with what it answers; a listed difference that is gone fails too, so the list stays true.
//   dos_answers.cpp (DOSANSWR.COM): DOS's answers to file questions, the kit's DOS against the
//     emulator's. The kit's answers are DOS's (tests/pc/test_dos.cpp holds them as facts).
//   platform_probe.cpp (PLATPROB.COM): far memory at the segment's edges, the emulated PC's
//     implementation of the platform against the real PC's.
//
// Usage: node dos_probe.js --probe EXECUTABLE --com NAME.COM --dos DIR --emulators DIR
//                          --core dosbox|dosbox-x
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { spawnSync } = require("child_process");
const dos = require("./dos_emulators");

// What DOS answers: an access code of 3 is invalid (0Ch); a position before the start of the
// file is no error and wraps (-1 from the start: FFFF:FFFFh); seek method 3 is an invalid
// function (01h).
const knownDifferences = { "DOSANSWR.COM": {
    dosbox: {
        "open DATA.BIN, access code 3": "CF=1 AX=0005",
        "seek -1 from the start": "CF=0 AX=000A DX=0000",
        "seek with method 3": "CF=1 AX=0005 DX=0000",
    },
    "dosbox-x": {
        "seek -1 from the start": "CF=0 AX=000A DX=0000",
        "seek with method 3": "CF=1 AX=0005 DX=0000",
    },
} };

function answers(text) {
    const result = new Map();
    for (const line of text.split("\r\n").filter((l) => l)) {
        const colon = line.indexOf(": ");
        result.set(line.slice(0, colon), line.slice(colon + 2));
    }
    return result;
}

async function main() {
    const options = {};
    const argv = process.argv.slice(2);
    while (argv.length) {
        const flag = argv.shift();
        if (!["--probe", "--com", "--dos", "--emulators", "--core"].includes(flag) || !argv.length)
            throw new Error(`unknown argument ${flag}`);
        options[flag.slice(2)] = argv.shift();
    }
    if (!dos.cores[options.core]) throw new Error(`no core named ${options.core}`);
    if (!/^[A-Z0-9]{1,8}\.COM$/.test(options.com || "")) throw new Error("--com must name an 8.3 .COM program");

    const work = fs.mkdtempSync(path.join(os.tmpdir(), "vgakit-dos-answers-"));
    let kit;
    try {
        fs.writeFileSync(path.join(work, "DATA.BIN"), "0123456789");
        fs.mkdirSync(path.join(work, "SUBDIR"));
        fs.writeFileSync(path.join(work, "SUBDIR", "INSIDE.TXT"), "x");
        const r = spawnSync(path.resolve(options.probe), [], { cwd: work, env: { ...process.env, VGAKIT_DISPLAY: "headless" }, encoding: "latin1" });
        if (r.error) throw r.error;
        if (r.status !== 0) throw new Error(`the kit's probe ended with ${r.status}: ${r.stderr}`);
        kit = answers(r.stdout);
    } finally {
        fs.rmSync(work, { recursive: true, force: true });
    }

    const got = await dos.run({
        dist: options.emulators, core: options.core, command: options.com.replace(/\.COM$/, ""),
        files: [{ path: options.com, contents: fs.readFileSync(path.join(options.dos, options.com)) },
                { path: "DATA.BIN", contents: Buffer.from("0123456789") },
                { path: "SUBDIR/INSIDE.TXT", contents: Buffer.from("x") }],
    });
    const emulator = answers(got.output);
    const known = (knownDifferences[options.com] || {})[options.core] || {};
    const failures = [];
    if (got.exitCode !== 0) failures.push(`${options.com} ended with ${got.exitCode}`);
    if (kit.size === 0 || emulator.size !== kit.size)
        failures.push(`${kit.size} answers from the kit, ${emulator.size} from ${options.core}`);
    let same = 0;
    for (const [what, answer] of kit) {
        const theirs = emulator.get(what);
        if (theirs === answer && !(what in known)) {
            ++same;
        } else if (what in known && theirs === known[what] && theirs !== answer) {
            console.log(`known: ${what}: ${options.core} ${theirs}, DOS and the kit ${answer}`);
        } else {
            failures.push(`${what}: ${options.core} ${theirs}, the kit ${answer}` +
                          (what in known ? ` (listed as ${known[what]})` : ""));
        }
    }
    console.log(`${options.core}: ${same} of ${kit.size} lines the same as on the emulated PC`);
    for (const f of failures) console.log(`FAIL: ${f}`);
    return failures.length ? 1 : 0;
}

main().then((status) => process.exit(status), (e) => { console.log(`FAIL: ${e.message}`); process.exit(1); });
