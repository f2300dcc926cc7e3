// Replays (tab-replays): the race server's replays and the replay overlay, for league administrators.
// The view's hooks (mount, signedIn, poll, show, leagueChanged, reset) are described in
// shell/nav.js; this view has none yet, so its panel shows only its heading.
export {};
