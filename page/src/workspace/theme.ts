// "Tema scuro": a class on the document that swaps the colour variables,
// remembered beside the other view preferences.
import { UI } from '../state';

export const THEME_KEY = 'velicora.tema';

export function setDark(on: boolean) {
  UI.dark.value = on;
  document.documentElement.classList.toggle('dark', on);
  try {
    if (on) localStorage.setItem(THEME_KEY, 'scuro');
    else localStorage.removeItem(THEME_KEY);
  } catch {}
}

// Anything but "scuro" under the key is the light theme.
export function readTheme() {
  let on = false;
  try {
    on = localStorage.getItem(THEME_KEY) === 'scuro';
  } catch {}
  UI.dark.value = on;
  document.documentElement.classList.toggle('dark', on);
}
