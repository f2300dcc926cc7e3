// League web API requests of the League Finder: every league with its series, and applying to one.

export function finderApi({ apiRequest }) {
  return {
    // The `leagues` array of GET /finder.
    async finder() {
      const answer = await apiRequest('/finder');
      return Array.isArray(answer && answer.leagues) ? answer.leagues : [];
    },
    // Any successful answer counts; its body is not read.
    async applyLeague(id, note) {
      await apiRequest(`/leagues/${encodeURIComponent(id)}/apply`, {
        method: 'POST',
        body: JSON.stringify({ note }),
      });
    },
  };
}
