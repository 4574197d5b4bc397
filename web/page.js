// The page: picks a demo, runs it as a fresh instance of its module, hands it the keyboard and
// the canvas, and shows what it prints and how it ends. Each program is an ES module built by
// emscripten (host/CMakeLists.txt) whose factory starts the program; its host side is
// host/backends/page/canvas_web.cpp, which reaches this page through the module's `vgakitPage` object.

// Every program of the build, in the order of the page's buttons (web/CMakeLists.txt writes them).
const demos = [...document.querySelectorAll('#demos button')].map(b => b.dataset.demo);
const screen = document.getElementById('screen');
const display = document.getElementById('display');
const statusLine = document.getElementById('status');
const consoleBox = document.getElementById('console');
const keyLogBox = document.getElementById('keylog-box');
const keyLogText = document.getElementById('keylog');
const pictureName = document.getElementById('picture-name');
// The page draws into an OffscreenCanvas that stands for the on-screen one: its frames go to the
// browser's compositor straight, each with the rectangle that changed, without a style, layout
// and paint of the whole page each time (in software rendering most of the cost of a frame).
// Where a browser has no OffscreenCanvas with a 2D context, the canvas itself.
const offscreen = typeof screen.transferControlToOffscreen === 'function' &&
                  typeof OffscreenCanvasRenderingContext2D === 'function';
const surface = offscreen ? screen.transferControlToOffscreen() : screen;
const context = surface.getContext('2d', { alpha: false });

// The address's parameters. Typed into the address bar, `keys=5 +right` arrives as
// keys=5%20+right: a space is %20 and a + stays a + (a key pressed). A link made as a form makes
// them (URLSearchParams) has keys=5+%2Bright: a space is a + and a + is %2B. A value is read the
// first way when it holds a %20 and no %2B, else the second. A value with a broken escape is
// taken as it stands. The first of a name counts; get(name) is null without one.
function addressParameters(search) {
    const decoded = raw => {
        const typed = raw.includes('%20') && !/%2B/i.test(raw);
        const text = typed ? raw : raw.replaceAll('+', ' ');
        try {
            return decodeURIComponent(text);
        } catch {
            return text;
        }
    };
    const found = new Map();
    for (const part of search.replace(/^\?/, '').split('&')) {
        if (part === '') continue;
        const at = part.indexOf('=');
        const name = decoded(at < 0 ? part : part.slice(0, at));
        if (!found.has(name)) found.set(name, at < 0 ? '' : decoded(part.slice(at + 1)));
    }
    return { get: name => (found.has(name) ? found.get(name) : null) };
}

// The address with demo=NAME, its other parameters as they were, character for character, so
// that a link copied from it gives the same settings.
function addressWithDemo(demo) {
    const parts = location.search.replace(/^\?/, '').split('&').filter(part => part !== '');
    const demoPart = `demo=${encodeURIComponent(demo)}`;
    const at = parts.findIndex(part => addressParameters(part).get('demo') !== null);
    if (at < 0) parts.push(demoPart);
    else parts[at] = demoPart;
    return `${location.pathname}?${parts.join('&')}${location.hash}`;
}

// The native build's settings that make sense in a page, from the address: the key script, the
// frame limit and the key log. The host checks them as it checks its environment, naming them as
// the address does; the page checks the rest.
const params = addressParameters(location.search);
const settings = {
    keys: params.get('keys'),
    frames: params.get('frames'),
    keyLog: params.get('keylog') === '1',
};

// Web servers refuse longer addresses (Python's http.server above 64 KB, many others above
// 8 KB); the kit's own server (tools/web_server.py) takes them, so that the page can say why.
const longestAddress = 65536;

// A setting's value in a message: quoted, and cut short when long.
function quoted(value) {
    return value.length <= 40 ? `'${value}'` : `'${value.slice(0, 40)}...' (${value.length} characters)`;
}

// What is wrong with the address's settings, as the host words a bad setting; null: nothing.
function badSetting() {
    const keyLog = params.get('keylog');
    if (keyLog !== null && keyLog !== '0' && keyLog !== '1') {
        return `keylog=${quoted(keyLog)}: must be 0 or 1`;
    }
    if (location.href.length > longestAddress) {
        const length = `${location.href.length} characters, at most ${longestAddress}`;
        return settings.keys !== null
            ? `keys=: the key script is too long for an address: with it the address has ${length}`
            : `the address is too long: ${length}`;
    }
    return null;
}

// The files the runs share, each fetched once (again after a failure, at the next run).
const fetched = {};
function once(name, make) {
    fetched[name] ??= make().catch(e => {
        delete fetched[name];
        throw e;
    });
    return fetched[name];
}
function bytesOf(file) {
    return fetch(file).then(r => {
        if (!r.ok) throw new Error(`${file}: ${r.status} ${r.statusText}`);
        return r.arrayBuffer();
    });
}
const kitPicture = () =>
    once('sprite.pcx', () => bytesOf('sprite.pcx').then(b => new Uint8Array(b)));
let picture = null; // the user's, { name, bytes }; null: the kit's

// Each program's wasm is compiled once; every run instantiates it afresh.
const compile = demo =>
    once(`${demo}.wasm`, () => bytesOf(`${demo}.wasm`).then(b => WebAssembly.compile(b)));

// What the tests and a curious reader can look at: the run under way and how it ended.
// drawn: how many frames were put on the canvas (an unchanged frame is not drawn again), and
// drawnPixels how many pixels they drew in all (only the part of a frame that changed is drawn).
// refused: why the page started no demo (a bad setting in the address), or null.
// canvasPixels(): the canvas's 320x200 RGBA pixels.
const state = window.vgakit = { demo: null, runs: 0, ended: false, exitStatus: null,
                                frame: 0, drawn: 0, drawnPixels: 0, output: [], keyLog: '',
                                refused: null,
                                canvasPixels: () => context.getImageData(0, 0, 320, 200).data };

let run = null;

class Run {
    constructor(demo) {
        this.demo = demo;
        this.events = [];   // key events not yet taken by the program
        this.frame = 0;     // the retrace number of the frame on the canvas
        this.image = null;  // an ImageData over the program's RGBA frame
        this.ended = false;
        this.module = null;
        // The program's side reads these (host/backends/page/canvas_web.cpp).
        this.hooks = {
            closed: false,
            present: (n, rgba, x, y, w, h) => this.present(n, rgba, x, y, w, h),
            takeKeyEvents: max => this.takeKeyEvents(max),
        };
    }

    async start() {
        const [factory, wasm, bytes] = await Promise.all([
            import(`./${this.demo}.js`).then(m => m.default), compile(this.demo),
            picture ? Promise.resolve(picture.bytes) : kitPicture()]);
        if (this.hooks.closed) return;
        await factory({
            vgakitPage: this.hooks,
            print: line => this.print(line, false),
            printErr: line => this.print(line, true),
            onExit: status => this.finish(status),
            onAbort: what => this.fail(`${this.demo} stopped: ${what}`),
            instantiateWasm: (imports, receive) => {
                // A program that ends while starting (a bad setting) ends inside receive().
                WebAssembly.instantiate(wasm, imports).then(instance => receive(instance))
                    .catch(e => e && e.name === 'ExitStatus' || this.fail(`${this.demo}: ${e}`));
                return {};
            },
            preRun: [module => this.prepare(module, bytes)],
        });
    }

    // Before main (and before the start-up code that reads the settings): the picture as
    // sprite.pcx in the program's current folder, the settings as its environment.
    prepare(module, bytes) {
        this.module = module;
        const { FS, ENV } = module;
        FS.mkdir('/run');
        FS.writeFile('/run/sprite.pcx', bytes);
        FS.mkdir('/page');
        FS.chdir('/run');
        ENV.VGAKIT_DISPLAY = 'page';
        if (settings.keys !== null) {
            FS.writeFile('/page/keys.txt', settings.keys.replaceAll(';', '\n') + '\n');
            ENV.VGAKIT_KEYS = '/page/keys.txt';
        }
        if (settings.frames !== null) ENV.VGAKIT_FRAMES = settings.frames;
        if (settings.keyLog) ENV.VGAKIT_KEY_LOG = '/page/keys.log';
    }

    // Retrace n's frame: `rgba` the whole 320x200 frame in the program's memory, of which the
    // rectangle (x, y, w, h) changed; null when nothing did.
    present(n, rgba, x, y, w, h) {
        if (this.hooks.closed) return;
        this.frame = state.frame = n;
        if (rgba) {
            // The frame's memory moves when the program's memory grows.
            const image = this.image?.data;
            if (image?.buffer !== rgba.buffer || image.byteOffset !== rgba.byteOffset) {
                this.image = new ImageData(rgba, 320, 200);
            }
            context.putImageData(this.image, 0, 0, x, y, w, h);
            ++state.drawn;
            state.drawnPixels += w * h;
        }
    }

    takeKeyEvents(max) {
        let text = '';
        while (this.events.length && text.length + this.events[0].length + 1 <= max) {
            text += this.events.shift() + '\n';
        }
        return text;
    }

    key(event) {
        if (!this.ended) this.events.push(event);
    }

    // A line the program or the host wrote to the console. The real-mode runtime clears the text
    // screen with ESC [2J ESC [H: it clears the program's lines from this console too, and keeps
    // the host's ("vgakit: ..." on standard error), which are no part of the PC's screen.
    print(line, error) {
        if (this.hooks.closed) return;
        line = line.replace(/\r$/, '');
        state.output.push(line);
        if (line.includes('\x1b[2J')) {
            for (const span of [...consoleBox.children]) {
                if (!span.classList.contains('host')) span.remove();
            }
        }
        line = line.replace(/\x1b\[[0-9;]*[A-Za-z]/g, '');
        if (!line) return;
        const span = document.createElement('span');
        if (error) span.className = line.startsWith('vgakit: ') ? 'host' : 'err';
        span.textContent = line + '\n';
        consoleBox.append(span);
        consoleBox.scrollTop = consoleBox.scrollHeight;
    }

    readKeyLog() {
        if (!settings.keyLog || !this.module) return;
        try {
            state.keyLog = this.module.FS.readFile('/page/keys.log', { encoding: 'utf8' });
        } catch {
            state.keyLog = '';
        }
        keyLogText.textContent = state.keyLog;
        keyLogBox.hidden = false;
    }

    finish(status) {
        if (this.hooks.closed || this.ended) return;
        this.ended = true;
        this.readKeyLog();
        statusLine.classList.toggle('failed', status !== 0);
        statusLine.textContent = `${this.demo} ended: exit status ${status}`;
        Object.assign(state, { ended: true, exitStatus: status });
    }

    fail(message) {
        if (this.hooks.closed || this.ended) return;
        this.ended = true;
        statusLine.classList.add('failed');
        statusLine.textContent = message;
        Object.assign(state, { ended: true, exitStatus: null });
    }

    // Another run takes the page: this one's PC is switched off at its next retrace.
    close() {
        this.hooks.closed = true;
    }
}

// Says on the status line why no demo runs.
function refuse(message) {
    state.refused = message;
    statusLine.classList.add('failed');
    statusLine.textContent = message;
}

function pictureLabel() {
    if (!picture) return "the kit's sprite.pcx";
    const n = picture.bytes.length;
    return `${picture.name} (${n} byte${n === 1 ? '' : 's'})`;
}

async function start(demo) {
    pictureName.textContent = `Picture: ${pictureLabel()}`;
    const bad = badSetting();
    if (bad) return refuse(bad);
    if (run) run.close();
    run = new Run(demo);
    Object.assign(state, { demo, runs: state.runs + 1, ended: false, exitStatus: null, frame: 0,
                           drawn: 0, drawnPixels: 0, output: [], keyLog: '', refused: null });
    consoleBox.textContent = '';
    keyLogBox.hidden = true;
    context.fillStyle = '#000';
    context.fillRect(0, 0, 320, 200);
    statusLine.classList.remove('failed');
    statusLine.textContent = `${demo} running` + (picture ? ` on ${pictureLabel()}` : '');
    for (const b of document.querySelectorAll('#demos button')) {
        b.setAttribute('aria-pressed', String(b.dataset.demo === demo));
    }
    history.replaceState(null, '', addressWithDemo(demo));
    screen.focus();
    const thisRun = run;
    try {
        await thisRun.start();
    } catch (e) {
        // The ExitStatus of a program that ended while starting is no failure: finish() has it.
        if (e && e.name === 'ExitStatus') return;
        thisRun.fail(`${demo} could not start: ${e && e.message ? e.message : e}`);
    }
}

function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else display.requestFullscreen().catch(() => {});
    screen.focus();
}

// F12: the frame on the canvas as a PNG file, named as the window names its screenshots.
function screenshot() {
    const name = `vgakit-${String(run ? run.frame : 0).padStart(6, '0')}.png`;
    const saved = blob => {
        const a = document.createElement('a');
        a.href = URL.createObjectURL(blob);
        a.download = name;
        a.click();
        setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    };
    if (surface.convertToBlob) surface.convertToBlob({ type: 'image/png' }).then(saved);
    else surface.toBlob(saved, 'image/png');
}

// Keys pressed on a control of the page (the file picker, a button) are the page's; a release
// always goes to the program, which ignores one whose press it never had.
function onControl(e) {
    return e.target instanceof HTMLElement && e.target.closest('button, input, select, a');
}

addEventListener('keydown', e => {
    if (!run) return;
    if (e.code === 'F12') {
        e.preventDefault();
        if (!e.repeat) screenshot();
        return;
    }
    if (e.code === 'Enter' && e.altKey) {
        e.preventDefault();
        if (!e.repeat) toggleFullscreen();
        return;
    }
    if (onControl(e)) return;
    e.preventDefault();
    run.key((e.repeat ? 'r ' : 'd ') + e.code);
});
addEventListener('keyup', e => {
    if (!run) return;
    if (!onControl(e)) e.preventDefault();
    run.key('u ' + e.code);
});
// Losing the focus, the page hears no more releases: the program is told every key went up.
addEventListener('blur', () => run && run.key('x'));
document.addEventListener('visibilitychange', () => document.hidden && run && run.key('x'));

for (const b of document.querySelectorAll('#demos button')) {
    b.addEventListener('click', () => start(b.dataset.demo));
}
// Restarting, or a picture chosen, before any demo ran (the address named none there is) runs
// the first one.
const demoNow = () => (run ? run.demo : demos[0]);
document.getElementById('restart').addEventListener('click', () => start(demoNow()));
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
document.getElementById('screenshot').addEventListener('click', screenshot);
document.getElementById('picture').addEventListener('change', async e => {
    const file = e.target.files[0];
    if (!file) return;
    picture = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
    // Emptied, so that choosing the same file again runs it again; the picture's name is shown
    // beside it instead.
    e.target.value = '';
    start(demoNow());
});
document.getElementById('kit-picture').addEventListener('click', () => {
    picture = null;
    start(demoNow());
});

const asked = params.get('demo');
if (asked === null || demos.includes(asked)) {
    start(asked ?? demos[0]);
} else {
    refuse(`demo=${quoted(asked)}: there is no such demo (${demos.slice(0, -1).join(', ')} or ` +
           `${demos.at(-1)}): pick one above`);
}
