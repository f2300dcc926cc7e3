// The style sheet of the league admin console (job lines, the Race Server form), linked once.
export function useAdminStyles() {
  if (document.getElementById('admin-css')) return;
  const link = document.createElement('link');
  link.id = 'admin-css';
  link.rel = 'stylesheet';
  link.href = new URL('./admin.css', import.meta.url).href;
  document.head.append(link);
}
