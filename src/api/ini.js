// League web API requests of expert .ini mode: a reading job and a writing job.

const post = (body) => ({ method: 'POST', body: JSON.stringify(body) });

export function iniApi({ apiRequest }) {
  const base = (league) => `/admin/servers/${encodeURIComponent(league)}/ini`;
  return {
    iniRead: (league, file, backup) => apiRequest(`${base(league)}/read`, post({ file, backup })),
    iniWrite: (league, file, text, hash) => apiRequest(base(league), post({ file, text, hash })),
  };
}
