// The hostile-client suite: HOSTILE.COM (hostile_clients.cpp), one wrong program after another,
// on the DPMI host built into it or on the kit's host loaded resident first, in one emulator
// boot. After each case: the host's line (read off the screen, where standard error goes) and
// the exit code must be the case's, the program's own checks must say ok, DOSCHECK.COM
// (hostile_check.cpp) must find DOS as it was before the first case, a well-behaved program must
// run and be served, and the resident host must have counted every program.
//
// Usage: node hostile.js --dos DIR --emulators DIR --core dosbox|dosbox-x --host built-in|resident
//                        [--only CASE,...]
"use strict";
const fs = require("fs");
const path = require("path");
const dos = require("./dos_emulators");

const exceptionLine = (number, name, error, symbol) => ({
    pattern: new RegExp(`^CPU exception ${number}h \\(${name}\\), error code ${error}h, at ([0-9A-F]{4}):([0-9A-F]{8})$`),
    symbol,
});
const generalProtection = (error, symbol) => exceptionLine("0D", "general protection fault", error, symbol);
const staysResident = { pattern: /^DPMI host: a protected-mode program cannot stay resident$/ };

// Each case: the exit code, the host's line (none if not given; `symbol` names the address the
// line must give, from the program's map), and what the program prints on standard output.
const cases = [
    // Endings other than INT 21h 4Ch in protected mode.
    { name: "int20", exit: 0 },
    { name: "exit00", exit: 0 },
    { name: "keep31", exit: 255, line: staysResident },
    { name: "rm4c", exit: 7 },
    { name: "rm00", exit: 0 },
    { name: "rm20", exit: 0 },
    { name: "rm31", exit: 255, line: staysResident },
    { name: "rm27", exit: 255, line: staysResident },
    { name: "call4c", exit: 8 },
    { name: "cb4c", exit: 9 },
    { name: "cbrm4c", exit: 10 },
    { name: "dos4c", exit: 11 },
    // 0501h sizes.
    { name: "xmssizes", exit: 0, oks: 4 },
    { name: "xms1025", exit: 0, oks: 2 },
    // Real-mode vectors left on a callback or a routine of the program's.
    { name: "cbvec", exit: 0 },
    { name: "cbvecgp", exit: 255, line: generalProtection("FFF8", "deliberate_fault") },
    { name: "dosvec", exit: 0 },
    { name: "exccb", exit: 3, oks: 2 },
    // Endings inside interrupt handlers, handlers without EOI, masked IRQs.
    { name: "irqexit", exit: 4 },
    { name: "irqexitrm", exit: 5 },
    { name: "noeoi", exit: 0, oks: 1 },
    { name: "mask", exit: 0 },
    // Pointers and selectors.
    { name: "pointers", exit: 0, oks: 5 },
    { name: "hostsel", exit: 255, line: generalProtection("0010", "host_selector_load") },
    { name: "selectors", exit: 0, oks: 3 },
    // A handler that overflows the host's interrupt stack.
    { name: "stack13k", exit: 255, line: { pattern: /^DPMI host: a handler overflowed the interrupt stack, at ([0-9A-F]{4}):([0-9A-F]{8})$/, symbol: "pm_irq_deep_stack" } },
    // Software interrupts on the vectors of exceptions, and a fault taken returning to the program.
    { name: "int08", exit: 0 },
    { name: "int0d", exit: 0, oks: 1 },
    { name: "ssro", exit: 255, line: generalProtection("[0-9A-F]{4}", "read_only_stack_resume") },
    // What the host did well before.
    { name: "descs", exit: 0, oks: 1 },
    { name: "callbacks", exit: 0, oks: 1 },
    { name: "timer", exit: 0, oks: 1 },
    { name: "nest", exit: 255, line: { pattern: /^DPMI host: calls into real mode nested too deep$/ } },
];

function parseArguments(argv) {
    const options = dos.parseOptions(argv, ["--dos", "--emulators", "--core", "--host", "--only"],
                                     ["dos", "emulators", "core", "host"]);
    if (!["built-in", "resident"].includes(options.host)) throw new Error(`no host named ${options.host}`);
    options.cases = cases;
    if (options.only) {
        const names = options.only.split(",");
        for (const n of names) if (!cases.some((c) => c.name === n)) throw new Error(`no case named ${n}`);
        options.cases = cases.filter((c) => names.includes(c.name));
    }
    return options;
}

const caseMark = "VGAKIT-CASE";
const nextMark = "VGAKIT-NEXT-PROGRAM";
const exitMark = "VGAKIT-DOS-RUN-OVER"; // what EXITCODE.BAT (dos_emulators.js) prints

// The batch file: DOS's state saved, then each case, its exit code, DOS checked, the
// well-behaved program, and (resident) the host's count.
function batch(selected, resident) {
    const lines = ["@ECHO OFF", "DOSCHECK S"];
    for (const c of selected) {
        lines.push(`ECHO ${caseMark} ${c.name}`, `HOSTILE ${c.name}`, "CALL EXITCODE.BAT", "DOSCHECK C",
                   `ECHO ${nextMark}`, "HOSTILE served");
        if (resident) lines.push("VGADPMI");
    }
    lines.push("");
    return Buffer.from(lines.join("\r\n"), "latin1");
}

function symbolAddress(map, symbol) {
    const m = new RegExp(`^\\s+0x([0-9a-f]+)\\s+${symbol}$`, "m").exec(map);
    if (!m) throw new Error(`no ${symbol} in HOSTILE.map`);
    return Number.parseInt(m[1], 16);
}

const hostLine = /^(DPMI host|CPU exception|The DPMI host)/;

// One case's part of the console: its failures.
function checkCase(c, text, map, served) {
    const failures = [];
    const [ownPart, next = ""] = text.split(`\r\n${nextMark}\r\n`);
    const lines = ownPart.split("\r\n");
    const exitLine = lines.find((l) => l.startsWith(`${exitMark} `));
    const exitCode = exitLine ? Number(exitLine.split(" ")[1]) : NaN;
    if (exitCode !== c.exit) failures.push(`exit ${exitCode}, expected ${c.exit}`);
    const own = lines.filter((l) => /^(ok|FAIL) /.test(l));
    for (const l of own.filter((l) => l.startsWith("FAIL "))) failures.push(`the program: ${l}`);
    const oks = own.filter((l) => l.startsWith("ok ")).length;
    if (oks !== (c.oks || 0)) failures.push(`${oks} of the program's own checks ok, expected ${c.oks || 0}`);
    // The screen's rows from the case's mark on: the host writes its line to standard error.
    const screen = lines.filter((l) => l.startsWith("screen: ")).map((l) => l.slice(8));
    const mark = screen.lastIndexOf(`${caseMark} ${c.name}`);
    if (mark < 0) failures.push("the case's mark is not on the screen");
    const shown = screen.slice(mark + 1).filter((l) => hostLine.test(l));
    if (!c.line && shown.length) failures.push(`the host's line ${JSON.stringify(shown)}, expected none`);
    if (c.line) {
        const m = shown.length === 1 ? c.line.pattern.exec(shown[0]) : null;
        if (!m) failures.push(`the host's line ${JSON.stringify(shown)}, expected ${c.line.pattern}`);
        else if (c.line.symbol) {
            const at = Number.parseInt(m[2], 16);
            if (m[1] === "0008" || at !== symbolAddress(map, c.line.symbol))
                failures.push(`the line names ${m[1]}:${m[2]}, not the program's ${c.line.symbol}`);
        }
    }
    const checks = lines.filter((l) => l.startsWith("check: "));
    if (checks.length !== 1 || checks[0] !== "check: DOS intact")
        failures.push(`DOS afterwards: ${checks.map((l) => l.slice(7)).join("; ") || "not checked"}`);
    if (!next.split("\r\n").includes("served"))
        failures.push(`the next program was not served: ${JSON.stringify(next.replace(/\r\n/g, " | ").slice(0, 300))}`);
    if (served !== null) {
        const m = /^vgakit DPMI host resident; programs served: (\d+)$/m.exec(text);
        if (!m || Number(m[1]) !== served)
            failures.push(`the resident host has served ${m ? m[1] : "?"} programs, expected ${served}`);
    }
    return failures;
}

async function main() {
    const options = parseArguments(process.argv.slice(2));
    const resident = options.host === "resident";
    const read = (name) => fs.readFileSync(path.join(options.dos, name));
    const files = ["HOSTILE.COM", "DOSCHECK.COM", "VGADPMI.COM"].map((name) => ({ path: name, contents: read(name) }));
    files.push({ path: "CASES.BAT", contents: batch(options.cases, resident) });
    const map = read("HOSTILE.map").toString("latin1");
    let output;
    const started = Date.now();
    try {
        const got = await dos.run({
            dist: options.emulators, core: options.core, files, command: "CALL CASES.BAT",
            before: resident ? ["VGADPMI"] : [], timeoutMs: 60000 + 5000 * options.cases.length,
        });
        output = got.output;
    } catch (e) {
        output = e.shown || "";
        console.log(`FAIL: ${e.message}`);
    }
    const seconds = ((Date.now() - started) / 1000).toFixed(1);
    const parts = output.split(new RegExp(`^${caseMark} `, "m")).slice(1);
    let failed = 0;
    options.cases.forEach((c, i) => {
        const part = parts.find((p) => p.startsWith(`${c.name}\r\n`));
        const failures = part === undefined ? ["did not run (the machine stopped before it)"]
                                            : checkCase(c, part, map, resident ? 2 * (i + 1) : null);
        if (failures.length) ++failed;
        console.log(`${failures.length ? "FAIL" : "ok"} ${c.name}${failures.map((f) => `\n    ${f}`).join("")}`);
    });
    console.log(`${options.core}, ${options.host} host: ${options.cases.length - failed} of ${options.cases.length} cases as they should be (${seconds} s)`);
    return failed ? 1 : 0;
}

main().then((status) => process.exit(status), (e) => { console.log(`FAIL: ${e.message}`); process.exit(1); });
