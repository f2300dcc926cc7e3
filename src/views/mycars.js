// My Garage (tab-mycars): the user's uploaded cars and the car dialog.
// The view's hooks (mount, signedIn, poll, show, leagueChanged, reset) are described in
// shell/nav.js; this view has none yet, so its panel shows only its heading.
export {};
