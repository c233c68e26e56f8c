// The inspector's Browser tab on the built page: a page fetched through the
// simulated network, its status texts while loading (also paused), a hostile
// page shown inert, links followed inside the tab, and failures.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { api, devPos, launch, open, ready } from './lib.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

// What the server's page holds: a heading styled by its own style element,
// and everything that must not run or load.
const HOSTILE = [
  '<style>h1 { color: rgb(1, 2, 3); }</style>',
  '<h1 id="t">Ciao dal laboratorio</h1>',
  '<script>parent.__pwned = "script"</script>',
  '<img id="pic" src="x" onerror="parent.__pwned = \'onerror\'">',
  '<iframe id="inner" srcdoc="<script>parent.parent.__pwned = \'iframe\'</script>"></iframe>',
  '<a id="js" href=" JaVa\tScRiPt:parent.__pwned = \'link\'">trucco</a>',
  '<a id="next" href="/prova?kb=2">dati di prova</a>',
  '<a id="mail" href="mailto:anna@lab">posta</a>',
  '<form id="find" action="/cerca"><input id="q" name="q" value=""><button id="go">Cerca</button></form>',
  '<form id="send" action="/invio" method="post"><input name="nome" value="anna"><button id="post">Invia</button></form>',
].join('\n');

async function lab(page) {
  const pc = (await api(page, 'addDevice', { type: 'pc', x: 220, y: 220 })).id;
  const web = (await api(page, 'addDevice', { type: 'srv-web', x: 480, y: 220 })).id;
  await api(page, 'connect', { a: pc, pa: 'eth0', b: web, pb: 'eth0' });
  await api(page, 'hostForm', { id: pc, ip: '10.0.0.1', mask: '24' });
  await api(page, 'hostForm', { id: web, ip: '10.0.0.80', mask: '24' });
  const set = await api(page, 'cfg', { id: web, path: ['httpd', 'html'], value: HOSTILE });
  assert.equal(set.ok, true, JSON.stringify(set));
  await page.waitForFunction(() => !!document.querySelector('.dev[data-dev="1"] .tileBg'));
  const p = await devPos(page, pc);
  await page.mouse.click(p.x, p.y);
  await page.waitForSelector(`.side[data-dev="${pc}"] .insp`);
  await page.click('.inspTabs button:text-is("Browser")');
  await page.waitForSelector('.browserTab');
  return { pc, web };
}

const status = (page) => page.textContent('.browserStatus');
const waitStatus = (page, text, timeout = 20000) =>
  page.waitForFunction((t) => document.querySelector('.browserStatus')?.textContent === t, text, { timeout });

async function visit(page, address) {
  await page.click('.browserBar input');
  await page.keyboard.press('Control+A');
  await page.keyboard.type(address);
  await page.keyboard.press('Enter');
}

// The document inside the page frame, read from the tab's side.
const inFrame = (page, fn) => page.evaluate(fn);

test('a page arrives through the network and shows inert', async () => {
  const { page, errors, net } = await open(browser);
  await ready(page);
  await lab(page);

  await visit(page, '10.0.0.80');
  assert.equal(await page.inputValue('.browserBar input'), 'http://10.0.0.80', 'an address without a scheme is a web address');
  await waitStatus(page, 'Connessione a 10.0.0.80 sulla porta 80…');
  await waitStatus(page, '200 OK · risposta di WEB1 (10.0.0.80)');
  await page.waitForFunction(() => document.querySelector('.browserPage')?.contentDocument?.getElementById('t'));

  const seen = await inFrame(page, () => {
    const f = document.querySelector('.browserPage');
    const d = f.contentDocument;
    return {
      sandbox: f.getAttribute('sandbox'),
      heading: d.getElementById('t').textContent,
      color: d.defaultView.getComputedStyle(d.getElementById('t')).color,
      scripts: d.querySelectorAll('script').length,
      frames: d.querySelectorAll('iframe, object, embed, frame').length,
      onerror: d.getElementById('pic')?.getAttribute('onerror') ?? null,
      jsHref: d.getElementById('js')?.getAttribute('href') ?? null,
      csp: d.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content') ?? '',
      pwned: window.__pwned ?? null,
    };
  });
  assert.equal(seen.sandbox.includes('allow-scripts'), false);
  assert.equal(seen.heading, 'Ciao dal laboratorio');
  assert.equal(seen.color, 'rgb(1, 2, 3)', 'the page keeps its own style');
  assert.equal(seen.scripts, 0);
  assert.equal(seen.frames, 0);
  assert.equal(seen.onerror, null);
  assert.equal(seen.jsHref, null);
  assert.match(seen.csp, /default-src 'none'/);
  assert.equal(seen.pwned, null, 'nothing of the page ran');

  // the cleaned link does nothing; a mail link is refused; a web link opens here
  const box = await page.locator('.browserPage').boundingBox();
  const at = async (id) => page.evaluate((i) => {
    const r = document.querySelector('.browserPage').contentDocument.getElementById(i).getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  }, id);
  let p = await at('js');
  await page.mouse.click(box.x + p.x, box.y + p.y);
  p = await at('mail');
  await page.mouse.click(box.x + p.x, box.y + p.y);
  await waitStatus(page, 'Il browser simulato apre solo indirizzi http:// e https:// della rete.');
  p = await at('next');
  await page.mouse.click(box.x + p.x, box.y + p.y);
  await waitStatus(page, '200 OK · risposta di WEB1 (10.0.0.80)');
  await page.waitForFunction(() => document.querySelector('.browserPage')?.contentDocument?.body?.textContent?.includes('(2 kB di dati di prova)'));
  assert.equal(await page.evaluate(() => window.__pwned ?? null), null);

  // a form sends its fields: GET in the address, POST as form data
  await visit(page, '10.0.0.80');
  await page.waitForFunction(() => document.querySelector('.browserPage')?.contentDocument?.getElementById('q'));
  p = await at('q');
  await page.mouse.click(box.x + p.x, box.y + p.y);
  await page.keyboard.type('rete');
  await page.keyboard.press('Enter');
  await waitStatus(page, '404 Not Found · risposta di WEB1 (10.0.0.80)');
  await page.waitForFunction(() => document.querySelector('.browserPage')?.contentDocument?.body?.textContent?.includes('non esiste la pagina /cerca?q=rete.'));
  await visit(page, '10.0.0.80');
  await page.waitForFunction(() => document.querySelector('.browserPage')?.contentDocument?.getElementById('post'));
  p = await at('post');
  await page.mouse.click(box.x + p.x, box.y + p.y);
  await page.waitForFunction(() => document.querySelector('.browserPage')?.contentDocument?.body?.textContent?.includes('non esiste la pagina /invio.'));
  const posted = (await api(page, 'events')).events.filter((e) => e.at === 'WEB1' && /^POST \/invio/.test(e.info ?? ''));
  assert.equal(posted.length, 1, 'the server received the POST');

  // the image of the page was stopped by the frame's policy, and nothing else went wrong
  const csp = (e) => /violates the following Content Security Policy/.test(e);
  assert.ok(errors.some((e) => csp(e) && e.includes("img-src data:")), errors.join('\n'));
  assert.deepEqual(errors.filter((e) => !csp(e)), []);
  assert.deepEqual(net, [], 'the page loaded nothing from outside');
});

test('while paused the tab says how to go on; failures say why', async () => {
  const { page, errors } = await open(browser);
  await ready(page);
  await lab(page);

  await page.click('button[aria-label="Metti in pausa"]');
  await visit(page, 'http://10.0.0.80/');
  await waitStatus(page, 'Ricerca di 10.0.0.80… Premi «Passo» per far avanzare i frame.');
  await page.click('.stepBtn');
  await waitStatus(page, 'Connessione a 10.0.0.80 sulla porta 80…');
  await page.click('button[aria-label="Fai scorrere il tempo"]');
  await waitStatus(page, '200 OK · risposta di WEB1 (10.0.0.80)');

  await visit(page, 'https://10.0.0.80/');
  await waitStatus(page, '200 OK · risposta di WEB1 (10.0.0.80) · connessione cifrata, certificato di WEB1');

  await visit(page, 'http://10.0.0.1/');
  await waitStatus(page, 'Impossibile aprire 10.0.0.1: connessione rifiutata: il servizio è spento su quel server.');
  assert.equal(await page.getAttribute('.browserStatus', 'class'), 'browserStatus bad');
  await visit(page, 'http://nessun posto/');
  await waitStatus(page, 'Indirizzo non valido. Il browser simulato apre pagine http:// e https://, ad esempio http://web.lab/');
  await visit(page, 'http://web.lab/');
  await waitStatus(page, "Impossibile aprire web.lab: su questo PC non è impostato un server DNS: aggiungilo nella scheda Configurazione oppure usa l'indirizzo IP.");
  assert.deepEqual(errors.filter((e) => !/violates the following Content Security Policy/.test(e)), []);
});
