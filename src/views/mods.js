// Mods (tab-mods): the race server's mods and AI cars, for league administrators.
// The view's hooks (mount, signedIn, poll, show, leagueChanged, reset) are described in
// shell/nav.js; this view has none yet, so its panel shows only its heading.
export {};
