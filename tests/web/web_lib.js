// What the browser tests share: the page served on a loopback port, headless Chromium from the
// system driven by puppeteer-core, the native programs run headless with a key script and frame
// capture, and the comparison of a canvas frame with a native one.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { execFileSync, spawnSync } = require('child_process');
const puppeteer = require('puppeteer-core');

const mimeTypes = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
    '.wasm': 'application/wasm', '.pcx': 'application/octet-stream',
};

// Serves `root` on 127.0.0.1 at a port the system picks, `pages` (path to HTML text) beside it,
// and each folder of `folders` (path prefix such as '/js-dos/' to folder) under its prefix;
// resolves to { url, close }.
function serve(root, pages = {}, folders = {}) {
    const server = http.createServer((req, res) => {
        const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
        if (pages[name]) {
            res.writeHead(200, { 'Content-Type': mimeTypes['.html'] }).end(pages[name]);
            return;
        }
        let [base, rest] = [root, name === '/' ? 'index.html' : name];
        for (const [prefix, folder] of Object.entries(folders)) {
            if (name.startsWith(prefix)) [base, rest] = [path.resolve(folder), name.slice(prefix.length)];
        }
        const file = path.join(base, rest);
        if (!file.startsWith(base + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
            res.writeHead(404).end('not found');
            return;
        }
        res.writeHead(200, { 'Content-Type': mimeTypes[path.extname(file)] || 'application/octet-stream',
                             'Cache-Control': 'no-store' });
        fs.createReadStream(file).pipe(res);
    });
    return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise(r => server.close(r)),
    })));
}

// The system's Chromium (Debian's package): VGAKIT_CHROMIUM, else `chromium` on PATH.
function chromiumPath() {
    if (process.env.VGAKIT_CHROMIUM) return process.env.VGAKIT_CHROMIUM;
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
        const candidate = path.join(dir, 'chromium');
        if (dir && fs.existsSync(candidate)) return candidate;
    }
    throw new Error('no chromium on PATH (Debian package chromium)');
}

// Headless Chromium with a fresh profile, nothing fetched from the network by the browser itself.
async function launch() {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vgakit-chromium-'));
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync',
                  `--user-data-dir=${profile}`, '--window-size=1100,1200'];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: false, args,
                                             defaultViewport: { width: 1100, height: 1200 } });
    browser.profile = profile;
    return browser;
}

async function close(browser) {
    await browser.close();
    fs.rmSync(browser.profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
}

// A page with the console errors collected, open at `url`; `prepare`, if given, a function run
// in the page before its own scripts.
async function open(browser, url, prepare) {
    const page = await browser.newPage();
    page.errors = [];
    page.on('pageerror', e => page.errors.push(String(e)));
    page.on('console', m => { if (m.type() === 'error') page.errors.push(m.text()); });
    if (prepare) await page.evaluateOnNewDocument(prepare);
    await page.goto(url, { waitUntil: 'load' });
    return page;
}

function pageUrl(base, params) {
    const url = new URL(base);
    for (const [k, v] of Object.entries(params)) url.searchParams.set(k, String(v));
    return url.href;
}

// Waits until the run under way has ended (window.vgakit.ended), at most `seconds`.
async function waitForEnd(page, seconds = 60) {
    await page.waitForFunction(() => window.vgakit && window.vgakit.ended, { timeout: seconds * 1000,
                                                                               polling: 50 });
    return page.evaluate(() => ({ ...window.vgakit }));
}

// The canvas's 320x200 frame as RGB bytes, read back from the canvas itself.
async function canvasRgb(page) {
    const rgba = await page.evaluate(() => Array.from(window.vgakit.canvasPixels()));
    const rgb = Buffer.alloc(64000 * 3);
    for (let p = 0; p < 64000; ++p) {
        rgb[3 * p] = rgba[4 * p]; rgb[3 * p + 1] = rgba[4 * p + 1]; rgb[3 * p + 2] = rgba[4 * p + 2];
    }
    return rgb;
}

// The 320x200 frame as the page shows it on the screen, as RGB bytes: a screenshot of the page,
// each frame pixel read at the centre of the screen pixels that show it (the canvas is scaled
// with nearest-pixel sampling, to any size).
async function screenRgb(page) {
    const box = await page.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return { x: r.x, y: r.y, width: r.width, height: r.height };
    });
    const shot = pngPixels(Buffer.from(await page.screenshot({ type: 'png' })));
    if (box.x < 0 || box.y < 0 || box.x + box.width > shot.width || box.y + box.height > shot.height) {
        throw new Error(`the canvas (${JSON.stringify(box)}) is not all in the ${shot.width}x${shot.height} screenshot`);
    }
    const rgb = Buffer.alloc(64000 * 3);
    for (let y = 0; y < 200; ++y) {
        const sy = Math.floor(box.y + (y + 0.5) * box.height / 200);
        for (let x = 0; x < 320; ++x) {
            const sx = Math.floor(box.x + (x + 0.5) * box.width / 320);
            shot.rgb.copy(rgb, 3 * (y * 320 + x), 3 * (sy * shot.width + sx), 3 * (sy * shot.width + sx) + 3);
        }
    }
    return rgb;
}

// A native .raw frame (64000 indices, 768 six-bit DAC bytes) as the RGB the host shows.
function rawToRgb(raw) {
    if (raw.length !== 64768) throw new Error(`a .raw frame has 64768 bytes, not ${raw.length}`);
    const expand = v => ((v & 63) << 2) | ((v & 63) >> 4);
    const rgb = Buffer.alloc(64000 * 3);
    for (let p = 0; p < 64000; ++p) {
        const e = 64000 + 3 * raw[p];
        rgb[3 * p] = expand(raw[e]); rgb[3 * p + 1] = expand(raw[e + 1]); rgb[3 * p + 2] = expand(raw[e + 2]);
    }
    return rgb;
}

// A PNG file of 8-bit RGB or RGBA (what a canvas saves, a screenshot) as { width, height, rgb }.
function pngPixels(png) {
    if (png.subarray(1, 4).toString() !== 'PNG') throw new Error('not a PNG file');
    let at = 8, width = 0, height = 0, channels = 0;
    const idat = [];
    while (at < png.length) {
        const length = png.readUInt32BE(at), type = png.subarray(at + 4, at + 8).toString();
        const data = png.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') {
            width = data.readUInt32BE(0);
            height = data.readUInt32BE(4);
            if (data[8] !== 8 || data[12] !== 0 || ![2, 6].includes(data[9])) throw new Error('not 8-bit RGB(A)');
            channels = data[9] === 6 ? 4 : 3;
        } else if (type === 'IDAT') {
            idat.push(data);
        }
        at += 12 + length;
    }
    const raw = zlib.inflateSync(Buffer.concat(idat));
    const stride = width * channels, rows = Buffer.alloc(stride * height), rgb = Buffer.alloc(width * height * 3);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        for (let i = 0; i < stride; ++i) {
            const x = raw[y * (stride + 1) + 1 + i];
            const a = i >= channels ? rows[y * stride + i - channels] : 0;
            const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
            const c = i >= channels && y > 0 ? rows[(y - 1) * stride + i - channels] : 0;
            const paeth = () => {
                const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
                return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            };
            const predictor = [0, a, b, (a + b) >> 1][filter] ?? paeth();
            rows[y * stride + i] = (x + predictor) & 255;
        }
    }
    for (let p = 0; p < width * height; ++p) rows.copy(rgb, 3 * p, channels * p, channels * p + 3);
    return { width, height, rgb };
}

// A 320x200 PNG file (a screenshot the page saved) as RGB bytes.
function pngToRgb(png) {
    const { width, height, rgb } = pngPixels(png);
    if (width !== 320 || height !== 200) throw new Error(`a ${width}x${height} PNG, not 320x200`);
    return rgb;
}

// The number of pixels whose RGB differs.
function differingPixels(a, b) {
    let n = 0;
    for (let p = 0; p < 64000; ++p) {
        if (a[3 * p] !== b[3 * p] || a[3 * p + 1] !== b[3 * p + 1] || a[3 * p + 2] !== b[3 * p + 2]) ++n;
    }
    return n;
}

// Runs a native program headless in a fresh folder holding `picture` as sprite.pcx, with the key
// script `keys` (text) and a frame limit; returns { status, stdout, stderr, frame(n) } where
// frame(n) is the captured frame n as RGB.
function runNative(program, { keys = '', frames, picture, capture = true }) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vgakit-native-'));
    fs.writeFileSync(path.join(dir, 'sprite.pcx'), picture);
    fs.writeFileSync(path.join(dir, 'keys.txt'), keys);
    const env = { ...process.env, VGAKIT_DISPLAY: 'headless', VGAKIT_KEYS: 'keys.txt',
                  VGAKIT_FRAMES: String(frames) };
    if (capture) env.VGAKIT_CAPTURE = 'capture';
    const r = spawnSync(path.resolve(program), [], { cwd: dir, env, encoding: 'latin1', timeout: 60000 });
    if (r.error) throw new Error(`${program}: ${r.error.message}`);
    const frame = n => rawToRgb(fs.readFileSync(path.join(dir, 'capture', `${String(n).padStart(6, '0')}.raw`)));
    const result = { status: r.status, stdout: r.stdout, stderr: r.stderr, dir, frame };
    return result;
}

function cleanNative(result) {
    fs.rmSync(result.dir, { recursive: true, force: true });
}

// The test's own checks: each failure is reported and the script ends with status 1.
const failures = [];
function check(ok, what) {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
    if (!ok) failures.push(what);
}

// Runs `body(context)` with the page served and a browser open; ends the process with the
// verdict. Arguments: SITE_DIR and the native programs' folder layout come from the command line
// as name=value pairs (see tests/web/CMakeLists.txt).
async function main(body) {
    const options = Object.fromEntries(process.argv.slice(2).map(a => a.split(/=(.*)/s).slice(0, 2)));
    const site = path.resolve(options.site);
    const server = await serve(site);
    const browser = await launch();
    let status = 0;
    try {
        await body({ options, site, base: server.url, browser,
                     picture: fs.readFileSync(path.join(site, 'sprite.pcx')) });
    } catch (e) {
        console.log(`FAIL ${e && e.stack ? e.stack : e}`);
        status = 1;
    } finally {
        await close(browser);
        await server.close();
    }
    if (failures.length) status = 1;
    process.exit(status);
}

module.exports = { serve, launch, close, open, pageUrl, waitForEnd, canvasRgb, screenRgb, rawToRgb, pngToRgb,
                   differingPixels,
                   runNative, cleanNative, check, main, chromiumPath };
