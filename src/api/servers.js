// League web API requests of the Live servers view: the server list and a server's leaderboard.

export function serversApi({ apiRequest }) {
  return {
    // The `servers` array of GET /servers.
    async servers() {
      const answer = await apiRequest('/servers');
      return Array.isArray(answer && answer.servers) ? answer.servers : [];
    },
    leaderboard: (id) => apiRequest(`/servers/${encodeURIComponent(id)}/leaderboard`),
  };
}
