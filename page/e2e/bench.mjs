// Benchmark of the page (printed, never asserted): display frames per second
// and main-loop time per frame with 100 devices and many frames in flight,
// the page's size, the time from opening the file to the ready title, and
// the analyzer's list refreshing under a ping flood.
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
        v.call('cfg', { id: pc.id, path: ['ifs', 'eth0', 'ip'], value: 167772160 + lan * 256 + k + 10 });
        ids.push({ id: pc.id, lan, k });
      }
    }
    let pings = 0;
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
  // Dragging one laptop with the mouse across 50 access points and 200
  // stations: display frames per second while the attachment follows.
  {
    const { page: p2, context: c2 } = await open(browser);
    await ready(p2);
    const lap = await p2.evaluate(() => {
      const v = window.__velicora;
      for (let i = 0; i < 50; i++) {
        const ap = v.call('addDevice', { type: 'ap', x: (i % 10) * 250, y: Math.floor(i / 10) * 250 });
        v.call('wifiForm', { id: ap.id, ssid: 'Scuola', pass: 'tramonto482' });
      }
      for (let i = 0; i < 200; i++) {
        const s = v.call('addDevice', { type: 'laptop', x: (i % 20) * 125 + 40, y: Math.floor(i / 20) * 125 + 30 });
        v.call('staWifiForm', { id: s.id, ssid: 'Scuola', pass: 'tramonto482', dhcp: false, ip: '', mask: '24' });
      }
      const w = v.call('addDevice', { type: 'laptop', x: 60, y: 60 });
      v.call('staWifiForm', { id: w.id, ssid: 'Scuola', pass: 'tramonto482', dhcp: false, ip: '', mask: '24' });
      window.dispatchEvent(new CustomEvent('velicora:fit'));
      return w.id;
    });
    await p2.waitForTimeout(1000);
    const at = await p2.evaluate((i) => {
      const r = document.querySelector(`.dev[data-dev="${i}"] .tileBg`).getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }, lap);
    await p2.evaluate(() => {
      window.__dragFrames = 0;
      const tick = () => { window.__dragFrames++; if (!window.__dragStop) requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
    });
    const s0 = await p2.evaluate(() => ({ ...window.__velicora.stats }));
    await p2.mouse.move(at.x, at.y);
    await p2.mouse.down();
    const t0 = Date.now();
    await p2.mouse.move(at.x + 700, at.y + 400, { steps: 300 });
    const ms = Date.now() - t0;
    await p2.mouse.up();
    const frames = await p2.evaluate(() => { window.__dragStop = true; return window.__dragFrames; });
    const s1 = await p2.evaluate(() => ({ ...window.__velicora.stats }));
    const loop = (s1.busy - s0.busy) / Math.max(1, s1.frames - s0.frames);
    const roam = (await p2.evaluate((i) => window.__velicora.call('coverage').sta.find((s) => s.id === i)?.assoc ?? null, lap)) !== null;
    console.log(`dragging a station across 50 access points and 201 stations: ${(frames / (ms / 1000)).toFixed(1)} display frames per second over ${ms} ms (300 pointer moves), main loop ${loop.toFixed(2)} ms per frame, attached at the end: ${roam}`);
    await c2.close();
  }
  // The analyzer's list under a ping flood: 20 PCs on two switches pinging
  // all the time, the capture ring full (5000 records), the panel open on
  // every link with live refresh; display frames per second over 5 s and
  // the time of one rebuild of the list.
  {
    const { page: p3, context: c3 } = await open(browser);
    await ready(p3);
    const flood = await p3.evaluate(() => {
      const v = window.__velicora;
      const pcs = [];
      for (let s = 0; s < 2; s++) {
        const sw = v.call('addDevice', { type: 's-cisco', x: 300 + s * 500, y: 150 });
        for (let k = 0; k < 10; k++) {
          const pc = v.call('addDevice', { type: 'pc', x: 100 + s * 500 + (k % 5) * 100, y: 300 + Math.floor(k / 5) * 100 });
          v.call('hostForm', { id: pc.id, ip: `10.0.0.${s * 10 + k + 10}`, mask: '255.255.255.0', gw: '' });
          v.call('connect', { a: pc.id, pa: 'eth0', b: sw.id, pb: `FastEthernet0/${k + 1}` });
          pcs.push(pc.id);
        }
        if (s === 1) v.call('connect', { a: sw.id - 11, pa: 'GigabitEthernet0/1', b: sw.id, pb: 'GigabitEthernet0/1' });
      }
      pcs.forEach((id, i) => v.call('ping', { id, dst: `10.0.0.${((i + 7) % 20) + 10}`, count: 1000 }));
      v.call('advance', { ms: 40000 });
      window.dispatchEvent(new CustomEvent('velicora:fit'));
      return { ring: v.call('anaRows', { limit: 0 }).total };
    });
    await p3.click('.evBtns button:text-is("Analizzatore")');
    await p3.waitForFunction(() => document.querySelectorAll('.analyzer tbody tr').length === 600);
    const m = await p3.evaluate(() => new Promise((done) => {
      const v = window.__velicora;
      const last0 = v.call('anaRows', { limit: 0 }).total;
      let frames = 0;
      let worst = 0;
      let prev = performance.now();
      const start = prev;
      const seen = new Set();
      const tick = () => {
        const now = performance.now();
        frames++;
        worst = Math.max(worst, now - prev);
        prev = now;
        const first = document.querySelector('.analyzer tbody tr')?.dataset.key;
        if (first) seen.add(first);
        if (now - start < 5000) requestAnimationFrame(tick);
        else done({ fps: frames / ((now - start) / 1000), worst, refreshes: seen.size, last0 });
      };
      requestAnimationFrame(tick);
    }));
    const rebuild = await p3.evaluate(() => {
      const v = window.__velicora;
      const t0 = performance.now();
      for (let i = 0; i < 5; i++) v.call('anaRows', { limit: 600 });
      return (performance.now() - t0) / 5;
    });
    console.log(`analyzer list under a ping flood (${flood.ring} records in the ring, 600 rows shown, live): ${m.fps.toFixed(1)} display frames per second, longest frame ${m.worst.toFixed(1)} ms, ${m.refreshes} different first rows seen in 5 s; one rebuild of the rows ${rebuild.toFixed(1)} ms`);
    await c3.close();
  }
} finally {
  await browser.close();
}
