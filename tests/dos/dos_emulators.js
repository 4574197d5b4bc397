// Runs a DOS program in the two cores of the npm package `emulators` under node, with no window:
// files are handed in as {path, contents} next to the configuration, the autoexec runs the
// command and shows its exit code on the console, and the frame files the run wrote are read
// back afterwards.
"use strict";
const path = require("path");

const cores = {
    // The DOSBox core's keyboard controller has no command D2h: the test build delivers the key
    // bytes as INT 9. The DOSBox-X core's has it: the bytes go through the controller and IRQ 1.
    //
    // A read-only file: neither core's DOS refuses a file with the read-only attribute opened
    // for writing, as DOS does with error 5. The DOSBox-X core's refuses a write access to a
    // drive mounted -ro with 5; the DOSBox core's opens the file there too.
    dosbox: { start: "dosboxNode", keys: "INT", refusesReadOnly: false },
    "dosbox-x": { start: "dosboxXNode", keys: "KBC", refusesReadOnly: true },
};

let loaded = null;
function emulatorsFrom(dist) {
    if (!loaded) {
        dist = path.resolve(dist);
        require(path.join(dist, "emulators.js"));
        loaded = globalThis.emulators;
        // The package hands screenshots over as the browser's ImageData, which node has not.
        if (typeof globalThis.ImageData === "undefined")
            globalThis.ImageData = class {
                constructor(data, width, height) {
                    Object.assign(this, { data, width, height });
                }
            };
        loaded.pathPrefix = dist.endsWith("/") ? dist : dist + "/";
    }
    return loaded;
}

// DOS has no variable with the exit code: IF ERRORLEVEL N holds for codes of N and more, so the
// last of the ascending lines leaves the code in CODE. A batch file of its own, as the lines are
// too many for the configuration.
const beginMark = "VGAKIT-DOS-RUN-BEGINS";
const endMark = "VGAKIT-DOS-RUN-OVER";
const doneMark = "VGAKIT-DOS-RUN-DONE";
function exitCodeBatch() {
    const lines = ["@ECHO OFF", "SET CODE=0"];
    for (let n = 1; n <= 255; ++n) lines.push(`IF ERRORLEVEL ${n} SET CODE=${n}`);
    lines.push(`ECHO ${endMark} %CODE%`, "");
    return Buffer.from(lines.join("\r\n"), "latin1");
}

// The program's output is what the console shows between the two marks. It is not redirected
// to a file: the DOSBox-X core has been seen to crash now and then when a program writes to a
// redirected standard output.
// Commands `before` run ahead of the marks (a resident program loaded first), `after` behind
// the exit code (a probe of what the program left).
function configuration(options) {
    return [
        "[dosbox]", "machine=svga_s3", `memsize=${options.memsize || 16}`,
        "[dos]", `xms=${options.noXms ? "false" : "true"}`,
        "[cpu]", "core=normal", `cycles=${options.cycles || "max"}`,
        "[mixer]", "nosound=true",
        "[speaker]", "pcspeaker=false",
        "[sblaster]", "sbtype=none",
        "[autoexec]",
        "@ECHO OFF",
        `MOUNT C . ${options.readOnlyC ? "-ro" : ""}`.trim(),
        "C:",
        ...(options.before || []),
        `ECHO ${beginMark}`,
        options.command,
        "CALL EXITCODE.BAT",
        ...(options.after || []),
        `ECHO ${doneMark}`,
        "",
    ].join("\n");
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const consoleLimit = 1 << 20;

// run({dist, core, files: [{path, contents}], command, readOnlyC, memsize, noXms, before, after,
//      fetch, timeoutMs, whileRunning, session, cycles})
// whileRunning(ci), if given, is called once the command has started, and again every 2 s until
// the run has ended. session(ci), if given, is called once the command has started, and the run
// is waited for after it has returned. fetch names files to read back after the run (null where
// missing). cycles is the emulated processor's speed (DOSBox's setting; default max).
// -> {frames: [Buffer], output: string, exitCode: number, fetched: {name: Buffer|null}}
//
// The end of the run is seen on the console, not by asking for the emulator's files meanwhile;
// only then are the frame files read.
async function run(options) {
    const emulators = emulatorsFrom(options.dist);
    const core = cores[options.core];
    const init = [{ dosboxConf: configuration(options),
                    jsdosConf: { version: "8" } }];
    for (const f of [...options.files, { path: "EXITCODE.BAT", contents: exitCodeBatch() }])
        init.push({ path: f.path, contents: new Uint8Array(f.contents) });
    const ci = await emulators[core.start](init);
    try {
        let shown = "";
        // A program that goes wrong may fill the console without end: past a limit, the run fails.
        ci.events().onStdout((text) => { if (shown.length < consoleLimit) shown += text; });
        const ending = new RegExp(`${beginMark}\r\n([^]*)${endMark} (\\d+)\r\n`);
        const deadline = Date.now() + (options.timeoutMs || 120000);
        let m;
        // A loaded machine may start the program long after its command line shows, and a key
        // pressed before the program listens is lost: whileRunning comes again every 2 s.
        let lastCall = 0;
        let sessionDone = !options.session;
        while (!(m = ending.exec(shown)) || !shown.includes(doneMark)) {
            if (!sessionDone && shown.includes(beginMark)) {
                await options.session(ci);
                sessionDone = true;
                continue;
            }
            if (options.whileRunning && !m && shown.includes(beginMark) && Date.now() - lastCall > 2000) {
                await options.whileRunning(ci);
                lastCall = Date.now();
            }
            if (shown.length >= consoleLimit) throw new Error(`${options.core}: ${options.command} filled the console`);
            if (Date.now() > deadline) {
                const late = new Error(`${options.core}: ${options.command} did not finish in time`);
                late.shown = shown; // what the console showed until then
                throw late;
            }
            await sleep(50);
        }
        const names = (await ci.fsTree()).nodes.map((n) => n.name);
        const frames = [];
        for (const name of names.filter((n) => /^\d{6}\.RAW$/.test(n)).sort())
            frames.push(Buffer.from(await ci.fsReadFile(name)));
        const fetched = {};
        for (const name of options.fetch || [])
            fetched[name] = names.includes(name) ? Buffer.from(await ci.fsReadFile(name)) : null;
        return { frames, output: m[1], exitCode: Number(m[2]), fetched };
    } finally {
        await ci.exit();
    }
}

// The runners' command lines: "--NAME VALUE" pairs, each of `flags`, each of `needed` given, and
// --core naming a core. -> {NAME: VALUE}
function parseOptions(argv, flags, needed) {
    const options = {};
    for (let i = 0; i < argv.length; i += 2) {
        if (!flags.includes(argv[i]) || i + 1 >= argv.length) throw new Error(`unknown argument ${argv[i]}`);
        options[argv[i].slice(2)] = argv[i + 1];
    }
    for (const name of needed) if (!options[name]) throw new Error(`--${name} is missing`);
    if (options.core && !cores[options.core]) throw new Error(`no core named ${options.core}`);
    return options;
}

module.exports = { cores, run, parseOptions };
