// What a dashboard written against mqtt.js reads from kalmir serve: a client nobody here wrote,
// subscribed to the broker of running services, each on a simulated unit of its own. For each
// unit's line it makes calls on the unit (through the unit's control FIFO) and checks the call
// messages, the retained last call and status a client that comes later finds, and the Home
// Assistant discovery configs; then one service stops and only its own status says offline.
// Usage: node mqtt_reader.mjs PORT UNITS, UNITS a JSON list of {label, dir, pid, name}: the
// line's label, the unit's folder (with unit.ctl), the service's PID and the phone book's name
// for the number 4951234. The process's TZ must be the services' own.
import fs from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';
import mqtt from 'mqtt';

const port = Number(process.argv[2]);
const units = JSON.parse(process.argv[3]);
const url = `mqtt://127.0.0.1:${port}`;
const guard = 30000;  // against hanging only: a loaded machine may be slow

// The label's code as the README gives it: letters, digits and '-' as they are, '_' doubled,
// each other byte '_' and two lower-case hex digits.
function labelCode(label) {
  let out = '';
  for (const byte of Buffer.from(label, 'utf8')) {
    const c = String.fromCharCode(byte);
    if (/[A-Za-z0-9-]/.test(c)) out += c;
    else if (c === '_') out += '__';
    else out += '_' + byte.toString(16).padStart(2, '0');
  }
  return out;
}
const baseOf = (label) => (label === '-' ? 'kalmir' : `kalmir/line/${labelCode(label)}`);

// A client that keeps every message it gets; until(test) waits for one that passes.
async function reader(topics) {
  const client = await mqtt.connectAsync(url, { clean: true, reconnectPeriod: 0 });
  const got = [];
  const waiting = [];
  client.on('message', (topic, payload, packet) => {
    got.push({ topic, text: payload.toString('utf8'), retain: packet.retain });
    for (const w of waiting.splice(0)) w();
  });
  await client.subscribeAsync(topics, { qos: 1 });
  const until = (what, test) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no message: ${what}`)), guard);
      const look = () => {
        const found = got.find(test);
        if (found) {
          clearTimeout(timer);
          resolve(found);
        } else {
          waiting.push(look);
        }
      };
      look();
    });
  return { client, got, until };
}

const json = (message) => JSON.parse(message.text);
const pad = (n) => String(n).padStart(2, '0');

// The local offset of the process's zone at a moment, as an ISO 8601 suffix.
function offsetAt(date) {
  const minutes = -date.getTimezoneOffset();
  const a = Math.abs(minutes);
  return `${minutes < 0 ? '-' : '+'}${pad(Math.floor(a / 60))}:${pad(a % 60)}`;
}

function checkCall(call, unit, day, hour, minute) {
  const code = labelCode(unit.label);
  assert.equal(call.number, '4951234');
  assert.equal(call.name, unit.name);
  assert.equal(call.line, unit.label);
  assert.equal(call.late, false);
  assert.match(call.datetime, new RegExp(`^\\d{4}-03-${pad(day)}T${pad(hour)}:${pad(minute)}$`));
  // The moment, with the zone's offset: what a reader in another zone needs.
  assert.match(call.timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$/);
  const moment = new Date(call.timestamp);
  assert.ok(!Number.isNaN(moment.getTime()), `timestamp ${call.timestamp} does not parse`);
  // A date-time without an offset is local time to Date: the same moment.
  assert.equal(moment.getTime(), new Date(call.datetime).getTime(), 'timestamp is not datetime');
  assert.ok(call.timestamp.endsWith(offsetAt(moment)), `${call.timestamp}: not the zone's offset`);
  const id = call.id.match(/^(.+):(\d+):(\d+)$/);
  assert.ok(id, `id ${call.id}`);
  assert.equal(id[1], code);
  return { stamp: id[2], record: Number(id[3]) };
}

function checkDiscovery(configs, unit, allIds) {
  const code = labelCode(unit.label);
  const base = baseOf(unit.label);
  const node = `kalmir_${code}`;
  const want = {
    [`homeassistant/sensor/${node}/last_caller/config`]: ['sensor', `${base}/last_call`],
    [`homeassistant/sensor/${node}/last_call_time/config`]: ['sensor', `${base}/last_call`],
    [`homeassistant/event/${node}/call/config`]: ['event', `${base}/call`],
  };
  for (const [topic, [domain, stateTopic]] of Object.entries(want)) {
    const message = configs.find((m) => m.topic === topic);
    assert.ok(message, `no discovery config ${topic}`);
    assert.ok(message.retain, `${topic} is not retained`);
    const config = json(message);
    assert.equal(typeof config.unique_id, 'string');
    assert.ok(config.unique_id.startsWith(`${node}_`), config.unique_id);
    assert.ok(!allIds.has(config.unique_id), `unique_id ${config.unique_id} twice`);
    allIds.add(config.unique_id);
    assert.match(config.default_entity_id, new RegExp(`^${domain}\\.kalmir_[a-z0-9_]+$`));
    assert.ok(!('object_id' in config), `${topic} still has object_id`);
    assert.equal(config.availability_topic, `${base}/status`);
    assert.equal(config.payload_available, 'online');
    assert.equal(config.payload_not_available, 'offline');
    assert.equal(config.state_topic, stateTopic);
    assert.equal(config.origin.name, 'kalmir');
    assert.deepEqual(config.device.identifiers, [node]);
    if (topic.endsWith('/last_call_time/config')) {
      assert.equal(config.device_class, 'timestamp');
      assert.match(config.value_template, /value_json\.timestamp/);
    }
    if (domain === 'event') {
      assert.ok(Array.isArray(config.event_types) && config.event_types.includes('call'),
        `event_types ${JSON.stringify(config.event_types)}`);
    }
  }
}

const live = await reader(['kalmir/#', 'homeassistant/#']);
for (const unit of units) {
  await live.until(`${unit.label}: online`, (m) => m.topic === `${baseOf(unit.label)}/status` && m.text === 'online');
}

// Two calls from the same number on each line: two messages, two events.
const last = new Map();
for (const [i, unit] of units.entries()) {
  const base = baseOf(unit.label);
  const ids = [];
  for (const minute of [10 + i, 20 + i]) {
    fs.writeFileSync(path.join(unit.dir, 'unit.ctl'), `add 4951234 1 2 3 9 ${minute}\n`);
    const message = await live.until(`${unit.label}: the call at 9:${minute}`, (m) =>
      m.topic === `${base}/call` && json(m).time === ` 9:${minute}`);
    assert.equal(message.retain, false, 'a call is an event, not a state');
    ids.push(checkCall(json(message), unit, 2, 9, minute));
    last.set(unit.label, message.text);
  }
  assert.equal(ids[0].stamp, ids[1].stamp);
  assert.equal(ids[1].record, ids[0].record + 1, 'the second call is the next record');
}
// Nothing of one line under the other's topics.
for (const unit of units) {
  const mine = live.got.filter((m) => m.topic === `${baseOf(unit.label)}/call`);
  assert.equal(mine.length, 2, `${unit.label}: ${mine.length} call messages`);
  for (const m of mine) assert.equal(json(m).line, unit.label);
}

// A dashboard that starts now: the retained state of each line.
const later = await reader(['kalmir/#', 'homeassistant/#']);
const allIds = new Set();
for (const unit of units) {
  const base = baseOf(unit.label);
  const lastCall = await later.until(`${unit.label}: last_call`, (m) => m.topic === `${base}/last_call`);
  assert.ok(lastCall.retain);
  assert.deepEqual(json(lastCall), JSON.parse(last.get(unit.label)));
  const status = await later.until(`${unit.label}: status`, (m) => m.topic === `${base}/status`);
  assert.ok(status.retain);
  assert.equal(status.text, 'online');
  const node = `kalmir_${labelCode(unit.label)}`;
  for (const entity of ['sensor/' + node + '/last_caller', 'sensor/' + node + '/last_call_time', 'event/' + node + '/call']) {
    await later.until(`${unit.label}: ${entity}`, (m) => m.topic === `homeassistant/${entity}/config`);
  }
  checkDiscovery(later.got.filter((m) => m.topic.startsWith('homeassistant/')), unit, allIds);
}
await later.client.endAsync();

// The last unit's service stops: its status says so, the others' stay online.
const stopping = units[units.length - 1];
process.kill(stopping.pid, 'SIGTERM');
await live.until(`${stopping.label}: offline`, (m) => m.topic === `${baseOf(stopping.label)}/status` && m.text === 'offline');
const after = await reader(['kalmir/#']);
for (const unit of units) {
  const status = await after.until(`${unit.label}: status`, (m) => m.topic === `${baseOf(unit.label)}/status`);
  assert.equal(status.text, unit === stopping ? 'offline' : 'online', `${unit.label}'s status`);
}
await after.client.endAsync();
await live.client.endAsync();
console.log(`mqtt.js: ${units.map((u) => JSON.stringify(u.label)).join(' and ')} read as a dashboard reads them`);
