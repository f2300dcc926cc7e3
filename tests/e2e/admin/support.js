// What the end-to-end tests of the Tracks and Mods tabs and the .ini dialog share, on top of the
// race-day views' support: the web view's yes/no question answered from a list (and every
// question kept), a file picked in a file box, the league picker, and waits on the fake.
import fs from 'node:fs';
import path from 'node:path';
import { By } from 'selenium-webdriver';
import { waitUntil } from '../views/support.js';
import { waitFor } from '../support/wait.js';

export * from '../views/support.js';

// From now on window.confirm records its question and answers the next of `answers` (yes once
// they run out).
export async function answerQuestions(driver, answers = []) {
  await driver.executeScript(`
    window.__questions = window.__questions || [];
    window.__answers = arguments[0].slice();
    window.confirm = (q) => { window.__questions.push(String(q)); return window.__answers.length ? window.__answers.shift() : true; };`,
  answers);
}

// The questions asked since the last call.
export async function questions(driver) {
  return driver.executeScript('const q = window.__questions || []; window.__questions = []; return q;');
}

// Picks a real file in a file box, as the file dialog would.
export async function pickFile(driver, css, file) {
  await driver.findElement(By.css(css)).sendKeys(file);
  await waitUntil(driver, 'const i = document.querySelector(arguments[0]); return i.files.length === 1 && i.files[0].name === arguments[1];',
    { args: [css, path.basename(file)], message: `file picked in ${css}` });
}

export function writeFile(dir, name, bytes) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  return file;
}

export async function pickLeague(driver, id) {
  await driver.executeScript("const p = document.getElementById('league-pick'); p.value = String(arguments[0]); p.dispatchEvent(new Event('change'));", id);
}

// Waits until the fake has answered `n` requests of a method and path; answers them.
export function requestsSeen(fake, method, p, n = 1) {
  const answered = () => fake.requests(method, p).filter((r) => r.status !== null);
  return waitFor(() => answered().length >= n && answered(), { message: `${n} ${method} ${p} answered` });
}

// A visible element's text, or null when it (or a parent) is hidden.
export const SHOWN = "const e = document.getElementById(arguments[0]); return e && !e.closest('[hidden]') ? e.textContent : null;";
