// The page's frame: toolbar, palette, table, side column and event list.
import { AnalyzerPanel, anaOpen } from './analyzer/panel';
import { useEffect, useRef } from 'preact/hooks';
import { call } from './api';
import { UI } from './state';
import { Palette, paletteInit } from './panels/palette';
import { Side } from './panels/side';
import { Goals } from './panels/goals';
import { Dialog, Menu, confirmDlg } from './panels/overlay';
import { Table } from './workspace/table';
import { editorInit, setTool } from './workspace/editor';
import { EventList } from './workspace/events';
import { loopInit, setMode, setSpeed, SPEEDS, step, togglePlay } from './workspace/loop';
import { toast, toastHost } from './workspace/toast';
import { openDlg, saveProject } from './workspace/files';
import { UndoButtons } from './workspace/undoButtons';
import { copySel } from './workspace/clipboard';

export interface Parts {
  table: Table;
  events: EventList;
}

const speedLabel: Record<number, string> = { 0.25: '¼×', 0.5: '½×', 1: '1×', 2: '2×', 4: '4×' };

function Toolbar({ onNew }: { onNew: () => void }) {
  const tool = UI.tool.value;
  const running = UI.running.value;
  return (
    <header class="top">
      <div class="brand">
        <svg viewBox="0 0 96 96" width="28" height="28" aria-hidden="true">
          <rect x="4" y="4" width="88" height="88" rx="22" fill="#1f9e89" />
          <path d="M24 30 L48 70 L72 30" fill="none" stroke="#fff" stroke-width="9" stroke-linecap="round" stroke-linejoin="round" />
        </svg>
        <span>Velicora</span>
        <span class="view">Tavolo</span>
      </div>
      <div class="group">
        <button onClick={onNew}>Nuovo</button>
        <button title="Apri un progetto" onClick={openDlg}>Apri</button>
        <button title="Salva il progetto" onClick={saveProject}>Salva</button>
      </div>
      <UndoButtons />
      <div class="group seg" role="group" aria-label="Strumenti">
        {([['select', 'Seleziona', ''], ['cable', 'Cavo', ''], ['ping', 'Ping', ''], ['delete', 'Elimina', '']] as const).map(([k, label, why]) => (
          <button key={k} class={tool === k ? 'on' : ''} aria-pressed={tool === k} disabled={!!why} title={why || label}
            onClick={() => setTool(k as any)}>{label}</button>
        ))}
      </div>
      <div class="spacer" />
      <div class="group seg" role="group" aria-label="Modo">
        <button class={UI.mode.value === 'rt' ? 'on' : ''} aria-pressed={UI.mode.value === 'rt'} onClick={() => setMode('rt')}>Tempo reale</button>
        <button class={UI.mode.value === 'sim' ? 'on' : ''} aria-pressed={UI.mode.value === 'sim'} onClick={() => setMode('sim')}>Simulazione</button>
      </div>
      <div class="group time">
        <button class="play" title={running ? 'Metti in pausa' : 'Fai scorrere il tempo'} aria-label={running ? 'Metti in pausa' : 'Fai scorrere il tempo'} onClick={togglePlay}>{running ? '❚❚' : '▶'}</button>
        <button class="stepBtn" disabled={running} onClick={step}>Passo ▸|</button>
        <select aria-label="Velocità" value={String(UI.speed.value)} onChange={(e) => setSpeed(Number((e.target as HTMLSelectElement).value))}>
          {SPEEDS.map((s) => <option key={s} value={String(s)}>{speedLabel[s]}</option>)}
        </select>
        <span class="clock" id="clock">t = 0.0 s</span>
      </div>
    </header>
  );
}

function EventsPanel({ host }: { host: (el: HTMLElement) => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (ref.current) host(ref.current);
  }, []);
  const hidden = UI.evHidden.value;
  const toggle = (name: 'loss' | 'logRouting') => {
    const on = !UI[name].value;
    const a = call('options', { [name]: on });
    if (!a.ok) return;
    UI[name].value = on;
    if (name === 'loss')
      toast(on ? 'Perdite attive: ogni cavo e ogni collegamento radio perde una piccola parte dei frame (percentuali stimate). TCP ritrasmette, ping e UDP no.' : 'Perdite disattivate: nessun frame va perso per strada.', '');
    else toast(on ? 'Da ora l\'elenco registra anche hello OSPF e aggiornamenti RIP.' : 'Hello OSPF e aggiornamenti RIP non vengono più registrati.', '');
  };
  return (
    <section class={'events' + (hidden ? ' hidden' : '')} ref={ref}>
      <div class="evHead">
        <h2>Eventi</h2>
        <span class="evCount" />
        <div class="evBtns">
          <button class="evClear">Svuota</button>
          <button class={UI.loss.value ? 'on' : ''} aria-pressed={UI.loss.value} onClick={() => toggle('loss')}>Perdite</button>
          <button class={UI.logRouting.value ? 'on' : ''} aria-pressed={UI.logRouting.value} onClick={() => toggle('logRouting')}>Routing</button>
          <button class="evAna" onClick={() => anaOpen()}>Analizzatore</button>
          <button onClick={() => {
            UI.evHidden.value = !hidden;
            try {
              if (!hidden) localStorage.setItem('velicora.eventi.chiusi', '1');
              else localStorage.removeItem('velicora.eventi.chiusi');
            } catch {}
          }}>{hidden ? 'Mostra' : 'Nascondi'}</button>
        </div>
      </div>
      <div class="evScroll">
        <table class="evTable">
          <thead><tr><th>N.</th><th>Tempo</th><th>Da</th><th>A</th><th>Tipo</th><th>Informazioni</th></tr></thead>
          <tbody />
        </table>
        <div class="evEmpty">Nessun frame ancora. Avvia un ping dal terminale, apri una pagina dal Browser di un PC oppure usa lo strumento Ping.</div>
      </div>
    </section>
  );
}

export function App({ ready }: { ready: (p: Parts) => void }) {
  const stage = useRef<HTMLDivElement>(null);
  let evEl: HTMLElement | null = null;
  useEffect(() => {
    const table = new Table(stage.current!);
    // Preact does not own these children, so re-renders never drop a toast.
    const box = document.createElement('div');
    box.className = 'toasts';
    stage.current!.appendChild(box);
    toastHost(box);
    editorInit(table);
    paletteInit(table);
    const el = evEl!;
    const events = new EventList(el.querySelector('tbody')!, el.querySelector('.evCount')!, el.querySelector('.evScroll')!, el.querySelector('.evEmpty')!);
    el.querySelector('.evClear')!.addEventListener('click', () => events.clear());
    loopInit(table, events, document.getElementById('clock')!);
    ready({ table, events });
  }, []);
  const newTable = () =>
    confirmDlg('Svuotare il tavolo?', 'Dispositivi, cavi e configurazioni attuali verranno eliminati. Salva prima la topologia se vuoi conservarla.', 'Svuota', () => {
      call('reset');
      window.dispatchEvent(new CustomEvent('velicora:new'));
    });
  return (
    <div class={'app icons-' + UI.icons.value + (UI.sideOpen.value ? '' : ' noSide')}>
      <Toolbar onNew={newTable} />
      <Palette />
      <main class="stage">
        <div class="tableHost" ref={stage} />
        <Goals />
        {UI.hint.value && <div class="hint" role="status">{UI.hint.value}</div>}
        {UI.multi.value && (
          <div class="multiBar">
            <span>{UI.selDevs.value.size ? `${UI.selDevs.value.size} selezionati` : 'Tocca i dispositivi da selezionare'}</span>
            <button onClick={() => import('./workspace/editor').then((m) => m.groupSel())}>Raggruppa</button>
            <button disabled={!UI.selDevs.value.size} onClick={() => copySel()}>Copia</button>
            <button onClick={() => (UI.multi.value = false)}>Fine</button>
          </div>
        )}
        <div class="zoomBtns">
          <button title="Ingrandisci" aria-label="Ingrandisci" onClick={() => window.dispatchEvent(new CustomEvent('velicora:zoom', { detail: 1.3 }))}>+</button>
          <button title="Riduci" aria-label="Riduci" onClick={() => window.dispatchEvent(new CustomEvent('velicora:zoom', { detail: 1 / 1.3 }))}>−</button>
          <button title="Adatta lo schema alla finestra" aria-label="Adatta lo schema alla finestra" onClick={() => window.dispatchEvent(new CustomEvent('velicora:fit'))}>⤢</button>
        </div>
        {!UI.sideOpen.value && <button class="sideTab" onClick={() => (UI.sideOpen.value = true)}>Dettagli</button>}
      </main>
      <Side />
      <EventsPanel host={(el) => (evEl = el)} />
      <Menu />
      <Dialog />
      <AnalyzerPanel />
    </div>
  );
}
