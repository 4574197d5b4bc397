// web_cpu.js site=DIR [seconds=10] [demo=NAME]
//
// The CPU share of the page in headless Chromium (--disable-gpu, as the browser tests run it):
// each demo for SECONDS idle (no keys) and with its sprite moving all the time (a key script
// that moves it right and left by turns, so that every frame changes and is drawn), summed over
// every process of the browser, as a share of one core; and the frames the page showed in that
// time, to show the pacing held (70.086 a second). Beside them, measured the same way in the
// same run, a bare page that only wakes 70.086 times a second as the page does (a timer to each
// frame's due time) and does nothing else: what any page paced like this costs the browser.
// Run by `./vgakit web cpu`.
'use strict';
const fs = require('fs');
const path = require('path');
const lib = require('../tests/web/web_lib.js');

const options = Object.fromEntries(process.argv.slice(2).map(a => a.split(/=(.*)/s).slice(0, 2)));
const seconds = Number(options.seconds || 10);
const demos = options.demo ? [options.demo] : ['clipdemo32', 'clipdemo16', 'traildemo16'];
const ticksPerSecond = 100; // USER_HZ: the unit of /proc/PID/stat's times on Linux

// utime + stime, in ticks, and the kind of `root` and each of its descendants, by process id.
function treeTicks(root) {
    const children = new Map();
    const ticks = new Map();
    for (const entry of fs.readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        let stat;
        try {
            stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
        } catch {
            continue; // ended meanwhile
        }
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const ppid = Number(fields[1]);
        ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
        if (!children.has(ppid)) children.set(ppid, []);
        children.get(ppid).push(Number(entry));
    }
    const tree = new Map();
    const stack = [root];
    while (stack.length) {
        const pid = stack.pop();
        if (ticks.has(pid)) tree.set(pid, { ticks: ticks.get(pid), kind: kind(pid) });
        stack.push(...(children.get(pid) || []));
    }
    return tree;
}

// Chromium's kind of process: browser, renderer, gpu-process, utility...
function kind(pid) {
    try {
        const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/);
        const type = args.find(a => a.startsWith('--type='));
        return type ? type.slice(7) : 'browser';
    } catch {
        return 'ended';
    }
}

// The ticks the tree spent between two samples, in all and by kind of process: a process that
// started meanwhile counts whole, one that ended meanwhile (none should) is lost.
function ticksBetween(before, after) {
    let sum = 0;
    const byKind = {};
    for (const [pid, { ticks, kind }] of after) {
        const d = ticks - (before.has(pid) ? before.get(pid).ticks : 0);
        sum += d;
        if (d) byKind[kind] = (byKind[kind] || 0) + d;
    }
    return { sum, byKind };
}

// Right for 100 frames, then left for 100, over and over.
function movingScript(frames) {
    const lines = [];
    for (let f = 2; f < frames; f += 200) {
        lines.push(`${f} +right`, `${f + 100} -right`, `${f + 100} +left`, `${f + 200} -left`);
    }
    return lines.join('\n');
}

const barePage = `<!doctype html><title>70 Hz</title><body><script>
window.vgakit = { frame: 0 };
const start = performance.now();
(function wake() {
    const due = start + ++window.vgakit.frame * 14.268185;
    setTimeout(wake, Math.max(0, Math.ceil(due - performance.now())));
})();
</script>`;

async function measure(browser, base, demo, keys) {
    const params = { demo };
    if (keys) params.keys = movingScript(Math.ceil((seconds + 3) * 70.086));
    const page = await lib.open(browser, demo ? lib.pageUrl(base, params) : base + 'bare.html');
    await page.waitForFunction(() => window.vgakit.frame >= 70, { polling: 100 });
    const pid = browser.process().pid;
    const frame0 = await page.evaluate(() => window.vgakit.frame);
    const t0 = process.hrtime.bigint();
    const ticks0 = treeTicks(pid);
    await new Promise(r => setTimeout(r, seconds * 1000));
    const ticks1 = treeTicks(pid);
    const elapsed = Number(process.hrtime.bigint() - t0) / 1e9;
    const frame1 = await page.evaluate(() => window.vgakit.frame);
    await page.close();
    const spent = ticksBetween(ticks0, ticks1);
    const percent = ticks => (100 * ticks / ticksPerSecond / elapsed).toFixed(1) + '%';
    return { share: percent(spent.sum), fps: ((frame1 - frame0) / elapsed).toFixed(2),
             parts: Object.entries(spent.byKind).map(([k, t]) => `${k} ${percent(t)}`).join(', ') };
}

(async () => {
    const server = await lib.serve(path.resolve(options.site), { '/bare.html': barePage });
    const browser = await lib.launch();
    try {
        console.log(`CPU share of the page in headless Chromium over ${seconds} s, all its processes, of one core`);
        const bare = await measure(browser, server.url, null, false);
        console.log(`a bare page waking at each frame's due time: ${bare.share} (${bare.parts}), ${bare.fps} wake-ups/s`);
        for (const demo of demos) {
            const idle = await measure(browser, server.url, demo, false);
            const moving = await measure(browser, server.url, demo, true);
            for (const [label, m] of [['idle', idle], ['moving sprite', moving]]) {
                console.log(`${demo} ${label}: ${m.share} (${m.parts}), ${m.fps} frames/s`);
            }
        }
    } finally {
        await lib.close(browser);
        await server.close();
    }
})().catch(e => {
    console.error(`web_cpu.js: ${e && e.stack ? e.stack : e}`);
    process.exit(1);
});
