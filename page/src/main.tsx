// The program: marks itself started, unpacks the engine, builds the view and
// hands over to start-up.
import { render } from 'preact';
import './styles.css';
import { must, setEngine } from './api';
import { loadEngine } from './engine';
import { UI, W, dirty } from './state';
import { panelInit, pullAll, setCatalogue } from './store';
import { App, type Parts } from './app';
import { forgetFile, readHandOff, setAfterLoad, start } from './workspace/start';
import { onAfterLoad, saveStats, scheduleSave } from './workspace/save';
import { clearSel, deleteSelection, forgetTidy, select, setTool } from './workspace/editor';
import { undoInit, unReset } from './workspace/undo';
import { clipInit } from './workspace/clipboard';
import { fileStats } from './workspace/files';
import { ICON_SETS } from './workspace/editor';
import { call, drawing } from './api';
import { stats } from './workspace/loop';
import { readTheme } from './workspace/theme';

window.__velicoraOn = true;
const handOff = readHandOff(location.hash);

function prefs() {
  readTheme();
  try {
    const icons = localStorage.getItem('velicora.icone');
    if (icons && ICON_SETS.some(([k]) => k === icons)) UI.icons.value = icons;
    UI.evHidden.value = localStorage.getItem('velicora.eventi.chiusi') === '1';
  } catch {}
}

function wire(p: Parts) {
  const afterLoad = (pick: boolean, pickId?: number) => {
    unReset();
    clearSel();
    forgetFile();
    setTool('select');
    forgetTidy();
    p.table.clearFlights();
    p.events.reset();
    const o = call('options');
    if (o.ok) {
      UI.loss.value = !!o.loss;
      UI.cableRule.value = !!o.cable;
      UI.logRouting.value = !!o.logRouting;
    }
    // a new world may come without a notification («Nuovo»): every record again
    pullAll();
    dirty.topo = true;
    p.table.rebuild();
    dirty.topo = false;
    if (pick) {
      let id = pickId;
      if (id === undefined) id = W.devs.find((d) => d.kind === 'host' && !W.typeByKey.get(d.type)?.server)?.id;
      if (id !== undefined) select(id);
    }
    p.table.fit();
    // the side column may change width with the selection: fit again once laid out
    requestAnimationFrame(() => requestAnimationFrame(() => p.table.fit()));
    scheduleSave();
  };
  setAfterLoad(afterLoad);
  undoInit(() => {
    p.table.clearFlights();
    p.events.reset();
    forgetTidy();
  });
  clipInit(p.table, deleteSelection);
  onAfterLoad(() => afterLoad(true));
  window.addEventListener('velicora:new', () => afterLoad(false));
  window.addEventListener('velicora:fit', () => p.table.fit());
  window.addEventListener('velicora:zoom', (e) => p.table.zoomAt((e as CustomEvent).detail));
  window.addEventListener('resize', () => (dirty.topo = true));
  // A handle for the browser tests and the benchmark.
  (window as any).__velicora = { call, parts: p, stats, saves: saveStats, files: fileStats, dirty, UI, W, drawing };
  start((window as any).__velicoraHost?.data, handOff);
}

(async () => {
  prefs();
  const engine = await loadEngine();
  setEngine(engine);
  (window as any).__velicoraEngine = engine;
  engine.listen();
  const cat = must('catalogue');
  setCatalogue(cat.types, cat.groups);
  panelInit();
  render(<App ready={wire} />, document.getElementById('root')!);
})().catch((e) => {
  console.error(e);
  window.__spFail?.(String((e as Error)?.message ?? e));
});
