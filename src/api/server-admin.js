// League web API requests of the Race Server tab: the admin answer, a server folder's inventory,
// saving the settings (with or without a restart) and restarting the race server.

export function serverAdminApi({ apiRequest }) {
  const base = (league) => `/admin/servers/${encodeURIComponent(league)}`;
  return {
    adminServer: (league) => apiRequest(base(league)),
    // The `installed` of the folder answer: the folder's inventory, or null.
    async serverFolder(league, dir) {
      const answer = await apiRequest(`${base(league)}/folder?dir=${encodeURIComponent(dir)}`);
      return answer && typeof answer === 'object' && answer.installed ? answer.installed : null;
    },
    saveServer: (league, settings, reboot) =>
      apiRequest(base(league), { method: 'POST', body: JSON.stringify({ settings, reboot: reboot === true }) }),
    rebootServer: (league) => apiRequest(`${base(league)}/reboot`, { method: 'POST' }),
  };
}
