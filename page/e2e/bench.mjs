// Benchmark of the page (printed, never asserted): display frames per second
// and main-loop time per frame with 100 devices and many frames in flight,
// the page's size, and the time from opening the file to the ready title.
import { statSync } from 'node:fs';
import { PAGE, READY, launch, open, ready } from './lib.mjs';

const browser = await launch();
try {
  const size = statSync(PAGE).size;
  const t0 = Date.now();
  const { page, context } = await open(browser);
  await page.waitForFunction((t) => document.title === t && window.__velicoraReadyAt, READY);
  const wall = Date.now() - t0;
  const inPage = await page.evaluate(() => window.__velicoraReadyAt - window.__spT0);
  await ready(page);

  // 10 LANs of one switch and 9 PCs each: 100 devices, every PC pinging its neighbour.
  const built = await page.evaluate(() => {
    const v = window.__velicora;
    const ids = [];
    for (let lan = 0; lan < 10; lan++) {
      const sw = v.call('addDevice', { type: 's-cisco', x: 200 + (lan % 5) * 420, y: 150 + Math.floor(lan / 5) * 420 });
      for (let k = 0; k < 9; k++) {
        const pc = v.call('addDevice', { type: 'pc', x: 200 + (lan % 5) * 420 + ((k % 3) - 1) * 110, y: 290 + Math.floor(lan / 5) * 420 + Math.floor(k / 3) * 90 });
        v.call('cable', { a: pc.id, pa: 'eth0', b: sw.id, pb: `FastEthernet0/${k + 1}`, media: 'copper' });
        if (v.has('cfg')) v.call('cfg', { id: pc.id, path: ['ifs', 'eth0', 'ip'], value: 167772160 + lan * 256 + k + 10 });
        ids.push({ id: pc.id, lan, k });
      }
    }
    let pings = 0;
    if (v.has('ping') && v.has('cfg'))
      for (const p of ids) {
        for (const step of [1, 4]) {
          const r = v.call('ping', { id: p.id, dst: `10.0.${p.lan}.${((p.k + step) % 9) + 10}`, count: 1000 });
          if (r.ok) pings++;
        }
      }
    window.dispatchEvent(new CustomEvent('velicora:fit'));
    return { devices: v.call('devices').devices.length, pings };
  });
  await page.waitForTimeout(3000); // let traffic build up
  const m = await page.evaluate(() => new Promise((done) => {
    const v = window.__velicora;
    const s0 = { ...v.stats };
    let frames = 0, flights = 0, maxFlights = 0;
    const start = performance.now();
    const tick = () => {
      frames++;
      const n = window.__velicoraEngine.flightCount();
      flights += n;
      maxFlights = Math.max(maxFlights, n);
      if (performance.now() - start < 5000) requestAnimationFrame(tick);
      else {
        const s1 = v.stats;
        done({ fps: frames / ((performance.now() - start) / 1000), loopMs: (s1.busy - s0.busy) / (s1.frames - s0.frames), worst: s1.worst, avgFlights: flights / frames, maxFlights, events: v.call('events', { since: 1e12 }).last });
      }
    };
    requestAnimationFrame(tick);
  }));
  console.log(`page size: ${size} bytes (${(size / 1048576).toFixed(2)} MiB)`);
  console.log(`open to ready title: ${wall} ms from the test, ${inPage} ms inside the page`);
  console.log(`table: ${built.devices} devices, ${built.pings} pings running`);
  console.log(`display frames: ${m.fps.toFixed(1)} per second; main loop ${m.loopMs.toFixed(2)} ms per frame (worst ${m.worst.toFixed(1)} ms)`);
  console.log(`frames in flight: ${m.avgFlights.toFixed(0)} on average, ${m.maxFlights} at most; ${m.events} events logged`);
  await context.close();

  // One undo step on 1000 devices: the snapshot at the gesture's start, then the restore.
  const u = await open(browser);
  await ready(u.page);
  const step = await u.page.evaluate(() => {
    const v = window.__velicora;
    for (let s = 0; s < 100; s++) {
      const sw = v.call('addDevice', { type: 's-cisco', x: s * 60, y: 0 });
      for (let k = 1; k <= 9; k++) {
        const pc = v.call('addDevice', { type: 'pc', x: s * 60, y: k * 60 });
        v.call('connect', { a: pc.id, pa: 'eth0', b: sw.id, pb: `FastEthernet0/${k}` });
      }
    }
    const t0 = performance.now();
    v.call('unBegin', { now: t0 });
    const t1 = performance.now();
    v.call('placeItems', { devs: [{ id: 1, x: 500, y: 500 }], done: true });
    v.call('unBegin', { now: t1 });
    const t2 = performance.now();
    const r = v.call('unUndo');
    const t3 = performance.now();
    return { snap: t1 - t0, undo: t3 - t2, ok: r.done, devices: v.call('devices').devices.length };
  });
  console.log(`undo on ${step.devices} devices: snapshot ${step.snap.toFixed(1)} ms, undo ${step.undo.toFixed(1)} ms${step.ok ? '' : ' (not done)'}`);
  await u.context.close();
} finally {
  await browser.close();
}
