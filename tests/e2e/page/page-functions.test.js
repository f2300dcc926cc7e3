// The shared page functions inside the real web view: the notice, the button guard, links that
// leave through open_url (recorded by a stand-in xdg-open), and esc/mb.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startFake, launch, page, inPage, recordOpenedLinks, API_ORIGIN, SITE_ORIGIN } from './helpers.js';
import { waitFor, waitForPage } from '../support/wait.js';

let fake;
let app;
let p;
let links;

before(async () => {
  fake = await startFake();
  const s = fake.state;
  const ana = s.addUser({ login: 'ana', password: 'pw', name: 'Ana' });
  s.join(ana, s.addLeague({ name: 'Thunder', site: `${SITE_ORIGIN}/leagues/thunder` }));
  links = recordOpenedLinks();
  app = await launch();
  p = page(app);
});

after(async () => {
  if (app) await app.stop();
  if (fake) await fake.stop();
  if (links) links.remove();
});

test('links leave through the default browser, the window stays', async () => {
  await (await p.byId('reset-link')).click();
  await waitFor(() => links.opened().length === 1, { message: 'the first link opened' });
  assert.deepEqual(links.opened(), [`${API_ORIGIN}/forgot-password`]);
  assert.equal(await p.js('return location.href'), 'turnpost://localhost/index.html');
  // A link added later, with something inside it, takes the same road; other addresses do not.
  await p.js(`const a = document.createElement('a'); a.id = 'x-link'; a.href = 'https://example.test/a?b=1';
    a.append(document.createElement('span')); a.firstChild.id = 'x-inner'; a.firstChild.textContent = 'inner';
    document.querySelector('.login-card').append(a);`);
  await (await p.byId('x-inner')).click();
  await waitFor(() => links.opened().length === 2, { message: 'the second link opened' });
  assert.equal(links.opened()[1], 'https://example.test/a?b=1');
});

test('"League site ↗" opens the selected league\'s site', async () => {
  await p.signIn('ana', 'pw', false);
  await p.waitShown('view-app');
  await (await p.byId('open-league')).click();
  await waitFor(() => links.opened().length === 3, { message: 'the league site opened' });
  assert.equal(links.opened()[2], `${SITE_ORIGIN}/leagues/thunder`);
  assert.equal(await p.shown('view-app'), true);
});

test('a refused address shows the command text as a notice', async () => {
  await inPage(app, './ui.js', "await m.openLink('http://plain.example/');");
  await p.waitShown('toast');
  assert.ok((await p.text('toast')).length > 0);
  assert.equal(links.opened().length, 3);
});

test('a newer notice replaces the older and keeps its own 4 seconds', async () => {
  // Timed by the page's own clock, so a slow machine moves every time alike: the second notice
  // comes 2.5 s after the first, and each hiding of the notice is recorded with its time.
  await inPage(app, './ui.js', `const t = document.getElementById('toast');
    window.__toast = { hides: [] };
    new MutationObserver(() => {
      if (t.hidden) window.__toast.hides.push({ at: performance.now(), text: t.textContent });
    }).observe(t, { attributes: true, attributeFilter: ['hidden'] });
    m.toast('first');
    setTimeout(() => {
      window.__toast.second = performance.now();
      m.toast('second');
      window.__toast.text = t.textContent;
    }, 2500);`);
  const seen = await waitForPage(app, () => window.__toast.second !== undefined && window.__toast.hides.at(-1)?.text === 'second' && window.__toast);
  assert.equal(seen.text, 'second', 'the newer text replaces the older');
  // The first notice's timer, due 1.5 s into the second's time, must not hide the second.
  const afterSecond = seen.hides.filter((h) => h.at >= seen.second);
  assert.equal(afterSecond.length, 1, JSON.stringify(seen));
  assert.ok(afterSecond[0].at - seen.second >= 3990, `the second notice showed for its own 4 seconds: ${JSON.stringify(seen)}`);
});

test('busy disables the first button while the work runs and shows a failure as a notice', async () => {
  const seen = await inPage(
    app,
    './ui.js',
    `const form = document.createElement('form');
     form.innerHTML = '<button type="submit">Save</button><button type="button">Other</button>';
     document.body.append(form);
     const states = [];
     await m.busy(form, async () => { states.push(form.querySelector('button').disabled); });
     states.push(form.querySelector('button').disabled);
     await m.busy(form, async () => { throw new Error('Email already taken'); });
     states.push(form.querySelector('button').disabled);
     await m.busy(form, async () => { throw 'plain command text'; });
     form.remove();
     return states;`,
  );
  assert.deepEqual(seen, [true, false, false]);
  assert.equal(await p.text('toast'), 'plain command text');
});

test('esc and mb', async () => {
  const out = await inPage(app, './ui.js', "return [m.esc(`<i a=\"1\">'&`), m.esc(null), m.mb(1048576 * 2.25), m.mb(0)];");
  assert.deepEqual(out, ['&lt;i a=&quot;1&quot;&gt;&#39;&amp;', '', '2.3 MB', '0.0 MB']);
});
