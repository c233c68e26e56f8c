// The editor's context menus: on a device, on a selection, on a note or a
// group, on a cable, on the empty table.
import { anaOpen } from '../../analyzer/panel';
import { call } from '../../api';
import type { DevItem } from '../../api.gen';
import { nSel, UI, W } from '../../state';
import { toast } from '../toast';
import { menu, showCtx, type MenuItem } from '../../panels/overlay';
import { kindName, typeName } from '../catalog';
import { radioBadgeItems, radioRefresh } from '../radio';
import { clipFull, copyItems, copySel, pasteClip } from '../clipboard';
import { setDark } from '../theme';
import {
  addNote, addShape, alignSel, clearSel, deleteSelection, devScreen, duplicateDev, duplicateNote, editorInfoOf, groupMake,
  groupSel, hasTidy, markTopo, openInspector, openPortMenu, powerDev, select, selectAll, selectGroup, selectNote, setTool,
  tableOf, tidyDevs, tidyUndo, ZOOM_STEP,
} from '../editor';
import { addDeviceDlg, editNote, groupDelete, groupRename, renameDlg } from './dialogs';
import type { Hit } from './pointer';

const COLOR_NAMES: Record<string, string> = {
  giallo: 'Giallo', azzurro: 'Azzurro', verde: 'Verde', rosa: 'Rosa', arancio: 'Arancio', viola: 'Viola', grigio: 'Grigio',
};



export function openCtx(hit: Hit, x: number, y: number, touch = false) {
  const w = tableOf().toWorld(x, y);
  let items: MenuItem[];
  if (hit.dev !== undefined) {
    if (!UI.selDevs.value.has(hit.dev)) select(hit.dev);
    items = nSel() > 1 ? selMenu() : devMenu(hit.dev);
  } else if (hit.note !== undefined) {
    if (!UI.selNotes.value.has(hit.note)) selectNote(hit.note, false);
    items = nSel() > 1 ? selMenu() : noteMenu(hit.note);
  } else if (hit.link !== undefined) items = linkMenu(hit.link);
  else items = tableMenu(w.x, w.y);
  if (touch) items.push({ sep: true }, { label: 'Seleziona più dispositivi', action: () => (UI.multi.value = true) });
  showCtx(x, y, items);
}

// The device's entries, as the engine lists them for its kind and state.
function devMenu(id: number): MenuItem[] {
  const d = W.byId.get(id)!;
  const t = W.typeByKey.get(d.type);
  const views = call('devViews', { id });
  const title: MenuItem = { title: true, label: d.hostname, note: t ? `${typeName(t)} · ${kindName(t)}` : d.kind };
  if (!views.ok) return [title, { label: views.error, disabled: true }];
  const item = (key: DevItem, off: boolean): MenuItem[] => {
    switch (key) {
      case 'pannello': return [{ label: 'Pannello: prese, spie, interruttore', action: () => openInspector(id, 'pannello') }];
      case 'term': return [{ label: 'Terminale', action: () => openInspector(id, 'term') }];
      case 'config': return [{ label: 'Configurazione', action: () => openInspector(id, 'config') }];
      case 'risorse': return [{ label: 'Risorse (task manager)', disabled: true, hint: 'Arriva con i server' }];
      case 'browser': return [{ label: 'Browser', action: () => openInspector(id, 'browser') }];
      case 'posta': return [{ label: 'Posta', action: () => openInspector(id, 'posta') }];
      case 'sep': return [{ sep: true }];
      case 'cable': return [{ label: 'Collega un cavo da qui…', action: () => { setTool('cable'); const p = devScreen(id); openPortMenu(id, p.x, p.y); } }];
      case 'ping': return [{ label: 'Ping rapido da qui', action: () => { setTool('ping'); UI.pingFrom.value = id; UI.hint.value = `Ping rapido da ${d.hostname}: fai clic sulla destinazione`; } }];
      case 'anaCell': return [{ label: 'Analizza il traffico della cella radio', action: () => anaOpen('r' + id) }];
      case 'anaDev': return [{ label: 'Analizza il traffico di questo dispositivo', action: () => anaOpen('d' + id) }];
      case 'radio': return radioBadgeItems(id);
      case 'restart': return [{ label: 'Riavvia', action: () => powerDev(id, true) }];
      case 'off': return [{ label: 'Spegni', action: () => powerDev(id, false) }];
      case 'on': return [{ label: 'Accendi', action: () => powerDev(id, true) }];
      case 'fault': return [{ label: 'Simula un guasto', disabled: off, action: () => powerDev(id, false, true) }];
      case 'rename': return [{ label: 'Rinomina…', action: () => renameDlg(id) }];
      case 'duplicate': return [{ label: 'Duplica', action: () => duplicateDev(id) }];
      case 'copy': return [{ label: 'Copia', action: () => copyItems([id], []) }];
      case 'remove': return [{ label: 'Elimina', danger: true, action: () => { call('removeItems', { devs: [id] }); clearSel(); } }];
    }
  };
  return [title, ...views.menu.flatMap((e) => item(e.key, !!e.off))];
}

function selMenu(): MenuItem[] {
  const devs = [...UI.selDevs.value];
  return [
    { title: true, label: `${nSel()} elementi selezionati` },
    { label: 'Accendi tutti', disabled: !devs.length, action: () => devs.forEach((d) => powerDev(d, true)) },
    { label: 'Spegni tutti', disabled: !devs.length, action: () => devs.forEach((d) => powerDev(d, false)) },
    { label: 'Copia', action: copySel },
    ...(devs.length >= 2 ? [{ label: 'Raggruppa', action: groupSel }] : []),
    { sep: true },
    { label: 'Allinea in orizzontale', action: () => alignSel('h') },
    { label: 'Allinea in verticale', action: () => alignSel('v') },
    { sep: true },
    { label: 'Elimina gli elementi selezionati', danger: true, action: deleteSelection },
  ];
}

function noteMenu(id: number): MenuItem[] {
  const n = W.notes.find((q) => q.id === id)!;
  const set = (patch: Record<string, unknown>) => {
    const a = call('noteSet', { id, ...patch });
    if (!a.ok) toast(a.error!, 'bad');
    markTopo();
  };
  const colors: MenuItem[] = editorInfoOf().colors.map((c) => ({
    label: COLOR_NAMES[c] ?? c, checked: (n.kind === 'label' ? n.bg || n.color : n.color) === c,
    action: () => set(n.kind === 'label' ? { color: c, bg: c } : { color: c }),
  }));
  if (n.kind === 'label') colors.push({ label: 'Nessuno', checked: !n.bg, action: () => set({ bg: '' }) });
  if (n.kind === 'shape' && n.group) {
    return [
      { title: true, label: 'Gruppo «' + n.text + '»' },
      { label: 'Rinomina il gruppo…', action: () => groupRename(id) },
      { label: 'Seleziona tutto il gruppo', action: () => selectGroup(id) },
      { label: 'Copia il gruppo', action: () => { const a = call('groupItems', { id }); if (a.ok) copyItems(a.devs, [id, ...a.notes]); } },
      { sep: true },
      ...colors,
      { sep: true },
      { label: 'Sciogli il gruppo', action: () => { call('groupDelete', { id }); clearSel(); } },
      { label: 'Elimina il gruppo con i dispositivi', danger: true, action: () => groupDelete(n) },
    ];
  }
  const shapeName = editorInfoOf().shapes.find((s) => s.key === n.shape)?.name ?? '';
  const items: MenuItem[] = [
    { title: true, label: n.kind === 'shape' ? `Figura · ${shapeName}` : n.kind === 'box' ? 'Area di testo' : 'Etichetta' },
  ];
  if (n.kind !== 'shape') items.push({ label: 'Modifica il testo…', action: () => editNote(id) });
  if (n.kind === 'shape') {
    const rot = n.rot ?? 0;
    items.push(
      { label: 'Ruota di 15°', action: () => set({ rot: rot + 15 }) },
      { label: 'Ruota di 90°', action: () => set({ rot: rot + 90 }) },
      { label: 'Annulla la rotazione', disabled: rot === 0, action: () => set({ rot: 0 }) },
    );
    if ((n.shape === 'rect' || n.shape === 'square') && rot === 0) items.push({ label: 'Trasforma in gruppo', action: () => groupMake(id) });
  }
  items.push({ sep: true }, ...colors, { sep: true });
  items.push(n.front
    ? { label: 'Porta in secondo piano', action: () => set({ front: false }) }
    : { label: 'Porta in primo piano', action: () => set({ front: true }) });
  items.push({ label: 'Duplica', action: () => duplicateNote(id) });
  items.push({ label: 'Elimina', danger: true, action: () => { call('removeItems', { notes: [id] }); clearSel(); } });
  return items;
}

function linkMenu(id: number): MenuItem[] {
  const li = call('linkInfo', { id });
  if (!li.ok) return [{ title: true, label: li.error! }];
  const copper = !li.media;
  const done = (a: { ok: boolean; error?: string }, text: string) => {
    if (!a.ok) toast(a.error!, 'bad');
    else toast(text, 'ok');
    markTopo();
  };
  const items: MenuItem[] = [{ title: true, label: li.title }];
  if (copper || li.media === 'fiber') {
    items.push(copper
      ? { label: 'Trasforma in fibra ottica', action: () => done(call('media', { link: id, media: 'fiber' }), 'Ora il collegamento è in fibra ottica.') }
      : { label: 'Trasforma in cavo di rame', action: () => done(call('media', { link: id, media: 'copper' }), 'Ora il collegamento è in rame.') });
  }
  if (copper) {
    items.push({
      label: li.cross ? 'Trasforma in cavo dritto' : 'Trasforma in cavo incrociato (cross)',
      action: () => {
        const a = call('linkCross', { id, cross: !li.cross });
        if (!a.ok) toast(a.error!, 'bad');
        else toast(a.message, a.bad ? 'bad' : '');
        markTopo();
      },
    });
  }
  items.push({ sep: true });
  for (const end of [li.a, li.b])
    items.push({ label: `${end.name} ${end.short}`, mono: true, action: () => { select(end.dev); UI.sideOpen.value = true; } });
  items.push({ sep: true });
  items.push({ label: 'Analizza il traffico su questo collegamento', action: () => anaOpen('l' + id) });
  if (li.lossLine) {
    const set = (pct: number | null) => {
      const a = call('setLoss', { link: id, pct });
      if (!a.ok) toast(a.error!, 'bad');
      markTopo();
    };
    items.push({ label: li.lossLine, disabled: true });
    items.push({ label: 'Forza un disturbo leggero (5 %)', action: () => set(5) });
    items.push({ label: 'Forza un disturbo forte (20 %)', action: () => set(20) });
    items.push({ label: 'Torna alla stima', disabled: !li.forced, action: () => set(null) });
  }
  items.push({ sep: true });
  items.push({ label: 'Scollega il cavo', danger: true, action: () => { call('removeItems', { links: [id] }); UI.selLink.value = null; markTopo(); } });
  return items;
}

function tableMenu(x: number, y: number): MenuItem[] {
  const shapes: MenuItem[] = editorInfoOf().shapes.map((s) => ({ label: s.name, action: () => addShape(s.key, x, y) }));
  return [
    { label: 'Aggiungi un dispositivo qui…', action: () => addDeviceDlg(x, y) },
    { label: 'Aggiungi un gruppo di dispositivi qui…', disabled: true, hint: 'Arriva con i modelli di rete pronti' },
    ...(clipFull.value ? [{ label: 'Incolla qui', action: () => pasteClip({ x, y }) }] : []),
    { label: "Aggiungi un'etichetta qui", action: () => addNote('label', x, y) },
    { label: "Aggiungi un'area di testo qui", action: () => addNote('box', x, y) },
    { label: 'Aggiungi una forma qui…', action: () => { window.setTimeout(() => showCtx(lastCtx.x, lastCtx.y, [{ title: true, label: 'Forma' }, ...shapes]), 0); } },
    { sep: true },
    { label: 'Seleziona tutto', action: selectAll },
    { label: 'Disponi senza sovrapposizioni', action: tidyDevs },
    ...(hasTidy() ? [{ label: 'Annulla la disposizione', action: tidyUndo }] : []),
    ...(nSel() > 1 ? [{ label: 'Elimina gli elementi selezionati', danger: true, action: deleteSelection }] : []),
    { sep: true },
    { label: 'Adatta lo schema alla finestra', action: () => tableOf().fit() },
    { label: 'Ingrandisci', action: () => tableOf().zoomAt(ZOOM_STEP) },
    { label: 'Riduci', action: () => tableOf().zoomAt(1 / ZOOM_STEP) },
    { sep: true },
    { label: 'Nomi delle porte', checked: UI.labels.value, action: () => { UI.labels.value = !UI.labels.value; markTopo(); } },
    { label: 'Copertura radio', checked: UI.cover.value, action: () => { UI.cover.value = !UI.cover.value; radioRefresh(); } },
    {
      label: 'Controlla il tipo di cavo (dritto o incrociato)', checked: UI.cableRule.value,
      action: () => {
        const on = !UI.cableRule.value;
        const a = call('options', { cable: on });
        if (!a.ok) return toast(a.error!, 'bad');
        UI.cableRule.value = on;
        markTopo();
        toast(on ? 'Controllo dei cavi attivo: tra due porte dello stesso tipo serve un cavo incrociato.' : 'Controllo dei cavi disattivato: ogni cavo in rame funziona (MDI-X automatico).', '');
      },
    },
    { label: 'Tema scuro', checked: UI.dark.value, action: () => setDark(!UI.dark.value) },
    { sep: true },
    ...iconSetItems(),
  ];
}

export const ICON_SETS: [string, string][] = [['schema', 'Icone: schema'], ['pieno', 'Icone: piene'], ['tessere', 'Icone: tessere'], ['iso', 'Icone: rilievo'], ['iso2', 'Icone: rilievo chiaro']];

function iconSetItems(): MenuItem[] {
  return ICON_SETS.map(([k, label]) => ({
    label, checked: UI.icons.value === k,
    action: () => {
      UI.icons.value = k;
      try {
        localStorage.setItem('velicora.icone', k);
      } catch {}
    },
  }));
}

const lastCtx = { x: 0, y: 0 };
menu.subscribe((m) => {
  if (m) {
    lastCtx.x = m.x;
    lastCtx.y = m.y;
  }
});

