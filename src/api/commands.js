// One small wrapper per desktop command. Each rejects with the command's error text (a plain
// string), except where noted.

import { fraction } from '../rules/text.js';

// The last component of a path written with "\" or "/".
export function baseName(path) {
  const parts = String(path).split(/[\\/]/);
  return parts[parts.length - 1];
}

function hasDir(gameDir) {
  return typeof gameDir === 'string' && gameDir !== '';
}

export function createCommands({ bridge, token }) {
  const call = (name, args = {}) => bridge.invoke(name, args);
  // A channel that hands each Progress record to onProgress as a fraction (0 while total is 0).
  const progressTo = (onProgress) =>
    bridge.channel((p) => {
      if (onProgress) onProgress(fraction(p && p.done, p && p.total));
    });

  return {
    async openUrl(url) {
      await call('open_url', { url });
    },
    detectGameDir: () => call('detect_game_dir'),
    listSeries: (gameDir) => call('list_series', { gameDir }),
    listTracks: async (gameDir) => (hasDir(gameDir) ? call('list_tracks', { gameDir }) : []),
    listPlayers: async (gameDir) => (hasDir(gameDir) ? call('list_players', { gameDir }) : []),
    scanCars: (gameDir, mod) => call('scan_cars', { gameDir, modName: mod }),
    async downloadCar(gameDir, mod, car, onProgress) {
      await call('download_car', {
        gameDir,
        modName: mod,
        url: car.url,
        file: car.file,
        sha256: car.sha256,
        token: token(),
        progress: progressTo(onProgress),
      });
    },
    async installContent(gameDir, kind, name, sha256, onProgress) {
      await call('install_content', { gameDir, kind, name, sha256, token: token(), progress: progressTo(onProgress) });
    },
    pickCarFile: (gameDir, modName) => call('pick_car_file', { gameDir: gameDir ?? '', modName: modName ?? '' }),
    async readCarFile(path) {
      const bytes = await call('read_car_file', { path });
      return new File([bytes], baseName(path), { type: 'application/octet-stream' });
    },
    // False, without a call, with no game folder; false when the command fails.
    async nr2003NeedsAdmin(gameDir) {
      if (!hasDir(gameDir)) return false;
      try {
        return (await call('nr2003_needs_admin', { gameDir })) === true;
      } catch {
        return false;
      }
    },
    async launchNr2003(gameDir, server, player, password) {
      await call('launch_nr2003', {
        gameDir,
        ip: server.ip,
        port: server.port,
        modName: server.mod,
        sierra: server.sierra ?? 0,
        player: player ?? '',
        password: password ?? '',
        hbr: Boolean(server.hbr),
      });
      return 'NR2003 is starting…';
    },
    checkUpdate: () => call('check_update'),
    async installUpdate(onProgress) {
      await call('install_update', { progress: progressTo(onProgress) });
    },
  };
}
