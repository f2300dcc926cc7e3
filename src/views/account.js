// Account (tab-account): the user's profile, e-mail, password and donations.
// The view's hooks (mount, signedIn, poll, show, leagueChanged, reset) are described in
// shell/nav.js; this view has none yet, so its panel shows only its heading.
export {};
