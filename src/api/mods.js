// League web API requests of the Mods tab; the AI car upload goes through the chunked upload.

const post = (body) => ({ method: 'POST', body: JSON.stringify(body) });

export function modsApi({ apiRequest, chunkedUpload }) {
  const base = (league) => `/admin/mods/${encodeURIComponent(league)}`;
  return {
    adminMods: (league) => apiRequest(base(league)),
    removeMods: (league, mods) => apiRequest(`${base(league)}/remove`, post({ mods })),
    addMod: (league, mod) => apiRequest(`${base(league)}/add`, post({ mod })),
    requestMod: (league, name, url) => apiRequest(`${base(league)}/request`, post({ name, url })),
    uploadAiZip: (league, file, mod, onProgress, signal) =>
      chunkedUpload(`${base(league)}/ai-uploads`, { name: file.name, size: file.size, mod }, file, onProgress, signal),
  };
}
