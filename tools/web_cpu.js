// web_cpu.js site=DIR [dos=DIR] [beside=DIR] [seconds=10] [demo=NAME]
//
// The CPU share of the page in headless Chromium (--disable-gpu, as the browser tests run it):
// each demo for SECONDS idle (no keys) and with its sprite moving all the time (a key script
// that moves it right and left by turns, so that every frame changes and is drawn), summed over
// every process of the browser, as a share of one core; and the frames the page showed in that
// time, to show the pacing held (70.086 a second). Beside them, measured the same way in the
// same run, a bare page that only wakes 70.086 times a second as the page does (a timer to each
// frame's due time) and does nothing else: what any page paced like this costs the browser; and
// the same bare page drawing at each wake-up a 32x31 rectangle (a sprite's) of a 320x200
// OffscreenCanvas shown at 960x720 as the page's is: what any page that changes a few pixels of
// such a canvas at every frame costs.
//
// With dos=DIR (the kit's DOS build: CLIPDEMO.COM, TRAILDEM.COM, CLIP32.COM), beside each demo
// the same program's DOS build in a js-dos page: the DOS player of the npm package js-dos
// (pinned in package-lock.json), its engine served from the package, set up as a page of one's
// own would set it up (its 2D canvas renderer, a 960x720 player, kiosk mode: no side bar), the
// program and sprite.pcx handed in as files, DOSBox's CPU fixed at the cycles of
// tools/dos_cycles.txt. Idle, then with Right and Left (the keypad's) held in turns of 100
// frames' time; the
// frames it shows are the frames its engine hands the page (none for an unchanged screen). Then,
// in a page of its own, the sprite's speed in frame pixels a second (one a frame: 70.1 when the
// program holds 70.086 frames a second): the slope of the sprite's left edge over the frames of
// two seconds with Left held, fitted by least squares.
// With beside=DIR (another build's site, say of an earlier commit), its page too, case by case
// beside this one's.
//
// Each page runs for three seconds once it is ready before its figures are taken: the browser's
// work in a page's first seconds (over a point and a half of the first case measured otherwise,
// whichever it is) belongs to none of its frames.
// Run by `./vgakit web cpu`.
'use strict';
const fs = require('fs');
const path = require('path');
const lib = require('../tests/web/web_lib.js');

const options = Object.fromEntries(process.argv.slice(2).map(a => a.split(/=(.*)/s).slice(0, 2)));
const seconds = Number(options.seconds || 10);
const demos = options.demo ? [options.demo] : ['clipdemo32', 'clipdemo16', 'traildemo16'];
const ticksPerSecond = 100; // USER_HZ: the unit of /proc/PID/stat's times on Linux
const retrace = 1000 / 70.086; // ms

// The DOS build of each demo.
const dosNames = {
    clipdemo32: 'CLIP32.COM', clipdemo16: 'CLIPDEMO.COM', traildemo16: 'TRAILDEM.COM',
};
const jsdos = path.join(__dirname, '..', 'node_modules', 'js-dos', 'dist');

// The cycles a DOS program runs at (tools/dos_cycles.txt; 30000 for one not listed).
function dosCycles(name) {
    const table = fs.readFileSync(path.join(__dirname, 'dos_cycles.txt'), 'utf8');
    for (const line of table.split('\n')) {
        const [file, cycles] = line.trim().split(/\s+/);
        if (file === name) return Number(cycles);
    }
    return 30000;
}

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

// The bare page; with ?draw=1 it changes a pixel of a 32x31 rectangle at each wake-up, moving
// the rectangle one pixel along, and puts that rectangle on the canvas.
const barePage = `<!doctype html><title>70 Hz</title><link rel="icon" href="data:,">
<style>body { margin: 0; background: #000 }
canvas { display: block; width: 960px; height: 720px; image-rendering: pixelated }</style>
<body><canvas id="screen" width="320" height="200"></canvas><script>
window.vgakit = { frame: 0 };
const draw = new URLSearchParams(location.search).get('draw') === '1';
const canvas = document.getElementById('screen');
const context = draw && canvas.transferControlToOffscreen().getContext('2d', { alpha: false });
const image = new ImageData(320, 200);
const start = performance.now();
(function wake() {
    const f = ++window.vgakit.frame;
    if (draw) {
        const x = f % 280;
        image.data[4 * (115 * 320 + x)] ^= 255;
        context.putImageData(image, 0, 0, x, 100, 32, 31);
    }
    const due = start + f * ${retrace};
    setTimeout(wake, Math.max(0, Math.ceil(due - performance.now())));
})();
</script>`;

// The js-dos page: ?com=NAME.COM&cycles=N&keys=none|moving|speed. window.vgakit.frame counts the
// frames the engine hands the page; ready is set once the program runs (the screen in mode 13h);
// speed, with keys=speed, is the sprite's speed in frame pixels a second.
const jsdosPage = `<!doctype html><html><head><meta charset="utf-8"><title>js-dos</title>
<link rel="icon" href="data:,"><link rel="stylesheet" href="/js-dos/js-dos.css">
<script src="/js-dos/js-dos.js"></script>
<style>html, body { margin: 0; background: #000 } #dos { width: 960px; height: 720px }</style>
</head><body><div id="dos"></div><script>
{
const state = window.vgakit = { frame: 0, ready: false, speed: null };
const ask = new URLSearchParams(location.search);
const name = ask.get('com');
const conf = ['[dosbox]', 'machine=svga_s3', 'memsize=16', '[render]', 'frameskip=0', '[cpu]',
              'core=normal', 'cycles=fixed ' + ask.get('cycles'), '[mixer]', 'nosound=true',
              '[speaker]', 'pcspeaker=false', '[sblaster]', 'sbtype=none', '[autoexec]',
              '@ECHO OFF', 'MOUNT C .', 'C:', name, ''].join('\\n');
// The engine's codes of the keypad's 4 and 6 (Left and Right with NumLock off: scan codes 4Bh
// and 4Dh, one byte each where the grey arrows' are two: a DOS build from before CLIP32.COM's
// keyboard driver kept every byte of an extended key lost their releases, and measured beside
// such a build with them the sprite would stop at the first change of key).
const keyLeft = 324, keyRight = 326;
let latest = null; // the last frame handed over, RGB or RGBA
let onSpeedFrame = null;

// The first column where two frames differ, or 320 where they do not.
function leftEdge(a, b) {
    const step = a.length / 64000;
    let left = 320;
    for (let p = 0; p < 64000; ++p) {
        if (p % 320 >= left) continue;
        for (let c = 0; c < 3; ++c) if (a[p * step + c] !== b[p * step + c]) left = p % 320;
    }
    return left;
}

// Left held for two seconds: the least-squares slope of the sprite's left edge over time.
function measureSpeed(ci) {
    const still = latest.slice();
    const points = [];
    onSpeedFrame = frame => points.push([performance.now() / 1000, leftEdge(still, frame)]);
    ci.sendKeyEvent(keyLeft, true);
    setTimeout(() => {
        onSpeedFrame = null;
        ci.sendKeyEvent(keyLeft, false);
        const moved = points.filter(([, x]) => x < 320);
        const n = moved.length;
        let st = 0, sx = 0, stt = 0, stx = 0;
        for (const [t, x] of moved) { st += t; sx += x; stt += t * t; stx += t * x; }
        state.speed = n > 2 ? -(n * stx - st * sx) / (n * stt - st * st) : 0;
    }, 2000);
}

(async () => {
    const bytes = async file => new Uint8Array(await (await fetch(file)).arrayBuffer());
    const [program, picture] = await Promise.all([bytes('/dos/' + name), bytes('/sprite.pcx')]);
    Dos(document.getElementById('dos'), {
        pathPrefix: location.origin + '/js-dos/emulators/', dosboxConf: conf,
        initFs: [{ path: name, contents: program }, { path: 'SPRITE.PCX', contents: picture }],
        backend: 'dosbox', autoStart: true, kiosk: true, renderBackend: 'canvas',
        imageRendering: 'pixelated', renderAspect: '4/3', volume: 0, noCursor: true,
        onEvent: (event, ci) => {
            if (event !== 'ci-ready') return;
            ci.events().onFrame((rgb, rgba) => {
                ++state.frame;
                latest = rgb || rgba;
                if (onSpeedFrame) onSpeedFrame(latest);
            });
            // The program runs once the screen is in mode 13h; keys pressed while DOS is still
            // starting can keep it from starting the program at all.
            ci.events().onFrameSize((width, height) => {
                if (state.ready || width !== 320 || height !== 200) return;
                state.ready = true;
                // The next key goes down a frame before the last one comes up, as in the kit's
                // own moving key script: clipdemo32 moves its sprite from the second poll that
                // sees a key down, and not at all while both are down.
                if (ask.get('keys') === 'moving') {
                    let right = false;
                    const turn = () => {
                        const last = right ? keyRight : keyLeft;
                        right = !right;
                        ci.sendKeyEvent(right ? keyRight : keyLeft, true);
                        setTimeout(() => ci.sendKeyEvent(last, false), ${retrace});
                    };
                    setTimeout(() => {
                        turn();
                        setInterval(turn, 100 * ${retrace});
                    }, 500);
                }
                if (ask.get('keys') === 'speed') setTimeout(() => measureSpeed(ci), 1500);
            });
        },
    });
})();
}
</script></body></html>`;

// Closes the page and waits two seconds: the browser's work on a closed page (its renderer's
// end) is no part of the next one's figures.
async function closeAndSettle(page) {
    await page.close();
    await new Promise(r => setTimeout(r, 2000));
}

// The CPU share over `seconds` of the page at `url`, from three seconds after `ready` holds in it.
async function measure(browser, url, ready) {
    const page = await lib.open(browser, url);
    await page.waitForFunction(ready, { polling: 100, timeout: 60000 });
    await new Promise(r => setTimeout(r, 3000));
    const pid = browser.process().pid;
    const frame0 = await page.evaluate(() => window.vgakit.frame);
    const t0 = process.hrtime.bigint();
    const ticks0 = treeTicks(pid);
    await new Promise(r => setTimeout(r, seconds * 1000));
    const ticks1 = treeTicks(pid);
    const elapsed = Number(process.hrtime.bigint() - t0) / 1e9;
    const frame1 = await page.evaluate(() => window.vgakit.frame);
    const errors = page.errors;
    await closeAndSettle(page);
    if (errors.length) throw new Error(`${url}: ${errors.join('; ')}`);
    const spent = ticksBetween(ticks0, ticks1);
    const percent = ticks => (100 * ticks / ticksPerSecond / elapsed).toFixed(1) + '%';
    return { share: percent(spent.sum), fps: ((frame1 - frame0) / elapsed).toFixed(2),
             parts: Object.entries(spent.byKind).map(([k, t]) => `${k} ${percent(t)}`).join(', ') };
}

function measureKit(browser, site, demo, moving) {
    const params = { demo };
    if (moving) params.keys = movingScript(Math.ceil((seconds + 3) * 70.086));
    return measure(browser, lib.pageUrl(site, params), () => window.vgakit.frame >= 70);
}

function jsdosUrl(base, demo, keys) {
    const com = dosNames[demo];
    return lib.pageUrl(base + 'js-dos.html', { com, cycles: dosCycles(com), keys });
}

// Once the program has set mode 13h (three seconds later it is past its start and the keys are
// going).
function measureJsdos(browser, base, demo, moving) {
    const url = jsdosUrl(base, demo, moving ? 'moving' : 'none');
    return measure(browser, url, () => window.vgakit.ready);
}

async function jsdosSpeed(browser, base, demo) {
    const page = await lib.open(browser, jsdosUrl(base, demo, 'speed'));
    await page.waitForFunction(() => window.vgakit.speed !== null,
                               { polling: 100, timeout: 60000 });
    const speed = await page.evaluate(() => window.vgakit.speed);
    await closeAndSettle(page);
    return speed.toFixed(1);
}

(async () => {
    const folders = options.dos ? { '/js-dos/': jsdos, '/dos/': options.dos } : {};
    if (options.beside) folders['/beside/'] = options.beside;
    const server = await lib.serve(path.resolve(options.site),
                                   { '/bare.html': barePage, '/js-dos.html': jsdosPage }, folders);
    const browser = await lib.launch();
    try {
        console.log(`CPU share of the page in headless Chromium over ${seconds} s, ` +
                    'all its processes, of one core');
        const line = (label, m, rate = 'frames/s') =>
            console.log(`${label}: ${m.share} (${m.parts}), ${m.fps} ${rate}`);
        const frameDue = () => window.vgakit.frame >= 70;
        line("a bare page waking at each frame's due time",
             await measure(browser, server.url + 'bare.html', frameDue), 'wake-ups/s');
        line('  the same drawing a 32x31 rectangle each time',
             await measure(browser, server.url + 'bare.html?draw=1', frameDue), 'wake-ups/s');
        for (const demo of demos) {
            const com = dosNames[demo];
            for (const [label, moving] of [['idle', false], ['moving sprite', true]]) {
                line(`${demo} ${label}`, await measureKit(browser, server.url, demo, moving));
                if (options.beside) {
                    line(`  ${demo} ${label} in ${options.beside}`,
                         await measureKit(browser, server.url + 'beside/index.html', demo, moving));
                }
                if (options.dos) {
                    line(`  ${com} in js-dos, ${dosCycles(com)} cycles, ${label}`,
                         await measureJsdos(browser, server.url, demo, moving));
                }
            }
            if (options.dos) {
                const speed = await jsdosSpeed(browser, server.url, demo);
                console.log(`  ${com} in js-dos: the sprite moves ${speed} px/s`);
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
