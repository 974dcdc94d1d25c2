// Starts the real server on a private demo installation and opens phone-sized pages on it.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const root = path.resolve(__dirname, '..');
const serverBin = process.env.SERVER_BIN || path.join(root, 'build/src/server/forcavendas');
const outputDir = path.join(__dirname, 'output');
fs.mkdirSync(outputDir, { recursive: true });

// An installation as the store has it: ../BrivaneWeb.ini beside the working folder.
function makeInstallation() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'e2e-store-'));
  const store = path.join(dir, 'brivane', 'DEMO', 'dados', 'estoque.fdb');
  fs.mkdirSync(path.dirname(store), { recursive: true });
  fs.mkdirSync(path.join(dir, 'run'));
  execFileSync(path.join(root, 'src/storedb/create-store-db'), [store, '--demo'], { stdio: 'ignore' });
  fs.writeFileSync(path.join(dir, 'BrivaneWeb.ini'),
    `[Rest]\nProtocolo=Local\nPasta=${path.join(dir, 'brivane')}/\n`);
  return dir;
}

async function startServer(extraArgs = []) {
  const dir = makeInstallation();
  const proc = spawn(serverBin, ['--listen', '127.0.0.1', '--port', '0', ...extraArgs], {
    cwd: path.join(dir, 'run'),
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`server did not start:\n${log}`)), 30000);
    proc.stderr.on('data', (chunk) => {
      log += chunk;
      const m = /serving on port (\d+)/.exec(log);
      if (m) { clearTimeout(timer); resolve(Number(m[1])); }
    });
    proc.on('exit', (code) => { clearTimeout(timer); reject(new Error(`server exited ${code}:\n${log}`)); });
  });
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    url: `http://127.0.0.1:${port}/`,
    port,
    log: () => log,
    // Stops it the way the store does; the exit code tells whether it shut down cleanly.
    async stop() {
      if (proc.exitCode === null) proc.kill('SIGTERM');
      const result = await exited;
      fs.rmSync(dir, { recursive: true, force: true });
      return result;
    },
  };
}

async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// A phone: 390 × 844 with touch.
async function newPhone(browser) {
  const context = await browser.newContext({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
    locale: 'pt-BR',
  });
  return context.newPage();
}

function screen(page, name) {
  return page.locator(`[data-screen="${name}"]`);
}

async function shot(page, name) {
  await page.screenshot({ path: path.join(outputDir, `${name}.png`) });
}

module.exports = { startServer, launchBrowser, newPhone, screen, shot };
