// The page on school screens and a projector, and the dark theme: measured
// from the laid-out boxes, with a screenshot of each.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open, ready, shot } from './lib.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

// Everything the test needs from the layout, read in one go: the regions of
// the frame, and for each strip of controls whether its controls stay
// inside it and apart from each other.
function measure() {
  const box = (e) => {
    const r = e.getBoundingClientRect();
    return { l: r.left, t: r.top, r: r.right, b: r.bottom, w: r.width };
  };
  const regions = {};
  for (const [k, sel] of [['top', '.top'], ['palette', '.palette'], ['stage', '.stage'], ['side', '.side'], ['events', '.events']])
    regions[k] = box(document.querySelector(sel));
  const problems = [];
  const inside = (a, c, vertical) => a.l >= c.l - 0.5 && a.r <= c.r + 0.5 && (!vertical || (a.t >= c.t - 0.5 && a.b <= c.b + 0.5));
  // segmented buttons share their 1 px border
  const apart = (a, b) => Math.min(a.r, b.r) - Math.max(a.l, b.l) <= 1.5 || Math.min(a.b, b.b) - Math.max(a.t, b.t) <= 1.5;
  // strip, its controls, whether they must also fit vertically (strips that do not scroll)
  const strips = [
    ['.top', 'button, select, .clock', true],
    ['.evHead', 'button, h2', true],
    ['.inspTabs', 'button', true],
    ['.palette', '.palItem, .cableItem, input', false],
    ['.side', 'button, input, select', false],
  ];
  for (const [sel, what, vertical] of strips) {
    const host = document.querySelector(sel);
    if (!host) continue;
    const hb = box(host);
    const items = [...host.querySelectorAll(what)].filter((e) => e.getClientRects().length).map((e) => [e, box(e)]);
    for (const [e, b] of items) {
      if (!inside(b, hb, vertical)) problems.push(`${sel}: «${e.textContent || e.getAttribute('aria-label') || e.className}» esce dal riquadro`);
      if (b.r > innerWidth + 0.5) problems.push(`${sel}: «${e.textContent}» esce dalla finestra`);
    }
    if (vertical)
      for (let i = 0; i < items.length; i++)
        for (let j = i + 1; j < items.length; j++)
          if (!items[i][0].contains(items[j][0]) && !items[j][0].contains(items[i][0]) && !apart(items[i][1], items[j][1]))
            problems.push(`${sel}: «${items[i][0].textContent}» copre «${items[j][0].textContent}»`);
  }
  const table = box(document.querySelector('svg.table'));
  return { regions, problems, share: table.w / innerWidth, width: innerWidth };
}

const overlap = (a, b) => Math.max(0, Math.min(a.r, b.r) - Math.max(a.l, b.l)) * Math.max(0, Math.min(a.b, b.b) - Math.max(a.t, b.t));

function checkLayout(m, what) {
  assert.ok(m.share >= 0.6, `${what}: the table keeps ${(m.share * 100).toFixed(1)} % of the width`);
  const names = Object.keys(m.regions);
  for (let i = 0; i < names.length; i++) {
    const a = m.regions[names[i]];
    assert.ok(a.l >= 0 && a.r <= m.width + 0.5, `${what}: ${names[i]} inside the window`);
    for (let j = i + 1; j < names.length; j++)
      assert.equal(overlap(a, m.regions[names[j]]), 0, `${what}: ${names[i]} and ${names[j]} overlap`);
  }
  assert.deepEqual(m.problems, [], what);
}

const SCREENS = [
  { width: 1366, height: 768 },
  { width: 1280, height: 720 },
  { width: 1024, height: 768, what: 'projector' },
];

test('on school screens and a projector the table keeps 60 % of the width and nothing overlaps', async () => {
  for (const { width, height } of SCREENS) {
    const what = `${width}×${height}`;
    const { page, errors, context } = await open(browser, { fragment: '#esempio', width, height });
    await ready(page);
    // the example opens with a PC selected: the side column shows the inspector, its widest form
    await page.waitForSelector('.side .insp');
    checkLayout(await page.evaluate(measure), what + ' Pannello');
    await shot(page, `schermo-${width}x${height}`);
    await page.click('.inspTabs button:text-is("Configurazione")');
    await page.waitForSelector('.cfgTab');
    checkLayout(await page.evaluate(measure), what + ' Configurazione');
    // a closed side column gives its room to the table
    const before = (await page.locator('svg.table').boundingBox()).width;
    await page.click('.sideClose');
    await page.waitForSelector('.sideTab');
    await page.waitForFunction((w) => document.querySelector('svg.table').getBoundingClientRect().width > w, before);
    assert.deepEqual(errors, [], what);
    await context.close();
  }
});

test('"Tema scuro" darkens the page from the table menu and is remembered', async () => {
  const { page, errors, context } = await open(browser, { fragment: '#esempio', width: 1280, height: 720 });
  await ready(page);
  const lightness = () => page.evaluate(() => {
    const rgb = (s) => s.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);
    const [r, g, b] = rgb(getComputedStyle(document.querySelector('.side')).backgroundColor);
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
  });
  assert.ok((await lightness()) > 0.8, 'light at first');
  const menuEntry = async () => {
    const t = await page.locator('svg.table').boundingBox();
    await page.mouse.click(t.x + 40, t.y + 40, { button: "right" });
    return page.locator('.menu.ctx .menuItem:has(.menuLabel:text-is("Tema scuro"))');
  };
  let entry = await menuEntry();
  assert.equal(await entry.isDisabled(), false);
  assert.equal(await entry.locator('.menuCheck').textContent(), '');
  await entry.click();
  await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
  assert.ok((await lightness()) < 0.2, 'dark side column');
  assert.equal(await page.evaluate(() => localStorage.getItem('velicora.tema')), 'scuro');
  checkLayout(await page.evaluate(measure), 'dark');
  await shot(page, 'tema-scuro');

  // a reload keeps it, and the menu shows it ticked
  await page.reload();
  await ready(page);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
  entry = await menuEntry();
  assert.equal(await entry.locator('.menuCheck').textContent(), '✓');
  await entry.click();
  await page.waitForFunction(() => !document.documentElement.classList.contains('dark'));
  assert.equal(await page.evaluate(() => localStorage.getItem('velicora.tema')), null);
  assert.ok((await lightness()) > 0.8, 'light again');
  assert.deepEqual(errors, []);
  await context.close();
});

test('an unknown theme in local storage is the light theme', async () => {
  const { page, errors, context } = await open(browser, { storage: { 'velicora.tema': '<b>notte</b>' } });
  await ready(page);
  assert.equal(await page.evaluate(() => document.documentElement.className.includes('dark')), false);
  assert.deepEqual(errors, []);
  await context.close();
});
