// Checks the real-time double against the public JavaScript client over the protobuf protocol.
// Usage: node conformance.js <path of the double program>
'use strict';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const readline = require('node:readline');
const { EventEmitter, once } = require('node:events');
function requireInstalled(name) {
  try {
    return require(name);
  } catch (error) {
    console.error(`cannot load ${name}: run scripts/setup (npm ci in ${__dirname})`);
    throw error;
  }
}
const WebSocket = requireInstalled('ws');
const { Centrifuge } = requireInstalled('centrifuge/build/protobuf');

// Generous limit for anything that normally happens within milliseconds (token ttl waits ~1 s).
const WAIT_MS = 15000;

function withDeadline(promise, what) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), WAIT_MS);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

// Resolves with the first emission of `event` whose arguments pass `accept`.
function waitFor(emitter, event, accept = () => true) {
  return withDeadline(new Promise((resolve) => {
    const listener = (...args) => {
      if (accept(...args)) {
        emitter.off(event, listener);
        resolve(args[0]);
      }
    };
    emitter.on(event, listener);
  }), event);
}

class DoubleProcess extends EventEmitter {
  constructor(program) {
    super();
    this.nextId = 1;
    this.answers = new Map();
    this.child = spawn(program, ['--ping-interval', '1'], { stdio: ['pipe', 'pipe', 'inherit'] });
    readline.createInterface({ input: this.child.stdout }).on('line', (line) => {
      const message = JSON.parse(line);
      if (message.event) {
        this.emit(message.event, message);
      } else if (this.answers.has(message.id)) {
        this.answers.get(message.id)(message);
        this.answers.delete(message.id);
      }
    });
  }

  async start() {
    const listening = await waitFor(this, 'listening');
    this.url = listening.url;
  }

  request(op, fields = {}) {
    const id = this.nextId++;
    const answer = new Promise((resolve) => this.answers.set(id, resolve));
    this.child.stdin.write(JSON.stringify({ id, op, ...fields }) + '\n');
    return withDeadline(answer, op).then((message) => {
      assert.equal(message.ok, true, `${op}: ${message.error}`);
      return message;
    });
  }

  command(method, channel) {
    return waitFor(this, 'command', (c) => c.method === method && (!channel || c.channel === channel));
  }

  async stop() {
    this.child.stdin.end();
    await once(this.child, 'exit');
  }
}

function newClient(url, options) {
  return new Centrifuge(url, {
    websocket: WebSocket,
    minReconnectDelay: 10,
    maxReconnectDelay: 100,
    ...options,
  });
}

const decoder = new TextDecoder();

const scenarios = {
  async connectWithTokenAndRefreshAtTtl(server) {
    await server.request('addConnectToken', { token: 'short', user: '7', ttl: 1 });
    await server.request('addConnectToken', { token: 'fresh', user: '7' });
    let refreshes = 0;
    const client = newClient(server.url, {
      token: 'short',
      getToken: async () => { refreshes += 1; return 'fresh'; },
    });
    const refreshed = server.command('refresh');
    client.connect();
    await withDeadline(client.ready(), 'connect');
    await refreshed;
    assert.equal(refreshes, 1);
    const stats = await server.request('stats');
    assert.equal(stats.accepted, 1, 'the refresh must not reconnect');
    assert.equal(client.state, 'connected');
    client.disconnect();
  },

  async unknownTokenIsUnauthorized(server) {
    const client = newClient(server.url, { token: 'nobody' });
    const disconnected = waitFor(client, 'disconnected');
    client.connect();
    const ctx = await disconnected;
    assert.equal(ctx.code, 101);
  },

  async subscribeWithTokenAndRefreshAtTtl(server) {
    await server.request('addConnectToken', { token: 'c1', user: '7' });
    await server.request('addSubscriptionToken', { token: 'sub-short', channel: 'chat:1', ttl: 1 });
    await server.request('addSubscriptionToken', { token: 'sub-fresh', channel: 'chat:1' });
    const client = newClient(server.url, { token: 'c1' });
    let refreshes = 0;
    const sub = client.newSubscription('chat:1', {
      token: 'sub-short',
      getToken: async (ctx) => { refreshes += 1; assert.equal(ctx.channel, 'chat:1'); return 'sub-fresh'; },
    });
    const refreshed = server.command('sub_refresh', 'chat:1');
    sub.subscribe();
    client.connect();
    await withDeadline(sub.ready(), 'subscribe');
    await refreshed;
    assert.equal(refreshes, 1);
    assert.equal(sub.state, 'subscribed');
    client.disconnect();
  },

  async publicationsJoinsAndLeavesArrive(server) {
    await server.request('addConnectToken', { token: 'c2', user: '8', info: { userId: 8, type: 'client' } });
    const chanInfo = { userId: 3, type: 'agent', username: 'Ada', channel: 'chat:2' };
    await server.request('addSubscriptionToken', { token: 's2', channel: 'chat:2', info: chanInfo });
    const client = newClient(server.url, { token: 'c2' });
    const sub = client.newSubscription('chat:2', { token: 's2' });
    const ownJoin = waitFor(sub, 'join');
    sub.subscribe();
    client.connect();
    await withDeadline(sub.ready(), 'subscribe');
    const joined = await ownJoin;
    assert.deepEqual(JSON.parse(decoder.decode(joined.info.chanInfo)), chanInfo);
    assert.equal(joined.info.user, '8');

    const publication = waitFor(sub, 'publication');
    await server.request('publish', { channel: 'chat:2', data: { event: 'typing', eventData: { id: 1 } } });
    assert.deepEqual(JSON.parse(decoder.decode((await publication).data)),
                     { event: 'typing', eventData: { id: 1 } });

    const agent = { channel: 'chat:2', user: '3', client: 'agent-conn', chanInfo };
    const join = waitFor(sub, 'join', (ctx) => ctx.info.user === '3');
    await server.request('join', agent);
    assert.deepEqual(JSON.parse(decoder.decode((await join).info.chanInfo)), chanInfo);
    const leave = waitFor(sub, 'leave');
    await server.request('leave', agent);
    assert.equal((await leave).info.client, 'agent-conn');
    client.disconnect();
  },

  async reconnectsAfterAReconnectClassClose(server) {
    await server.request('addConnectToken', { token: 'c3', user: '9' });
    await server.request('addSubscriptionToken', { token: 's3', channel: 'chat:3' });
    const client = newClient(server.url, { token: 'c3' });
    const sub = client.newSubscription('chat:3', { token: 's3' });
    sub.subscribe();
    client.connect();
    await withDeadline(sub.ready(), 'subscribe');
    const before = (await server.request('stats')).accepted;
    const connecting = waitFor(client, 'connecting');
    const resubscribed = server.command('subscribe', 'chat:3');
    await server.request('close', { code: 3001, reason: 'shutdown' });
    assert.equal((await connecting).code, 3001);
    await resubscribed;
    await withDeadline(sub.ready(), 'resubscribe');
    assert.equal((await server.request('stats')).accepted, before + 1);
    client.disconnect();
  },

  async stopsAfterATerminalClose(server) {
    await server.request('addConnectToken', { token: 'c4', user: '10' });
    const client = newClient(server.url, { token: 'c4', minReconnectDelay: 0, maxReconnectDelay: 0 });
    client.connect();
    await withDeadline(client.ready(), 'connect');
    const disconnected = waitFor(client, 'disconnected');
    await server.request('disconnect', { code: 3500, reason: 'invalid token' });
    const ctx = await disconnected;
    assert.equal(ctx.code, 3500);
    // A probe connection round trip: a wrongful reconnect (delay 0) would have been accepted by now.
    const probe = newClient(server.url, { token: 'c4' });
    probe.connect();
    await withDeadline(probe.ready(), 'probe');
    probe.disconnect();
    assert.equal(client.state, 'disconnected');
  },

  async pingsAreAnswered(server) {
    await server.request('addConnectToken', { token: 'c5', user: '11' });
    const client = newClient(server.url, { token: 'c5' });
    const pong = server.command('pong');
    client.connect();
    await withDeadline(client.ready(), 'connect');
    await pong;
    client.disconnect();
  },
};

async function main() {
  const program = process.argv[2];
  assert.ok(program, 'usage: node conformance.js <double program>');
  let failed = 0;
  for (const [name, scenario] of Object.entries(scenarios)) {
    const server = new DoubleProcess(program);
    try {
      await server.start();
      await scenario(server);
      console.log(`ok   ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`FAIL ${name}: ${error.stack || error}`);
    } finally {
      await server.stop();
    }
  }
  console.log(`${Object.keys(scenarios).length - failed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main();
