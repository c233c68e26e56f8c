// The editor's dialogs: placing a device (hardware and specifications), the
// list of every type, the texts of notes and groups, renaming, deleting a
// group with what it holds.
import { call } from '../../api';
import { UI, W, type Note } from '../../state';
import { toast } from '../toast';
import { askText, confirmDlg, dialog } from '../../panels/overlay';
import { paletteGroups, typeName, GLYPH_COLOR, GLYPH_SVG, glyphOf } from '../catalog';
import { clearSel, markTopo, select, setTool } from '../editor';

type ChoiceForm = { key: string; label: string; value: string; choices: [string, string][] }[];

// Placing asks a server for its hardware, then a type with terminal
// specifications for them; "Salta" keeps the defaults, "Annulla" places nothing.
// With `ask` false the device comes with its defaults at once.
export function insertAt(type: string, x: number, y: number, ask = true) {
  const at = { type, x: Math.round(x), y: Math.round(y) };
  const place = (choices: { hw?: Record<string, string>; spec?: Record<string, string> }) => {
    const a = call('addDevice', { ...at, ...choices });
    if (!a.ok) {
      toast(a.error!, 'bad');
      return;
    }
    setTool('select');
    select(a.id);
    UI.sideOpen.value = true;
  };
  if (!ask) return place({});
  const f = call('placeForm', { type });
  if (!f.ok) return toast(f.error!, 'bad');
  const t = W.typeByKey.get(type);
  const name = t ? typeName(t) : type;
  const steps: { key: 'hw' | 'spec'; title: string; form: ChoiceForm }[] = [];
  if (f.hw) steps.push({ key: 'hw', title: `Hardware del server · ${name}`, form: f.hw });
  if (f.spec) steps.push({ key: 'spec', title: `Specifiche · ${name}`, form: f.spec });
  const chosen: { hw?: Record<string, string>; spec?: Record<string, string> } = {};
  const next = (i: number) => {
    if (i >= steps.length) {
      dialog.value = null;
      return place(chosen);
    }
    const s = steps[i];
    const values: Record<string, string> = Object.fromEntries(s.form.map((e) => [e.key, e.value]));
    const last = i === steps.length - 1;
    dialog.value = {
      title: s.title,
      cls: 'placeDlg',
      body: () => (
        <div class="choiceForm">
          {s.form.map((e) => (
            <label key={e.key} class="field">
              <span>{e.label}</span>
              <select name={e.key} onChange={(ev) => (values[e.key] = (ev.target as HTMLSelectElement).value)}>
                {e.choices.map(([v, shown]) => <option key={v} value={v} selected={v === e.value}>{shown}</option>)}
              </select>
            </label>
          ))}
        </div>
      ),
      buttons: [
        { label: 'Annulla', action: () => {} },
        { label: 'Salta', action: () => (next(i + 1), false) },
        { label: last ? 'Aggiungi' : 'Avanti', primary: true, action: () => ((chosen[s.key] = values), next(i + 1), false) },
      ],
    };
  };
  next(0);
}

// Successive devices spread around the centre of the view.

export function addDeviceDlg(x: number, y: number) {
  const groups = paletteGroups(W.types, W.groups);
  dialog.value = {
    title: 'Aggiungi un dispositivo',
    wide: true,
    body: () => (
      <div class="addList">
        {groups.map((g) => (
          <section key={g.key}>
            <h3>{g.name}</h3>
            <div class="addGrid">
              {g.types.map((t) => (
                <button key={t.key} class="addItem" onClick={() => {
                  dialog.value = null;
                  insertAt(t.key, x, y);
                }}>
                  <TypeIcon type={t.key} />
                  <span>{typeName(t)}</span>
                </button>
              ))}
            </div>
          </section>
        ))}
      </div>
    ),
    buttons: [{ label: 'Annulla', action: () => {} }],
  };
}

export function TypeIcon({ type, size = 34 }: { type: string; size?: number }) {
  const t = W.typeByKey.get(type);
  const g = glyphOf(t);
  return (
    <svg class="typeIcon" width={size} height={size} viewBox="-24 -24 48 48" aria-hidden="true">
      <rect x="-22" y="-22" width="44" height="44" rx="12" fill={GLYPH_COLOR[g]} />
      <g stroke="#fff" dangerouslySetInnerHTML={{ __html: GLYPH_SVG[g] }} />
    </svg>
  );
}

export function editNote(id: number, fresh = false) {
  const n = W.notes.find((q) => q.id === id) ?? (call('notes').notes as Note[]).find((q) => q.id === id);
  if (!n) return;
  if (n.kind === 'shape' && n.group) return groupRename(id);
  if (n.kind === 'shape') return;
  askText(n.kind === 'label' ? 'Etichetta' : 'Area di testo', 'Testo', n.text, (v) => {
    const a = call('noteSet', { id, text: v });
    if (!a.ok) {
      toast(a.error!, 'bad');
      return false;
    }
    markTopo();
  }, { multiline: n.kind === 'box', okLabel: fresh ? 'Aggiungi' : 'Salva' });
}

export function groupRename(id: number) {
  const n = W.notes.find((q) => q.id === id);
  if (!n) return;
  askText('Rinomina il gruppo', 'Nome del gruppo (al massimo 40 caratteri)', n.text, (v) => {
    const a = call('noteSet', { id, text: v });
    if (!a.ok) {
      toast(a.error!, 'bad');
      return false;
    }
    markTopo();
  }, { max: 40 });
}


export function groupDelete(n: Note) {
  const items = call('groupItems', { id: n.id });
  const names = items.ok ? (items.devs as number[]).map((d) => W.byId.get(d)?.hostname).filter(Boolean) : [];
  confirmDlg('Eliminare il gruppo?', (
    <>
      <p>La zona «{n.text}» verrà eliminata insieme a ciò che contiene.</p>
      {names.length > 0 && <p>Dispositivi: {names.join(', ')}.</p>}
    </>
  ), 'Elimina', () => {
    call('groupDelete', { id: n.id, content: true });
    clearSel();
  });
}


export function renameDlg(id: number) {
  const d = W.byId.get(id);
  if (!d) return;
  // the engine's renaming rule decides: no limit of the page's own
  askText('Rinomina ' + d.hostname, 'Nuovo nome', d.hostname, (v) => {
    const a = call('rename', { id, name: v });
    if (!a.ok) return 'Non si può: ' + a.error + '.';
    markTopo();
  });
}

