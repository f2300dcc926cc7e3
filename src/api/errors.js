// The error a failed league web API request rejects with.

export class ApiError extends Error {
  // message: the answer's `error` text, or "Server said <status>" when it has none.
  // status: the HTTP status number. beta: true when the answer's `beta` field is true.
  constructor(message, status, beta = false) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.beta = beta === true;
  }

  // Builds the error from an answer's status and its parsed body (anything, or null).
  static fromAnswer(status, body) {
    const b = body && typeof body === 'object' && !Array.isArray(body) ? body : {};
    const text = typeof b.error === 'string' && b.error !== '' ? b.error : `Server said ${status}`;
    return new ApiError(text, status, b.beta === true);
  }
}

// The text of a failure as the user reads it: an Error's message (an ApiError is one), or the
// plain text a desktop command rejects with.
export function failureText(e) {
  if (e instanceof Error) return e.message;
  if (e && typeof e === 'object' && typeof e.message === 'string') return e.message;
  return String(e);
}
