// League web API requests of the Account page (profile, e-mail, password, support history) and
// of the beta-tester card that super administrators see in Settings.

const json = (method, body) => ({ method, body: JSON.stringify(body) });

export function accountApi({ apiRequest }) {
  return {
    // PATCH /me with { display_name, driver_name }: the updated user.
    async updateMe(fields) {
      const answer = await apiRequest('/me', json('PATCH', fields));
      return answer && typeof answer.user === 'object' && answer.user !== null ? answer.user : {};
    },
    // The answer's `message`, shown to the user.
    async changeEmail(email, password) {
      const answer = await apiRequest('/me/email', json('POST', { email, password }));
      return answer && typeof answer.message === 'string' ? answer.message : '';
    },
    async changePassword(current, next) {
      await apiRequest('/me/password', json('POST', { current, new: next }));
    },
    // The `donations` array of GET /me/support.
    async mySupport() {
      const answer = await apiRequest('/me/support');
      return Array.isArray(answer && answer.donations) ? answer.donations : [];
    },
    // The three beta requests resolve with the beta object: { link, testers }.
    betaTesters: () => apiRequest('/admin/beta'),
    addBetaTester: (who) => apiRequest('/admin/beta', json('POST', { who })),
    removeBetaTester: (id) => apiRequest(`/admin/beta/${encodeURIComponent(id)}`, { method: 'DELETE' }),
  };
}
