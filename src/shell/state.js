// The signed-in user and the selected league.

import { selectedLeague } from './texts.js';

let me = null;
let session = 0;

// The signed-in user's record, or null while signed out.
export function currentUser() {
  return me;
}

// Counts sign-ins and sign-outs. A view notes it before a wait and drops the answer when it
// changed meanwhile, so nothing of one user's session lands in the next one.
export function sessionNo() {
  return session;
}

export function setUser(user) {
  me = user;
  session += 1;
}

// The selected league (a UserLeague), or null while signed out or in no league.
export function league() {
  if (!me) return null;
  const pick = document.getElementById('league-pick');
  return selectedLeague(me.leagues, pick ? pick.value : '');
}
