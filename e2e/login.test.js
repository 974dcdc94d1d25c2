'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, launchBrowser, newPhone, screen, shot } = require('./harness');

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  const exit = await server?.stop();
  // A clean stop on SIGTERM, with nothing reported by the leak check of our own code.
  assert.deepEqual(exit, { code: 0, signal: null }, server?.log());
});

async function login(page, { id = 'DEMO', loja = '001', usuario = '002', senha = 'carlos' } = {}) {
  const form = screen(page, 'UnimLoginForm1');
  await form.locator('[data-name="edtIdentificacao"]').fill(id);
  await form.locator('[data-name="edtLoja"]').fill(loja);
  await form.locator('[data-name="edtUsuario"]').fill(usuario);
  await form.locator('[data-name="edtSenha"]').fill(senha);
  await form.locator('[data-name="UnimButton1"]').tap();
}

async function messageAndOk(page) {
  const box = page.locator('[data-message]');
  await box.waitFor();
  const text = await box.locator('[data-message-text]').textContent();
  await box.locator('[data-answer="ok"]').tap();
  await box.waitFor({ state: 'hidden' });
  return text;
}

test('the first page comes after the start pause and shows the login', async () => {
  const page = await newPhone(browser);
  const started = Date.now();
  const answer = page.waitForResponse((r) => r.url().endsWith('/api/session'));
  await page.goto(server.url);
  await answer;
  assert.ok(Date.now() - started >= 2000, 'answered before the 2 s pause');
  const form = screen(page, 'UnimLoginForm1');
  await form.waitFor();
  assert.equal(await form.locator('[data-caption]').textContent(), 'Força de Vendas');
  assert.equal(await page.title(), 'Brivane Força Vendas');
  assert.equal(await form.locator('[data-name="edtSenha"]').getAttribute('type'), 'password');
  await shot(page, 'login');
  await page.close();
});

test('each failed login says why and stays on the login', async () => {
  const page = await newPhone(browser);
  await page.goto(server.url);
  const cases = [
    [{ id: '' }, 'Erro de conexão!  Verifique dados'],
    [{ id: '../DEMO' }, 'Erro de conexão!  Verifique dados'],
    [{ senha: 'errada' }, 'Usuário/Senha Invalida!'],
    [{ loja: '777' }, 'Loja Invalida!'],
  ];
  for (const [fields, message] of cases) {
    await login(page, fields);
    assert.equal(await messageAndOk(page), message);
    await screen(page, 'UnimLoginForm1').waitFor();
  }
  await shot(page, 'login-failed');
  await page.close();
});

test('a good login shows the menu with the store and the salesperson', async () => {
  const page = await newPhone(browser);
  await page.goto(server.url);
  await login(page, { id: ' demo ', loja: ' 001', usuario: '002 ', senha: 'carlos' });
  const menu = screen(page, 'MainmForm');
  await menu.waitFor();
  assert.equal(await menu.locator('[data-caption]').textContent(), 'SANTA LUZIA ATACAREJO - CENTRO');
  assert.equal(await menu.locator('[data-name="UnimButtonGarcom"]').textContent(),
    'Vendedor: CARLOS EDUARDO LIMA');
  assert.equal(await screen(page, 'UnimLoginForm1').isVisible(), false);
  // The trimmed store code went back into its field; the typed identification is upper case.
  assert.equal(await page.locator('[data-name="edtLoja"]').inputValue(), '001');
  assert.equal(await page.locator('[data-name="edtIdentificacao"]').inputValue(), ' DEMO ');
  await shot(page, 'menu');
  await page.close();
});

test('a reload ends the old session and shows the login again', async () => {
  const page = await newPhone(browser);
  await page.goto(server.url);
  await login(page);
  await screen(page, 'MainmForm').waitFor();
  const oldToken = await page.evaluate(() => Object.values(sessionStorage).find((v) => /^[0-9a-f]{32}$/.test(v)));
  assert.ok(oldToken, 'the page keeps its token in the tab');
  await page.reload();
  await screen(page, 'UnimLoginForm1').waitFor();
  const res = await page.request.post(`${server.url}api/event`, {
    data: { token: oldToken, seq: 99, screen: 'MainmForm', control: 'UnimButton3', event: 'click', values: {} },
  });
  assert.equal(res.status(), 404);
  assert.match(server.log(), /ended.*reload/);
  assert.doesNotMatch(server.log(), new RegExp(oldToken));
  await page.close();
});

test('with the server gone the page says so and keeps retrying', async () => {
  const own = await startServer(['--start-pause', '0']);
  const page = await newPhone(browser);
  await page.goto(own.url);
  await screen(page, 'UnimLoginForm1').waitFor();
  await own.stop();
  await login(page);
  await page.getByText('Connection Error').waitFor();
  await page.getByText('Retrying...').waitFor();
  await shot(page, 'connection-error');
  await page.close();
});
