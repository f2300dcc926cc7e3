// League web API requests that bring a mod or track archive from a league's race server.

export function contentApi({ apiRequest }) {
  return {
    contentRequest: (server, kind, name) =>
      apiRequest('/content/request', { method: 'POST', body: JSON.stringify({ server, kind, name }) }),
    contentJob: (id) => apiRequest(`/content/jobs/${encodeURIComponent(id)}`),
  };
}
