// The release manifest of the self-updater, "/dorvel/latest.json", and the files it names.
// state.release: null (the default) answers 204, no update; { status, body } answers that.
// The installer itself is a file served with state.serveFile().

export const routes = [
  {
    method: 'GET',
    path: '/dorvel/latest.json',
    handler(ctx) {
      const release = ctx.state.release;
      if (!release) return ctx.send(204);
      return ctx.send(release.status ?? 200, release.body);
    },
  },
];
