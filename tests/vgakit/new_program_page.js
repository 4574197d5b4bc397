// The page of `./vgakit web` with ?demo=NAME, as a visitor opens it, for programs that
// `./vgakit new` made: each runs, its square (colour 255, yellow) moving on the canvas, and
// Escape pressed on the page ends it with its banner and exit status 0.
//   node new_program_page.js URL NAME...
'use strict';
const lib = require('../web/web_lib.js');

let failed = false;
function check(ok, what) {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
    if (!ok) failed = true;
}

const sleep = ms => new Promise(r => setTimeout(r, ms));

// Where the canvas holds yellow, the square: the first such pixel's index, or -1.
async function squareAt(page) {
    const rgb = await lib.canvasRgb(page);
    for (let p = 0; p < 64000; ++p) {
        if (rgb[3 * p] === 255 && rgb[3 * p + 1] === 255 && rgb[3 * p + 2] === 0) return p;
    }
    return -1;
}

async function main() {
    const [url, ...names] = process.argv.slice(2);
    const browser = await lib.launch();
    try {
        for (const name of names) {
            const page = await lib.open(browser, lib.pageUrl(url, { demo: name }));
            await page.waitForFunction(() => window.vgakit.frame >= 5, { polling: 20, timeout: 30000 });
            const first = await squareAt(page);
            await sleep(200);
            const later = await squareAt(page);
            check(first >= 0 && later >= 0 && later !== first,
                  `${name}: ?demo=${name} runs it, the square moving (pixel ${first}, then ${later})`);
            await page.keyboard.down('Escape');
            await sleep(150);
            await page.keyboard.up('Escape');
            const state = await lib.waitForEnd(page, 10);
            const shown = await page.$eval('#console', e => e.textContent);
            const banner = `${name} - a square bouncing over rows of colour\n`;
            check(state.exitStatus === 0 && shown === banner,
                  `${name}: Escape ends it with its banner and exit status 0 (${state.exitStatus}, ${JSON.stringify(shown)})`);
            check(page.errors.length === 0, `${name}: no page errors ${page.errors.join('; ')}`);
            await page.close();
        }
    } finally {
        await lib.close(browser);
    }
}

main().then(() => process.exit(failed ? 1 : 0), e => {
    console.log(`FAIL ${e && e.stack ? e.stack : e}`);
    process.exit(1);
});
