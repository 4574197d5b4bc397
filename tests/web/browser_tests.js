// The web build in headless Chromium, against the native headless programs.
//   node browser_tests.js CASE site=DIR clipdemo32=EXE clipdemo16=EXE traildemo16=EXE
//                         programs=DIR [out=DIR]
// CASE: frames, live-keys, escape, bad-picture, bad-setting, host-lines, address, restart,
// programs (see each below); programs=DIR is the native build's programs/ folder, beside its
// programs.txt. Every frame compared is read back from the page's canvas, and where said from a
// screenshot of the page, and compared with the RGB the native host shows for the native capture
// of the same retrace with the same keys.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const lib = require('./web_lib.js');
const { check } = lib;

const demos = ['clipdemo32', 'clipdemo16', 'traildemo16'];
const sleep = ms => new Promise(r => setTimeout(r, ms));

// Keys that move the sprite, pull all four clip edges in and keep the sprite moving to the end,
// so that frame N differs from frame N - 1.
const movingScript = [
    '2 +right', '2 +down', '30 -right', '30 -down',
    '32 +i', '32 +j', '40 -i', '40 -j', '42 +k', '42 +l', '50 -k', '50 -l',
    '52 +left',
].join('\n') + '\n';

// The pixels of the smallest rectangle holding every pixel where two RGB frames differ; 0 where
// they are the same.
function changedArea(a, b) {
    let left = 320, right = -1, top = 200, bottom = -1;
    for (let y = 0; y < 200; ++y) {
        for (let x = 0; x < 320; ++x) {
            const p = 3 * (320 * y + x);
            if (a[p] === b[p] && a[p + 1] === b[p + 1] && a[p + 2] === b[p + 2]) continue;
            left = Math.min(left, x); right = Math.max(right, x);
            top = Math.min(top, y); bottom = Math.max(bottom, y);
        }
    }
    return right < 0 ? 0 : (right - left + 1) * (bottom - top + 1);
}

// Runs `demo` in the page with the URL's settings until it ends; returns the page's state, the
// canvas frame and the frame as the screen shows it.
// `prepare`, if given, runs in the page before its own script.
async function pageRun(ctx, demo, params, prepare) {
    const page = await lib.open(ctx.browser, lib.pageUrl(ctx.base, { demo, ...params }), prepare);
    const state = await lib.waitForEnd(page);
    const rgb = await lib.canvasRgb(page);
    const screen = await lib.screenRgb(page);
    const shown = await page.$eval('#console', e => e.textContent);
    await page.close();
    return { state, rgb, screen, console: shown, errors: page.errors };
}

// The kit's own web server (tools/web_server.py, what `./vgakit web` runs) serving `site`;
// resolves to { url, close }.
function kitServer(site) {
    const script = path.join(__dirname, '..', '..', 'tools', 'web_server.py');
    const server = spawn('python3', [script, site], { stdio: ['ignore', 'pipe', 'ignore'] });
    return new Promise((resolve, reject) => {
        let text = '';
        server.on('error', reject);
        server.on('exit', status => reject(new Error(`web_server.py ended (${status}): ${text}`)));
        server.stdout.on('data', d => {
            text += d;
            const port = /port (\d+)/.exec(text);
            if (!port) return;
            server.removeAllListeners('exit');
            resolve({ url: `http://127.0.0.1:${port[1]}/`,
                      close: () => new Promise(r => { server.on('exit', r); server.kill(); }) });
        });
    });
}

// Escape pressed live on the page: resolves to what the page shows when the program has ended.
async function escapeLive(ctx, demo) {
    const page = await lib.open(ctx.browser, lib.pageUrl(ctx.base, { demo }));
    await page.waitForFunction(() => window.vgakit.frame >= 5, { polling: 20 });
    await page.keyboard.down('Escape');
    await sleep(150);
    await page.keyboard.up('Escape');
    const state = await lib.waitForEnd(page, 10);
    const status = await page.$eval('#status', e => e.textContent);
    const shown = await page.$eval('#console', e => e.textContent);
    await page.close();
    return { state, status, shown };
}

// A program's banner: the last line it prints, its terminal codes taken out.
const bannerOf = stdout => stdout.split('\n').map(l => l.replace(/\r$/, '').replace(/\x1b\[[0-9;]*[A-Za-z]/g, ''))
    .filter(Boolean).pop();

const cases = {
    // Frame N from the canvas is the native capture of frame N: at the start, and after keys
    // have moved the sprite and the clip edges. The moved frame differs from frame N - 1 and
    // from the frame without keys, so equality says something.
    // A browser without OffscreenCanvas has the page draw on the canvas itself: the same frames.
    async frames(ctx) {
        const withoutOffscreen = () => { delete HTMLCanvasElement.prototype.transferControlToOffscreen; };
        const runs = [];
        for (const demo of demos) {
            runs.push([demo, 'start', '', 3], [demo, 'after keys', movingScript, 60]);
        }
        runs.push(['clipdemo16', 'after keys, without OffscreenCanvas', movingScript, 60, withoutOffscreen]);
        for (const [demo, label, keys, n, prepare] of runs) {
            const native = lib.runNative(ctx.options[demo], { keys, frames: n, picture: ctx.picture });
            const web = await pageRun(ctx, demo, { frames: n, ...(keys ? { keys } : {}) }, prepare);
            check(web.state.exitStatus === 120 && native.status === 120,
                  `${demo} ${label}: both stop at the frame limit (page ${web.state.exitStatus}, native ${native.status})`);
            check(web.state.frame === n, `${demo} ${label}: the canvas holds frame ${n} (${web.state.frame})`);
            const diff = lib.differingPixels(web.rgb, native.frame(n));
            check(diff === 0, `${demo} ${label}: canvas frame ${n} = native frame ${n} (${diff} pixels differ)`);
            const shown = lib.differingPixels(web.screen, native.frame(n));
            check(shown === 0, `${demo} ${label}: the screen shows native frame ${n} (${shown} pixels differ)`);
            // An unchanged frame is not drawn again: the page drew frame 1 and each frame that
            // differs from the one before it, natively; and of each only the smallest rectangle
            // holding every pixel that changed.
            let changes = 1, pixels = 64000;
            for (let f = 2; f <= n; ++f) {
                const area = changedArea(native.frame(f), native.frame(f - 1));
                changes += area > 0;
                pixels += area;
            }
            check(web.state.drawn === changes, `${demo} ${label}: the page drew the ${changes} frames that changed (${web.state.drawn})`);
            check(web.state.drawnPixels === pixels,
                  `${demo} ${label}: the page drew ${pixels} pixels, the rectangles that changed (${web.state.drawnPixels})`);
            if (keys) {
                const before = lib.differingPixels(web.rgb, native.frame(n - 1));
                check(before > 0, `${demo} ${label}: and differs from native frame ${n - 1} (${before} pixels)`);
                const still = lib.runNative(ctx.options[demo], { keys: '', frames: n, picture: ctx.picture });
                const unmoved = lib.differingPixels(web.rgb, still.frame(n));
                check(unmoved > 0, `${demo} ${label}: and from frame ${n} without keys (${unmoved} pixels)`);
                lib.cleanNative(still);
            }
            check(web.errors.length === 0, `${demo} ${label}: no page errors ${web.errors.join('; ')}`);
            lib.cleanNative(native);
        }
    },

    // Keys pressed through DevTools reach the program: the sprite moves, F12 is kept from the
    // program (it downloads the frame), a key held when the page loses the focus is released,
    // and the page's key log, replayed natively as a key script, gives the identical frame.
    async 'live-keys'(ctx) {
        const n = 200;
        const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'vgakit-downloads-'));
        const cdp = await ctx.browser.target().createCDPSession();
        await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads,
                                                         eventsEnabled: true });
        const names = new Map();
        cdp.on('Browser.downloadWillBegin', e => names.set(e.guid, e.suggestedFilename));
        // The next download's file name, once it is complete.
        const nextDownload = () => new Promise(resolve => {
            const done = e => {
                if (e.state === 'inProgress') return;
                cdp.off('Browser.downloadProgress', done);
                resolve(e.state === 'completed' ? names.get(e.guid) : null);
            };
            cdp.on('Browser.downloadProgress', done);
        });
        for (const demo of demos) {
            const page = await lib.open(ctx.browser, lib.pageUrl(ctx.base, { demo, frames: n, keylog: 1 }));
            await page.waitForFunction(() => window.vgakit.frame >= 10, { polling: 20 });
            const hold = async (key, ms) => { await page.keyboard.down(key); await sleep(ms); await page.keyboard.up(key); };
            await hold('ArrowRight', 300);
            await hold('ArrowDown', 200);
            if (demo !== 'traildemo16') await hold('KeyJ', 200);
            // F12 while the sprite moves, so that the screenshot's frame differs from its neighbours.
            await page.keyboard.down('ArrowLeft');
            await sleep(200);
            const download = nextDownload();
            await page.keyboard.press('F12');
            const shot = await Promise.race([download, sleep(5000).then(() => null)]);
            check(/^vgakit-\d{6}\.png$/.test(shot), `${demo}: F12 saved vgakit-NNNNNN.png (${shot})`);
            const shotRgb = shot && lib.pngToRgb(fs.readFileSync(path.join(downloads, shot)));
            await page.evaluate(() => window.dispatchEvent(new Event('blur')));
            await page.keyboard.up('ArrowLeft');
            if (ctx.options.out && demo === 'clipdemo16') {
                await page.screenshot({ path: path.join(ctx.options.out, 'web-page.png'), fullPage: true });
            }
            // Alt+Enter is the page's too: fullscreen on and off, the frame kept at 4:3 and shown
            // whole at the new size (no key is down: the frame stays as it is meanwhile).
            const altEnter = async () => {
                await page.keyboard.down('AltLeft');
                await page.keyboard.press('Enter');
                await page.keyboard.up('AltLeft');
                await sleep(300);
                const size = await page.evaluate(() => {
                    const r = document.getElementById('screen').getBoundingClientRect();
                    return { full: document.fullscreenElement?.id, w: r.width, h: r.height,
                             fits: Math.min(innerWidth, innerHeight * 4 / 3) };
                });
                const shown = lib.differingPixels(await lib.screenRgb(page), await lib.canvasRgb(page));
                return { ...size, shown };
            };
            const on = await altEnter(), off = await altEnter();
            check(on.full === 'display' && Math.abs(on.w - on.fits) < 1 && Math.abs(on.w * 3 / 4 - on.h) < 1,
                  `${demo}: Alt+Enter: fullscreen, the frame ${on.w}x${on.h} at 4:3 filling the screen`);
            check(on.shown === 0, `${demo}: fullscreen, the screen shows the canvas's frame (${on.shown} pixels differ)`);
            check(off.full === undefined, `${demo}: Alt+Enter again leaves fullscreen`);
            check(off.shown === 0, `${demo}: out of fullscreen, the screen shows the canvas's frame (${off.shown} pixels differ)`);
            const state = await lib.waitForEnd(page);
            const rgb = await lib.canvasRgb(page);
            await page.close();

            const log = state.keyLog;
            const bytes = log.trim().split('\n').filter(l => l && !l.startsWith('#')).map(l => l.split(' ')[1]);
            check(bytes.join(' ').includes('e0 4d e0 cd'), `${demo}: the key log has Right pressed and released (E0h prefix): ${bytes.join(' ')}`);
            check(!bytes.includes('58') && !bytes.includes('d8'), `${demo}: F12 never reached the program`);
            check(!bytes.includes('1c') && bytes.includes('38'), `${demo}: Alt reached the program, Alt+Enter's Enter did not`);
            const lefts = bytes.join(' ').match(/e0 4b|e0 cb/g) || [];
            check(lefts.join(',') === 'e0 4b,e0 cb', `${demo}: Left held on losing the focus was released (${lefts.join(',')})`);
            const native = lib.runNative(ctx.options[demo], { keys: log, frames: n, picture: ctx.picture });
            const diff = lib.differingPixels(rgb, native.frame(n));
            check(diff === 0, `${demo}: canvas frame ${n} = native frame ${n} replaying the page's key log (${diff} pixels differ)`);
            if (shotRgb) {
                const shown = Number(shot.slice(7, 13));
                const shotDiff = lib.differingPixels(shotRgb, native.frame(shown));
                check(shotDiff === 0, `${demo}: the screenshot is native frame ${shown} of the replay (${shotDiff} pixels differ)`);
                const neighbour = lib.differingPixels(shotRgb, native.frame(shown - 1));
                check(neighbour > 0, `${demo}: and not frame ${shown - 1} (${neighbour} pixels differ)`);
            }
            const still = lib.runNative(ctx.options[demo], { keys: '', frames: n, picture: ctx.picture });
            const moved = lib.differingPixels(rgb, still.frame(n));
            check(moved > 0, `${demo}: the keys moved the sprite (${moved} pixels differ from the run without keys)`);
            lib.cleanNative(native);
            lib.cleanNative(still);
        }
        fs.rmSync(downloads, { recursive: true, force: true });
    },

    // Escape pressed live ends the demo: the page shows the program's banner, as the native
    // program prints it, and exit status 0.
    async escape(ctx) {
        for (const demo of demos) {
            const native = lib.runNative(ctx.options[demo], { keys: '5 +esc\n6 -esc\n', frames: 100, picture: ctx.picture, capture: false });
            const banner = bannerOf(native.stdout);
            check(native.status === 0 && !!banner, `${demo}: natively Escape ends it with status 0 and a banner (${native.status}, ${banner})`);
            const { state, status, shown } = await escapeLive(ctx, demo);
            check(state.exitStatus === 0 && status === `${demo} ended: exit status 0`, `${demo}: the page shows "${status}"`);
            check(shown.split('\n').includes(banner), `${demo}: the page shows the banner "${banner}" (console: ${JSON.stringify(shown)})`);
            lib.cleanNative(native);
        }
    },

    // A picture from the file picker goes to the program as sprite.pcx: one the program cannot
    // use gets what the native program gives for the same file, its message and exit status.
    // The page names the picture the demo runs on (the picker itself is emptied), until the
    // kit's picture is chosen again.
    async 'bad-picture'(ctx) {
        const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vgakit-pictures-'));
        const header = ctx.picture.subarray(0, 128), palette = ctx.picture.subarray(ctx.picture.length - 768);
        const pictures = {
            // loadPCX refuses a file without header and palette
            'one-byte.pcx': Buffer.from([0x0a]),
            // load_pcx's chain of heap blocks outgrows conventional memory: run-time error 203
            'large.pcx': Buffer.concat([header, Buffer.alloc(700000, 5), Buffer.from([0x0c]), palette]),
        };
        const cases = [['clipdemo32', 'one-byte.pcx'], ['clipdemo16', 'large.pcx'], ['traildemo16', 'large.pcx']];
        for (const [name, bytes] of Object.entries(pictures)) fs.writeFileSync(path.join(dir, name), bytes);
        for (const [demo, file] of cases) {
            const native = lib.runNative(ctx.options[demo], { frames: 20, picture: pictures[file], capture: false });
            const message = (native.stderr.split('\n')[0] || native.stdout.match(/Runtime error[^\r\n]*/)?.[0] || '').trim();
            check(native.status !== 120 && native.status !== 0 && message !== '', `${demo} ${file}: natively exit ${native.status}: ${message}`);
            const page = await lib.open(ctx.browser, lib.pageUrl(ctx.base, { demo, frames: 20 }));
            await lib.waitForEnd(page);
            const input = await page.$('#picture');
            await input.uploadFile(path.join(dir, file));
            await page.waitForFunction(() => window.vgakit.runs === 2 && window.vgakit.ended, { polling: 20, timeout: 30000 });
            const state = await page.evaluate(() => ({ ...window.vgakit }));
            const status = await page.$eval('#status', e => e.textContent);
            check(state.exitStatus === native.status, `${demo} ${file}: the page's exit status ${state.exitStatus} is native's ${native.status} ("${status}")`);
            check(state.output.some(l => l.includes(message)), `${demo} ${file}: the page shows "${message}" (${JSON.stringify(state.output)})`);
            const named = async () => [await page.$eval('#picture-name', e => e.textContent),
                                       await page.$eval('#picture', e => e.files.length)];
            const [mine, chosen] = await named();
            check(mine === `Picture: ${file} (${pictures[file].length} byte${pictures[file].length === 1 ? "" : "s"})` && chosen === 0,
                  `${demo} ${file}: the page names the picture: "${mine}" (the picker holds ${chosen} files)`);
            await page.click('#kit-picture');
            await page.waitForFunction(() => window.vgakit.runs === 3 && window.vgakit.ended, { polling: 20, timeout: 30000 });
            const [kit] = await named();
            const again = await page.evaluate(() => window.vgakit.exitStatus);
            check(kit === "Picture: the kit's sprite.pcx" && again === 120,
                  `${demo}: the kit's picture again: "${kit}", exit status ${again}`);
            await page.close();
            lib.cleanNative(native);
        }
        fs.rmSync(dir, { recursive: true, force: true });
    },

    // A bad setting from the address ends the program before it starts with the native one-line
    // message and exit status 2, naming the setting as the address does (frames=, keys=) where
    // the native one names VGAKIT_FRAMES or its key script's file.
    async 'bad-setting'(ctx) {
        const settings = [['frames', 'ten', { frames: 'ten' }],
                          ['keys', '5 +right;7 +nosuchkey', { keys: '5 +right\n7 +nosuchkey\n', frames: 10 }]];
        for (const demo of demos) {
            for (const [name, value, native] of settings) {
                const run = lib.runNative(ctx.options[demo], { picture: ctx.picture, capture: false, keys: '', ...native });
                const message = run.stderr.trim().replace('VGAKIT_FRAMES=', 'frames=').replace('script keys.txt', 'script keys=');
                check(!/VGAKIT_|keys\.txt/.test(message), `${demo} ${name}=${value}: natively "${run.stderr.trim()}"`);
                const web = await pageRun(ctx, demo, name === 'frames' ? { frames: value } : { keys: value, frames: 10 });
                check(run.status === 2 && web.state.exitStatus === 2, `${demo} ${name}=${value}: exit status 2 (page ${web.state.exitStatus}, native ${run.status})`);
                check(web.state.output.length === 1 && web.state.output[0] === message,
                      `${demo} ${name}=${value}: the page shows the one line "${message}" (${JSON.stringify(web.state.output)})`);
                check(web.errors.length === 0, `${demo} ${name}=${value}: no page errors ${web.errors.join('; ')}`);
                lib.cleanNative(run);
            }
        }
    },

    // The host's lines stay on the page's console: the real-mode programs' clear-screen codes,
    // which come out when the program ends, clear the program's text only. The retrace limit's
    // line names the page's setting.
    async 'host-lines'(ctx) {
        for (const demo of demos) {
            const n = 5;
            const native = lib.runNative(ctx.options[demo], { frames: n, picture: ctx.picture, capture: false });
            const expected = native.stderr.trim().replace('(VGAKIT_FRAMES)', `(frames=${n})`);
            check(native.status === 120 && expected === `vgakit: stopped after ${n} retraces (frames=${n})`,
                  `${demo}: natively "${native.stderr.trim()}"`);
            const web = await pageRun(ctx, demo, { frames: n });
            check(web.state.exitStatus === 120, `${demo}: the page's exit status ${web.state.exitStatus}`);
            check(web.console === expected + '\n', `${demo}: the console shows "${expected}" (${JSON.stringify(web.console)})`);
            if (demo !== 'clipdemo32') {
                check(web.state.output.some(l => l.includes('\x1b[2J')), `${demo}: after the program's clear-screen code`);
            }
            lib.cleanNative(native);
        }
    },

    // What the page checks of its address itself, served by the kit's own server as
    // `./vgakit web` serves it: a demo it does not have, a key log setting it cannot take, a key
    // script too long for an address. Each is refused with a line on the status line and
    // nothing runs; an address of the longest length still runs. Then a key script typed into
    // the address, and shared.
    async address(ctx) {
        const server = await kitServer(ctx.site);
        try {
            const longest = 65536;
            const withKeys = length => {
                const url = lib.pageUrl(server.url, { demo: 'clipdemo16', frames: 5, keys: '2 +right;#' });
                return url + 'x'.repeat(length - url.length);
            };
            const cases = [
                // The programs named are the page's, in the order of its buttons.
                [lib.pageUrl(server.url, { demo: 'nosuch' }), names =>
                 `demo='nosuch': there is no such demo (${names.slice(0, -1).join(', ')} or ${names.at(-1)}): pick one above`],
                [lib.pageUrl(server.url, { demo: 'clipdemo16', keylog: 'yes' }), "keylog='yes': must be 0 or 1"],
                [withKeys(longest + 1), `keys=: the key script is too long for an address: with it the address has ${longest + 1} characters, at most ${longest}`],
                [withKeys(longest), null],
            ];
            for (const [url, refusal] of cases) {
                const page = await lib.open(ctx.browser, url);
                const label = `${url.length} characters: ${url.slice(server.url.length, server.url.length + 40)}`;
                if (refusal) {
                    await sleep(300);
                    const state = await page.evaluate(() => ({ ...window.vgakit }));
                    const status = await page.$eval('#status', e => e.textContent);
                    const names = await page.$$eval('#demos button', bs => bs.map(b => b.dataset.demo));
                    const expected = typeof refusal === 'function' ? refusal(names) : refusal;
                    check(names.slice(0, 3).join(' ') === demos.join(' '), `the page's first programs are the demos: ${names.join(' ')}`);
                    check(state.runs === 0 && state.refused === expected && status === expected,
                          `${label}: refused with "${status}", nothing runs (runs ${state.runs})`);
                } else {
                    const state = await lib.waitForEnd(page);
                    check(state.exitStatus === 120 && state.frame === 5, `${label}: runs (exit status ${state.exitStatus}, frame ${state.frame})`);
                }
                if (url.includes('nosuch')) {
                    // The demos stay there to pick.
                    await page.click('#demos button[data-demo="traildemo16"]');
                    const ran = await page.waitForFunction(() => window.vgakit.runs === 1 && window.vgakit.frame > 2,
                                                           { polling: 20, timeout: 10000 }).then(() => true, () => false);
                    check(ran, `${label}: traildemo16 runs once picked`);
                }
                check(page.errors.length === 0, `${label}: no page errors ${page.errors.join('; ')}`);
                await page.close();
            }

            // The key script as the page and docs/web.md show it, typed into the address: the
            // address bar sends its spaces as %20 and its + as +. It runs as the same script does
            // natively; the address the page shows after the run, opened again as a shared link,
            // gives the same frame, and so does a link made as a form makes it (a space as +, a +
            // as %2B).
            const n = 30;
            const keys = '5 +right;15 -right';
            const native = lib.runNative(ctx.options.clipdemo16, { keys: keys.replace(';', '\n') + '\n', frames: n, picture: ctx.picture });
            const still = lib.runNative(ctx.options.clipdemo16, { keys: '', frames: n, picture: ctx.picture });
            const moved = lib.differingPixels(native.frame(n), still.frame(n));
            check(native.status === 120 && moved > 0, `keys=${keys}: natively the sprite moves (${moved} pixels differ from no keys)`);
            const typed = `${server.url}?demo=clipdemo16&frames=${n}&keys=${keys}`;
            const runs = [['typed', typed], ['as a form makes it', lib.pageUrl(server.url, { demo: 'clipdemo16', frames: n, keys })]];
            for (let i = 0; i < runs.length; ++i) {
                const [label, url] = runs[i];
                const page = await lib.open(ctx.browser, url);
                const state = await lib.waitForEnd(page);
                const diff = lib.differingPixels(await lib.canvasRgb(page), native.frame(n));
                check(state.exitStatus === 120 && state.frame === n && diff === 0,
                      `keys= ${label} (${url.slice(server.url.length)}): runs as natively (exit status ${state.exitStatus}, frame ${state.frame}, ${diff} pixels differ)`);
                if (label === 'typed') runs.push(['the typed address shared', await page.evaluate(() => location.href)]);
                check(page.errors.length === 0, `keys= ${label}: no page errors ${page.errors.join('; ')}`);
                await page.close();
            }
            lib.cleanNative(native);
            lib.cleanNative(still);
        } finally {
            await server.close();
        }
    },

    // Every program of the native build is on the page, in a button with its name and its line
    // of what it shows, and ?demo=NAME opens it: the programs beyond the three demos (the
    // examples, the test pattern) with Left and Right typed by a key script give the native
    // frame N, and Escape pressed live ends each as natively, with its banner and exit status 0.
    async programs(ctx) {
        const built = fs.readFileSync(path.join(ctx.options.programs, '..', 'programs.txt'), 'utf8').trim().split('\n');
        const page = await lib.open(ctx.browser, lib.pageUrl(ctx.base, { frames: 1 }));
        const buttons = await page.$$eval('#demos button', bs => bs.map(b => (
            { name: b.dataset.demo, label: b.querySelector('b').textContent, line: b.querySelector('span').textContent })));
        await lib.waitForEnd(page);
        await page.close();
        const offered = buttons.map(b => b.name);
        check([...offered].sort().join(' ') === [...built].sort().join(' '),
              `the page offers every program of the build (${offered.join(' ')}; built: ${built.join(' ')})`);
        for (const { name, label, line } of buttons) {
            check(label === name && /^(16-bit real mode|32-bit protected mode on a DPMI host): \S/.test(line),
                  `${name}: its button names it and says what it shows: "${line}"`);
        }
        const lines = {
            stripes16: '16-bit real mode: diagonal stripes of all 256 colours moving a pixel a frame; Left and Right turn them round',
            bars32: '32-bit protected mode on a DPMI host: vertical bars of all 256 colours moving a pixel a frame; Left and Right turn them round',
        };
        for (const [name, line] of Object.entries(lines)) {
            const button = buttons.find(b => b.name === name);
            check(button && button.line === line, `${name}'s line: "${button && button.line}"`);
        }
        const n = 40, keys = '10 +left\n20 -left\n25 +right\n26 -right\n';
        for (const demo of built.filter(d => !demos.includes(d))) {
            const program = path.join(ctx.options.programs, demo);
            const native = lib.runNative(program, { keys, frames: n, picture: ctx.picture });
            const web = await pageRun(ctx, demo, { frames: n, keys: keys.trim().replaceAll('\n', ';') });
            const diff = lib.differingPixels(web.rgb, native.frame(n));
            const before = lib.differingPixels(web.rgb, native.frame(n - 1));
            check(web.state.exitStatus === 120 && web.state.frame === n && diff === 0 && before > 0,
                  `${demo}: ?demo=${demo} runs it: canvas frame ${n} = native frame ${n} (${diff} pixels differ; ${before} from frame ${n - 1}; exit status ${web.state.exitStatus})`);
            check(web.errors.length === 0, `${demo}: no page errors ${web.errors.join('; ')}`);
            lib.cleanNative(native);
            const ended = lib.runNative(program, { keys: '5 +esc\n6 -esc\n', frames: 100, picture: ctx.picture, capture: false });
            const banner = bannerOf(ended.stdout) ?? '';
            const { state, status, shown } = await escapeLive(ctx, demo);
            check(ended.status === 0 && state.exitStatus === 0 && status === `${demo} ended: exit status 0` &&
                  shown === (banner ? banner + '\n' : ''),
                  `${demo}: Escape ends it: "${status}", console ${JSON.stringify(shown)} (natively ${ended.status}, "${banner}")`);
            lib.cleanNative(ended);
        }
    },

    // The page survives a restart without reloading: a restart in the middle of a run, and
    // another demo picked after one ended, each give native frame N again, the closed run never
    // drawing over the new one.
    async restart(ctx) {
        const n = 90;
        const page = await lib.open(ctx.browser, lib.pageUrl(ctx.base, { demo: 'clipdemo16', frames: n, keys: movingScript }));
        await page.waitForFunction(() => window.vgakit.frame >= 40, { polling: 20 });
        await page.click('#restart');
        const steps = [['restart under way', 'clipdemo16', 2], ['another demo', 'traildemo16', 3],
                       ['restart after the end', 'traildemo16', 4]];
        for (const [label, demo, runs] of steps) {
            if (label === 'another demo') await page.click('#demos button[data-demo="traildemo16"]');
            if (label === 'restart after the end') await page.click('#restart');
            await page.waitForFunction(r => window.vgakit.runs === r && window.vgakit.ended, { polling: 20, timeout: 60000 }, runs);
            const state = await page.evaluate(() => ({ ...window.vgakit }));
            const rgb = await lib.canvasRgb(page);
            const screen = await lib.screenRgb(page);
            const native = lib.runNative(ctx.options[demo], { keys: movingScript, frames: n, picture: ctx.picture });
            const diff = lib.differingPixels(rgb, native.frame(n));
            const shown = lib.differingPixels(screen, native.frame(n));
            check(state.demo === demo && state.exitStatus === 120 && state.frame === n,
                  `${label}: ${demo} ran to frame ${n} (${state.demo}, ${state.exitStatus}, ${state.frame})`);
            check(diff === 0, `${label}: canvas frame ${n} = native frame ${n} (${diff} pixels differ)`);
            check(shown === 0, `${label}: the screen shows native frame ${n} (${shown} pixels differ)`);
            lib.cleanNative(native);
        }
        check(page.errors.length === 0, `no page errors ${page.errors.join('; ')}`);
        await page.close();
    },
};

const name = process.argv[2];
if (!cases[name]) {
    console.error(`browser_tests.js: no case named ${name} (${Object.keys(cases).join(', ')})`);
    process.exit(2);
}
process.argv.splice(2, 1);
lib.main(ctx => cases[name](ctx));
