// DPMIPROB.COM (dpmi_probe.cpp) in an emulator, on the program's built-in DPMI host or on the
// kit's host loaded resident first: every check in its PROBE.TXT must say ok and it must exit
// with 0; on the resident host, the host must report afterwards that it served the program.
//
// Usage: node dpmi_probe.js --dos DIR --emulators DIR --core dosbox|dosbox-x --host built-in|resident
"use strict";
const fs = require("fs");
const path = require("path");
const dos = require("./dos_emulators");

function parseArguments(argv) {
    const options = dos.parseOptions(argv, ["--dos", "--emulators", "--core", "--host"], ["dos", "emulators", "core", "host"]);
    if (!["built-in", "resident"].includes(options.host)) throw new Error(`no host named ${options.host}`);
    return options;
}

async function main() {
    const options = parseArguments(process.argv.slice(2));
    const resident = options.host === "resident";
    const files = ["DPMIPROB", "VGADPMI", "SCREEN"].map((name) => ({
        path: `${name}.COM`, contents: fs.readFileSync(path.join(options.dos, `${name}.COM`)) }));
    const got = await dos.run({
        dist: options.emulators, core: options.core, files, command: "DPMIPROB",
        before: resident ? ["VGADPMI"] : [], after: resident ? ["VGADPMI", "SCREEN"] : [],
        fetch: ["PROBE.TXT", "SCREEN.TXT"],
    });
    const failures = [];
    const report = got.fetched["PROBE.TXT"];
    const lines = report ? report.toString("latin1").split("\r\n").filter((l) => l) : [];
    for (const line of lines) console.log(line);
    if (!lines.length) failures.push("no PROBE.TXT");
    failures.push(...lines.filter((l) => !l.startsWith("ok ")));
    if (got.exitCode !== 0) failures.push(`exit ${got.exitCode}`);
    const screen = got.fetched["SCREEN.TXT"] ? got.fetched["SCREEN.TXT"].toString("latin1") : "";
    if (resident && !/^vgakit DPMI host resident; programs served: 1\r$/m.test(screen))
        failures.push(`the resident host did not serve the probe: ${JSON.stringify(screen)}`);
    for (const f of failures) console.log(`FAIL: ${f}`);
    return failures.length ? 1 : 0;
}

main().then((status) => process.exit(status), (e) => { console.log(`FAIL: ${e.message}`); process.exit(1); });
