// The PDU dialog: one labelled row per layer of a frame, as the api lists them.
import { call } from '../api';
import { eventTime } from '../fmt';
import { dialog } from '../panels/overlay';
import { toast } from './toast';

export function showPdu(what: { n?: number; flight?: number }) {
  const a = call('pdu', what);
  if (!a.ok) {
    toast(a.error!, 'bad');
    return;
  }
  const rows = a.rows as { k: string; v: string }[];
  dialog.value = {
    title: a.title,
    cls: 'pdu',
    wide: true,
    body: () => (
      <div class="pduBody">
        <div class={'pduLine' + (a.bad ? ' bad' : '')}>t = {eventTime(a.t)}{a.tail}</div>
        <dl class="pduRows">
          {rows.map((r, i) => (
            <div key={i} class={'pduRow l-' + r.k.split(' ')[0].toLowerCase().replace(/[^a-z0-9]/g, '')}>
              <dt>{r.k}</dt>
              <dd>{r.v}</dd>
            </div>
          ))}
        </dl>
      </div>
    ),
    buttons: [{ label: 'Chiudi', primary: true, action: () => {} }],
  };
}
