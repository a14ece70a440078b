'use strict';
// The dashboard: the hall view as a page, kept live by the server's stream, and today's service levels.
(function () {
  const params = new URLSearchParams(location.search);
  const token = params.get('token') || '';
  const events = document.getElementById('events');
  const keptEvents = 100;

  function cell(row, text) {
    const td = document.createElement('td');
    td.textContent = text === null || text === undefined ? '' : String(text);
    row.append(td);
  }

  // One row per item, its cells the values valuesOf gives, in place of the table body's rows.
  function fillTable(selector, items, valuesOf) {
    const body = document.querySelector(selector);
    body.replaceChildren.apply(
      body,
      items.map(function (item) {
        const row = document.createElement('tr');
        valuesOf(item).forEach(function (v) {
          cell(row, v);
        });
        return row;
      })
    );
  }

  function since(iso) {
    if (!iso) return '';
    const seconds = Math.max(0, Math.round((Date.now() - Date.parse(iso)) / 1000));
    const m = Math.floor(seconds / 60);
    return m + ':' + String(seconds % 60).padStart(2, '0');
  }

  let hall = null;
  function render() {
    if (!hall) return;
    fillTable('#counters tbody', hall.counters, function (c) {
      return [c.counter, c.floor, c.display, c.serving || '', since(c.since), c.served_today, c.waiting];
    });
    fillTable('#waiting tbody', hall.waiting, function (w) {
      const expect =
        typeof w.expected_wait_min !== 'number' ? 'unknown' : w.expected_wait_min === 0 ? 'no wait' : '≈ ' + w.expected_wait_min + ' min';
      return [w.key, w.waiting, w.done, expect];
    });
    const units = document.getElementById('units');
    units.replaceChildren.apply(
      units,
      hall.units.map(function (u) {
        const item = document.createElement('li');
        item.textContent = u.kind + ' ' + u.unit + (u.answering ? ': answers' : ': silent');
        if (!u.answering) item.classList.add('silent');
        return item;
      })
    );
    const line = document.getElementById('line');
    line.textContent =
      'Line: ' + (hall.line.lost ? 'lost' : hall.line.polling ? 'polling' : 'stopped') + (hall.line.text ? ' (' + hall.line.text + ')' : '');
    line.classList.toggle('bad', hall.line.lost || !hall.line.polling);
    document.getElementById('boards').textContent = 'Boards: ' + hall.boards.lines.filter(Boolean).join(' | ');
    document.getElementById('guide').textContent = hall.guide ? 'Guide board: ' + hall.guide.text : '';
    const calls = document.getElementById('calls');
    calls.replaceChildren.apply(
      calls,
      hall.last_calls.map(function (call) {
        const item = document.createElement('li');
        item.textContent = call.number + ' at counter ' + call.counter + ' (' + call.at.substring(11, 19) + ')';
        return item;
      })
    );
  }

  function onEvent(event) {
    const item = document.createElement('li');
    const copy = Object.assign({}, event);
    delete copy.seq;
    delete copy.type;
    delete copy.at;
    item.textContent = '#' + event.seq + ' ' + event.at.substring(11, 19) + ' ' + event.type + ' ' + JSON.stringify(copy);
    events.prepend(item);
    while (events.children.length > keptEvents) events.lastElementChild.remove();
  }

  function showLevels(body, ok) {
    const box = document.getElementById('levels');
    if (!ok) {
      const p = document.createElement('p');
      p.textContent = body && body.error ? body.error : 'The service levels are not available.';
      box.replaceChildren(p);
      return;
    }
    const table = document.createElement('table');
    const head = document.createElement('tr');
    ['Key', 'Tickets', 'Called', 'Wait p50 (s)', 'Wait p90 (s)', 'Within target %', 'Service p50 (s)'].forEach(function (t) {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = t;
      head.append(th);
    });
    const thead = document.createElement('thead');
    thead.append(head);
    const tbody = document.createElement('tbody');
    (body.rows || []).concat(body.total ? [Object.assign({ key: 'total' }, body.total)] : []).forEach(function (r) {
      const row = document.createElement('tr');
      [r.key, r.tickets, r.called, r.wait_p50_s, r.wait_p90_s, r.within_target_pct, r.service_p50_s].forEach(function (v) {
        cell(row, typeof v === 'number' ? Math.round(v * 10) / 10 : v);
      });
      tbody.append(row);
    });
    table.append(thead, tbody);
    box.replaceChildren(table);
  }

  function loadLevels() {
    const day = new Date();
    const today = day.getFullYear() + '-' + String(day.getMonth() + 1).padStart(2, '0') + '-' + String(day.getDate()).padStart(2, '0');
    const headers = token ? { Authorization: 'Bearer ' + token } : {};
    fetch('/api/v1/service-levels?from=' + today + '&to=' + today + '&by=key', { headers: headers })
      .then(function (r) {
        return r.json().then(function (body) {
          showLevels(body, r.ok);
        });
      })
      .catch(function () {
        showLevels(null, false);
      });
  }
  loadLevels();
  setInterval(loadLevels, 60000);

  // The head office's page is there when this program has a central database to read.
  fetch('/head-office?token=' + encodeURIComponent(token), { method: 'HEAD' }).then(function (r) {
    if (!r.ok) return;
    const link = document.getElementById('head-office');
    link.href = '/head-office?token=' + encodeURIComponent(token);
    document.getElementById('head-office-row').hidden = false;
  });
  setInterval(render, 1000);

  window.qcLive({
    token: token,
    onHall: function (h) {
      hall = h;
      render();
    },
    onEvent: onEvent,
    onConnection: function (up) {
      document.getElementById('connection').textContent = up ? 'Live' : 'Connection lost, reconnecting…';
    },
  });
})();
