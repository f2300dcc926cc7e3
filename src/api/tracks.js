// League web API requests of the Tracks tab; the upload goes through the chunked upload.

const post = (body) => ({ method: 'POST', body: JSON.stringify(body) });

export function tracksApi({ apiRequest, chunkedUpload }) {
  const base = (league) => `/admin/tracks/${encodeURIComponent(league)}`;
  return {
    adminTracks: (league) => apiRequest(base(league)),
    removeTracks: (league, set, tracks) => apiRequest(`${base(league)}/remove`, post({ set, tracks })),
    switchTrackDay: (league, day) => apiRequest(`${base(league)}/switch`, post({ day })),
    uploadTrackZip: (league, file, set, replace, onProgress, signal) =>
      chunkedUpload(`${base(league)}/uploads`, { name: file.name, size: file.size, set, replace }, file, onProgress, signal),
  };
}
