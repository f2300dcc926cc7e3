// The page's road to the desktop core: named commands, progress channels, the running version
// and the league hosts compiled into this build, through the shell's page interface
// (window.__TURNPOST__, put on the page by the shell before any page script runs).
//
//   invoke(name, args)   resolves with the command's reply: a JSON value, or an ArrayBuffer for a
//                        raw-byte reply; rejects with the command's error text itself (a string)
//   channel(onmessage)   a progress channel to pass as an argument (e.g. { progress: ch });
//                        onmessage receives each message, parsed
//   runningVersion()     promise of the running version, or '' when the shell cannot tell it
//   hosts()              { api, site }: the league web API host and the league website host
//                        (host[:port], no scheme)

const shell = globalThis.__TURNPOST__;
const NO_SHELL = 'The desktop shell is not available';

export function invoke(name, args = {}) {
  if (!shell) return Promise.reject(NO_SHELL);
  return shell.invoke(name, args);
}

export function channel(onmessage) {
  if (!shell) throw NO_SHELL;
  const ch = new shell.Channel();
  ch.onmessage = onmessage;
  return ch;
}

let running = null;
export function runningVersion() {
  if (!running) {
    running = shell
      ? Promise.resolve()
          .then(() => shell.version())
          .then((v) => (typeof v === 'string' ? v : ''), () => '')
      : Promise.resolve('');
  }
  return running;
}

export function hosts() {
  const h = shell && shell.hosts;
  return { api: h ? h.api : '', site: h ? h.site : '' };
}
