// Isolated requests, connect to close: one GET at a time with a pause between
// requests, alternating between the servers given, so that both see the same load.
// Prints one JSON line: {"<name>": median milliseconds, ...}.
//   node isolated.mjs <count> <name>=<port><path> ...
import net from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

const count = Number(process.argv[2]);
const targets = process.argv.slice(3).map((arg) => {
  const [name, rest] = arg.split('=');
  const slash = rest.indexOf('/');
  return { name, port: Number(rest.slice(0, slash)), path: rest.slice(slash), times: [] };
});

function once({ port, path }) {
  return new Promise((resolve, reject) => {
    const start = process.hrtime.bigint();
    let bytes = 0;
    const socket = net.connect({ host: '127.0.0.1', port }, () =>
      socket.write(`GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`));
    socket.on('data', (chunk) => (bytes += chunk.length));
    socket.on('error', reject);
    socket.on('close', () => (bytes > 0 ? resolve(Number(process.hrtime.bigint() - start) / 1e6) : reject(new Error('no answer'))));
  });
}

for (let i = 0; i < count; i++) {
  for (const t of targets) {
    t.times.push(await once(t));
    await sleep(2);
  }
}
const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
console.log(JSON.stringify(Object.fromEntries(targets.map((t) => [t.name, median(t.times)]))));
