// Navigation between the views, and the contract every view follows.
//
// A view is a module in views/, registered by the app script under its navigation name (the
// button's data-tab; its panel is the element "tab-<name>", class "tab"). Every hook is
// optional; the shell calls them as follows:
//
//   mount(panel)            once, when the page loads: wire the panel and the view's dialogs.
//   signedIn(me)            at every sign-in, after the league picker is filled (start of a session).
//   poll()                  at sign-in and every 15 s while signed in (the live-server poll).
//   show()                  each time the view's navigation entry is chosen (the view's loader).
//   leagueChanged(showing)  after the user picked another league; `showing` tells whether this
//                           view is the one on screen.
//   reset()                 at sign-out: forget everything of the signed-out user (rows, cached
//                           answers, open dialogs and overlays, form contents, timers) so the
//                           panel looks as after a fresh load. The next user must see nothing of
//                           the last.
//
// A view reads the selected league from league() when it starts work, and after each wait
// compares league() and sessionNo() (ui.js) again, dropping an answer that no longer belongs.

const FIRST_VIEW = 'servers';

const views = new Map();
let showing = FIRST_VIEW;

export function registerViews(table) {
  for (const [name, view] of Object.entries(table)) views.set(name, view);
}

// Calls one hook on every registered view; a failing view does not stop the others.
export function each(hook, ...args) {
  for (const [name, view] of views) {
    if (typeof view[hook] !== 'function') continue;
    try {
      const r = view[hook](...args);
      if (r && typeof r.catch === 'function') r.catch((e) => console.error(`${name}.${hook}:`, e));
    } catch (e) {
      console.error(`${name}.${hook}:`, e);
    }
  }
}

export function showingView() {
  return showing;
}

// Another league picked: every view hears of it, with whether it is the one showing (the car
// files view reloads always, an administrator view only when it shows).
export function announceLeague() {
  for (const [name, view] of views) {
    if (typeof view.leagueChanged !== 'function') continue;
    Promise.resolve()
      .then(() => view.leagueChanged(name === showing))
      .catch((e) => console.error(`${name}.leagueChanged:`, e));
  }
}

export function mountViews() {
  for (const [name, view] of views) {
    const panel = document.getElementById(`tab-${name}`);
    if (typeof view.mount === 'function') view.mount(panel);
  }
  for (const button of document.querySelectorAll('button.nav[data-tab]')) {
    button.addEventListener('click', () => choose(button.dataset.tab));
  }
}

// Shows a view's panel and marks its entry active, without running its loader.
function display(name) {
  showing = name;
  for (const button of document.querySelectorAll('button.nav')) {
    button.classList.toggle('active', button.dataset.tab === name);
  }
  for (const panel of document.querySelectorAll('.tab')) {
    panel.hidden = panel.id !== `tab-${name}`;
  }
}

// A navigation entry chosen: show the view, then run its loader.
export function choose(name) {
  display(name);
  const view = views.get(name);
  if (view && typeof view.show === 'function') {
    Promise.resolve()
      .then(() => view.show())
      .catch((e) => console.error(`${name}.show:`, e));
  }
}

// Back to the first view, as at page load (sign-out).
export function backToFirst() {
  display(FIRST_VIEW);
}

// The four administrator entries show together, for a user who administers any league.
export function showAdminEntries(on) {
  for (const button of document.querySelectorAll('button.nav[data-admin]')) button.hidden = !on;
}
