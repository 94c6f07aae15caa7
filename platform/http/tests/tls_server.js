// Test TLS server: one port speaking HTTP/2 (HTTP/1.1 allowed), one speaking HTTP/1.1 only.
// Prints {"h2": port, "h1": port} once both listen; exits when its standard input closes.
'use strict';
const fs = require('fs');
const http2 = require('http2');
const https = require('https');

const [certPath, keyPath] = process.argv.slice(2);
const tls = { cert: fs.readFileSync(certPath), key: fs.readFileSync(keyPath) };

function answer(req, res) {
  const body = JSON.stringify({ data: { protocol: req.httpVersion, path: req.url } });
  res.writeHead(200, { 'content-type': 'application/json' });
  res.end(body);
}

const h2 = http2.createSecureServer({ ...tls, allowHTTP1: true }, answer);
const h1 = https.createServer({ ...tls, ALPNProtocols: ['http/1.1'] }, answer);
h2.listen(0, '127.0.0.1', () => {
  h1.listen(0, '127.0.0.1', () => {
    process.stdout.write(JSON.stringify({ h2: h2.address().port, h1: h1.address().port }) + '\n');
  });
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
