// Numbers as the page shows them. JavaScript's own rounding, in one place.

// Seconds with a fixed number of decimals and a point ("t = 1.5 s").
export function secs(ms: number, digits: number): string {
  return (ms / 1000).toFixed(digits);
}

export function clockText(ms: number): string {
  return 't = ' + secs(ms, 1) + ' s';
}

export function eventTime(ms: number): string {
  return secs(ms, 2) + ' s';
}

// The counter above the event list, longest form first.
export function counterForms(total: number, shown: number): string[] {
  if (shown === 0) return [''];
  return [
    `${total} frame ricevuti, ultimi ${shown} in elenco · clic su una riga per aprire la PDU`,
    `${total} frame ricevuti, ultimi ${shown} in elenco`,
    `${total} frame`,
    `${total}`,
  ];
}
