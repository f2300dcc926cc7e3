// League web API request of the race-server jobs: a job in its current state.

export function jobsApi({ apiRequest }) {
  return {
    // The `job` of GET /admin/jobs/{id} (undefined when the answer names none).
    async serverJob(id) {
      const answer = await apiRequest(`/admin/jobs/${encodeURIComponent(id)}`);
      return answer && typeof answer === 'object' ? answer.job : undefined;
    },
  };
}
