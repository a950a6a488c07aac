// The project's server: the types the page needs, the gzipped copy only to clients that take it and
// always the build's bytes once unpacked, and nothing outside the site.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const http = require('node:http');
const zlib = require('node:zlib');

const url = process.env.VANTORELLE_URL;
if (!url) throw new Error('VANTORELLE_URL is not set: run scripts/test-web.sh');

function get(path, headers = {}) {
  return new Promise((resolve, reject) => {
    const request = http.get(new URL(url), { path, headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
        body: Buffer.concat(chunks) }));
    });
    request.on('error', reject);
  });
}

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

test('files come with their type, packed only for clients that take gzip, and unpack to the build\'s bytes',
  async () => {
    const build = JSON.parse((await get('/build.json')).body);
    const cases = [
      { path: '/vantorelle.wasm', encoding: 'gzip, deflate, br', type: 'application/wasm', packed: true },
      { path: '/vantorelle.wasm?v=' + build.version, encoding: 'gzip', type: 'application/wasm', packed: true },
      { path: '/vantorelle.wasm', encoding: undefined, type: 'application/wasm', packed: false },
      { path: '/vantorelle.wasm', encoding: 'gzip;q=0, identity', type: 'application/wasm', packed: false },
      { path: '/vantorelle.js', encoding: 'gzip', type: 'text/javascript', packed: true },
      { path: '/common.data', encoding: 'gzip', type: 'application/octet-stream', packed: true },
      { path: '/index.html', encoding: 'gzip', type: 'text/html; charset=utf-8', packed: false },
    ];
    for (const c of cases) {
      const name = `${c.path} (Accept-Encoding: ${c.encoding})`;
      const response = await get(c.path, c.encoding ? { 'Accept-Encoding': c.encoding } : {});
      assert.equal(response.status, 200, name);
      assert.equal(response.headers['content-type'], c.type, name);
      assert.equal(response.headers['cache-control'], 'no-store', name);
      assert.equal(response.headers['content-encoding'], c.packed ? 'gzip' : undefined, name);
      assert.equal(Number(response.headers['content-length']), response.body.length, name);
      const bytes = c.packed ? zlib.gunzipSync(response.body) : response.body;
      const file = build.files[c.path.slice(1).split('?')[0]];
      assert.equal(bytes.length, file.size, name);
      assert.equal(sha256(bytes), file.sha256, name);
      if (c.packed) assert.ok(response.body.length < bytes.length, `${name}: the copy is smaller`);
    }
  });

test('paths out of the site are refused', async () => {
  for (const path of ['/../README.md', '/%2e%2e/%2e%2e/README.md', '/..%2f..%2fREADME.md', '/missing.wasm']) {
    const response = await get(path, { 'Accept-Encoding': 'gzip' });
    assert.equal(response.status, 404, path);
  }
});
