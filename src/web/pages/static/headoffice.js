'use strict';
// The head office's page: every branch's share within target, the worst hours across branches, and the
// branches that stopped shipping, from /api/v1/head-office (the range of the page's own from and to).
(function () {
  const params = new URLSearchParams(location.search);
  const query = new URLSearchParams();
  ['token', 'from', 'to'].forEach(function (name) {
    if (params.get(name)) query.set(name, params.get(name));
  });

  function row(values) {
    const tr = document.createElement('tr');
    values.forEach(function (v) {
      const td = document.createElement('td');
      td.textContent = v === null || v === undefined ? '–' : String(v);
      tr.append(td);
    });
    return tr;
  }
  function pct(v) {
    return typeof v === 'number' ? v.toFixed(1) + ' %' : null;
  }
  function when(iso) {
    return iso ? new Date(iso).toLocaleString() : 'never';
  }
  function minutes(seconds) {
    if (typeof seconds !== 'number') return null;
    const s = Math.round(seconds);
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }

  function show(answer) {
    document.getElementById('range').textContent = answer.from + ' to ' + answer.to;
    const branches = document.querySelector('#branches tbody');
    branches.replaceChildren.apply(
      branches,
      answer.branches.map(function (b) {
        const tr = row([b.branch, b.branch_name, b.tickets, pct(b.within_target_pct), minutes(b.wait_p90_s), when(b.last_event), when(b.last_batch)]);
        if (!b.shipping) tr.classList.add('silent');
        return tr;
      })
    );
    const silent = answer.branches.filter(function (b) {
      return !b.shipping;
    });
    // The silent ones, the longest silent first; a long list is cut, with how many more there are.
    silent.sort(function (a, b) {
      return String(a.last_batch).localeCompare(String(b.last_batch));
    });
    const shown = silent.slice(0, 30).map(function (b) {
      const item = document.createElement('li');
      item.textContent = b.branch + ' ' + b.branch_name + ': last event ' + when(b.last_event) + ', last batch ' + when(b.last_batch);
      return item;
    });
    if (silent.length > shown.length) {
      const more = document.createElement('li');
      more.textContent = 'and ' + (silent.length - shown.length) + ' more (below, in red)';
      shown.push(more);
    }
    const list = document.getElementById('silent');
    list.replaceChildren.apply(list, shown);
    document.getElementById('all-shipping').textContent = silent.length
      ? ''
      : 'Every branch sent a batch in the last ' + answer.silent_minutes + ' minutes.';
    const hours = document.querySelector('#hours tbody');
    hours.replaceChildren.apply(
      hours,
      answer.worst_hours.map(function (h) {
        return row([h.hour + ':00', h.tickets, pct(h.within_target_pct)]);
      })
    );
    document.getElementById('clocks').textContent = answer.clocks_off.length
      ? answer.clocks_off
          .map(function (c) {
            return c.branch + ' ' + (c.clock_offset_s > 0 ? '+' : '') + c.clock_offset_s + ' s';
          })
          .join('; ')
      : 'Every branch is within 2 minutes of the server.';
  }

  function load() {
    fetch('/api/v1/head-office?' + query.toString())
      .then(function (r) {
        return r.json().then(function (body) {
          if (!r.ok) throw new Error(body.error || r.statusText);
          return body;
        });
      })
      .then(show)
      .catch(function (e) {
        document.getElementById('range').textContent = 'Not available: ' + e.message;
      });
  }
  load();
  setInterval(load, 60000);
})();
