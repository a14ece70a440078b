'use strict';
// The head office's page: every branch's share within target, the worst hours across branches, and the
// branches that stopped shipping, from /api/v1/head-office (the range of the page's own from and to), in
// Vietnamese or English.
(function () {
  const texts = {
    en: {
      title: 'QuvelCall: the head office',
      heading: 'The head office',
      loading: 'Loading…',
      silentHeading: 'Branches not shipping',
      hoursHeading: 'Worst hours',
      clocksHeading: 'Clocks off',
      branchesHeading: 'Branches',
      colHour: 'Hour',
      colTickets: 'Tickets',
      colWithin: 'Within target',
      colBranch: 'Branch',
      colName: 'Name',
      colWaitP90: 'Wait p90',
      colLastEvent: 'Last event',
      colLastBatch: 'Last batch',
      range: (from, to) => from + ' to ' + to,
      never: 'never',
      silentLine: (branch, name, event, batch) => branch + ' ' + name + ': last event ' + event + ', last batch ' + batch,
      more: (n) => 'and ' + n + ' more (below, in red)',
      allShipping: (minutes) => 'Every branch sent a batch in the last ' + minutes + ' minutes.',
      clocksFine: 'Every branch is within 2 minutes of the server.',
      notAvailable: (why) => 'Not available: ' + why,
    },
    vi: {
      title: 'QuvelCall: hội sở',
      heading: 'Hội sở',
      loading: 'Đang tải…',
      silentHeading: 'Chi nhánh không gửi dữ liệu',
      hoursHeading: 'Những giờ kém nhất',
      clocksHeading: 'Đồng hồ bị lệch',
      branchesHeading: 'Các chi nhánh',
      colHour: 'Giờ',
      colTickets: 'Số vé',
      colWithin: 'Đạt chỉ tiêu',
      colBranch: 'Chi nhánh',
      colName: 'Tên',
      colWaitP90: 'Chờ p90',
      colLastEvent: 'Sự kiện cuối',
      colLastBatch: 'Lần gửi cuối',
      range: (from, to) => from + ' đến ' + to,
      never: 'chưa bao giờ',
      silentLine: (branch, name, event, batch) => branch + ' ' + name + ': sự kiện cuối ' + event + ', lần gửi cuối ' + batch,
      more: (n) => 'và ' + n + ' chi nhánh nữa (bên dưới, màu đỏ)',
      allShipping: (minutes) => 'Mọi chi nhánh đã gửi dữ liệu trong ' + minutes + ' phút qua.',
      clocksFine: 'Đồng hồ của mọi chi nhánh lệch không quá 2 phút so với máy chủ.',
      notAvailable: (why) => 'Không có số liệu: ' + why,
    },
  };
  let shownAnswer = null;
  let failure = null;
  const lang = window.qcLang(texts, function () {
    if (shownAnswer) show(shownAnswer);
    else if (failure) showFailure(failure);
  });
  const t = lang.t;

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
    return iso ? new Date(iso).toLocaleString(lang.locale()) : t('never');
  }
  function minutes(seconds) {
    if (typeof seconds !== 'number') return null;
    const s = Math.round(seconds);
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }

  function show(answer) {
    shownAnswer = answer;
    document.getElementById('range').textContent = t('range', answer.from, answer.to);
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
      item.textContent = t('silentLine', b.branch, b.branch_name, when(b.last_event), when(b.last_batch));
      return item;
    });
    if (silent.length > shown.length) {
      const more = document.createElement('li');
      more.textContent = t('more', silent.length - shown.length);
      shown.push(more);
    }
    const list = document.getElementById('silent');
    list.replaceChildren.apply(list, shown);
    document.getElementById('all-shipping').textContent = silent.length ? '' : t('allShipping', answer.silent_minutes);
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
      : t('clocksFine');
  }

  function showFailure(message) {
    failure = message;
    document.getElementById('range').textContent = t('notAvailable', message);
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
        showFailure(e.message);
      });
  }
  load();
  setInterval(load, 60000);
})();
