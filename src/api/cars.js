// League web API request of the Car Files view: a league's roster of car files.

export function carsApi({ apiRequest }) {
  return {
    // The `cars` array of GET /leagues/{id}/cars.
    async leagueCars(leagueId) {
      const answer = await apiRequest(`/leagues/${encodeURIComponent(leagueId)}/cars`);
      return Array.isArray(answer && answer.cars) ? answer.cars : [];
    },
  };
}
