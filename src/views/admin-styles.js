// The style sheet of the league admin console (job lines, the Race Server form), linked once.
import { linkSheet } from './styles.js';

export function useAdminStyles() {
  linkSheet('admin-css', new URL('./admin.css', import.meta.url).href);
}
