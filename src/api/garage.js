// League web API requests of My Garage: the user's cars, deleting one, and the car upload (a
// multipart form sent by XMLHttpRequest, so that it reports its progress).

import { ApiError } from './errors.js';

export const UNREACHABLE = 'Could not reach Vetrix. Check your connection.';

// apiRequest: the JSON road; token(): the bearer token or null; apiBase: API_BASE;
// makeXhr(): a new XMLHttpRequest (a fake in tests).
export function garageApi({ apiRequest, token, apiBase, makeXhr }) {
  // Sends `form` (FormData) by POST to `path`; resolves with the parsed answer, rejects with an
  // ApiError (the answer's `error`, or "Server said <status>") or the unreachable text.
  function upload(path, form, onProgress) {
    return new Promise((resolve, reject) => {
      const xhr = makeXhr();
      xhr.open('POST', apiBase + path);
      const t = token();
      if (t) xhr.setRequestHeader('Authorization', `Bearer ${t}`);
      xhr.upload.onprogress = (e) => {
        if (e.lengthComputable && e.total > 0 && onProgress) onProgress(e.loaded / e.total);
      };
      xhr.onload = () => {
        let body = {};
        try {
          body = JSON.parse(xhr.responseText);
        } catch {
          body = {};
        }
        if (body === null || typeof body !== 'object') body = {};
        if (xhr.status < 300) resolve(body);
        else reject(ApiError.fromAnswer(xhr.status, body));
      };
      xhr.onerror = () => reject(new Error(UNREACHABLE));
      xhr.onabort = () => reject(new Error(UNREACHABLE));
      xhr.send(form);
    });
  }

  return {
    // The `cars` array of GET /me/cars.
    async myCars() {
      const answer = await apiRequest('/me/cars');
      return Array.isArray(answer && answer.cars) ? answer.cars : [];
    },
    async deleteCar(id) {
      await apiRequest(`/me/cars/${encodeURIComponent(id)}`, { method: 'DELETE' });
    },
    // A new car (id null) or an edit of car `id`.
    saveCar(id, form, onProgress) {
      const path = id === null || id === undefined ? '/me/cars' : `/me/cars/${encodeURIComponent(id)}`;
      return upload(path, form, onProgress);
    },
  };
}
