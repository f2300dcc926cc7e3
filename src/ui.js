// The page functions every view uses: $, esc, mb, toast, busy, openLink and league().

import { openUrl, failureText } from './api.js';
import { megabytes } from './rules/text.js';

export { esc } from './shell/texts.js';
export { league, currentUser, sessionNo } from './shell/state.js';

export function $(id) {
  return document.getElementById(id);
}

// A byte count as megabytes of 1,048,576 bytes with one decimal and " MB".
export function mb(bytes) {
  return megabytes(bytes);
}

const TOAST_MS = 4000;
let toastTimer = null;

// Shows a notice for 4 seconds; a newer one replaces the text and restarts the time.
export function toast(msg) {
  const el = $('toast');
  el.textContent = String(msg);
  el.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    el.hidden = true;
  }, TOAST_MS);
}

// Disables the form's first button while fn runs; a failure becomes a notice.
export async function busy(form, fn) {
  const button = form.querySelector('button');
  if (button) button.disabled = true;
  try {
    await fn();
  } catch (e) {
    toast(failureText(e));
  } finally {
    if (button) button.disabled = false;
  }
}

// Opens a web address in the default browser.
export async function openLink(url) {
  try {
    await openUrl(url);
  } catch (e) {
    toast(failureText(e));
  }
}

// Makes an element with a class and text (never markup) and optional attributes.
export function el(tag, { cls, text, attrs } = {}, ...children) {
  const node = document.createElement(tag);
  if (cls) node.className = cls;
  if (text !== undefined && text !== null) node.textContent = String(text);
  if (attrs) for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v);
  for (const c of children) if (c) node.append(c);
  return node;
}
