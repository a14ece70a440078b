'use strict';
// The dashboard: the hall view as a page, kept live by the server's stream, and today's service levels,
// in Vietnamese or English.
(function () {
  const params = new URLSearchParams(location.search);
  const token = params.get('token') || '';
  const keptEvents = 100;

  function seconds(s, unitMin, unitS) {
    const m = Math.floor(s / 60);
    return m > 0 ? m + ' ' + unitMin + (s % 60 ? ' ' + (s % 60) + ' ' + unitS : '') : s + ' ' + unitS;
  }

  // A refusal as the server names it, said as the reason a press gave no ticket.
  const refusals = {
    en: {
      'key locked': 'the key is locked for the day',
      'printer backlog': 'its printer has too many tickets waiting',
      'outside working hours': 'outside working hours, the closed notice is printed',
      'printer failed': 'the printer did not take the ticket',
      'day file not saved': 'the day file cannot be saved',
    },
    vi: {
      'key locked': 'phím đã bị khóa trong ngày',
      'printer backlog': 'máy in còn quá nhiều vé chờ in',
      'outside working hours': 'ngoài giờ làm việc, in thông báo nghỉ',
      'printer failed': 'máy in không nhận vé',
      'day file not saved': 'không lưu được tệp số của ngày',
    },
  };

  const texts = {
    en: {
      title: 'QuvelCall: the hall',
      heading: 'The hall',
      connecting: 'Connecting…',
      live: 'Live',
      lost: 'Connection lost, reconnecting…',
      headOffice: 'Head office: all branches',
      countersHeading: 'Counters',
      colCounter: 'Counter',
      colFloor: 'Floor',
      colDisplay: 'Display',
      colServing: 'Serving',
      colFor: 'For',
      colServed: 'Served today',
      colInQueue: 'In its queue',
      beforeRestart: 'before the restart',
      waitingHeading: 'Waiting per key',
      colKey: 'Key',
      colWaiting: 'Waiting',
      colDone: 'Done',
      colExpect: 'Wait to expect',
      unknown: 'unknown',
      noWait: 'no wait',
      aboutMinutes: (m) => '≈ ' + m + ' min',
      unitsHeading: 'Units and line',
      line: (state, text) => 'Line: ' + state + (text ? ' (' + text + ')' : ''),
      lineLost: 'lost',
      linePolling: 'polling',
      lineStopped: 'stopped',
      boards: (lines) => 'Boards: ' + lines,
      guide: (text) => 'Guide board: ' + text,
      dispenser: 'dispenser',
      printer: 'printer',
      counter: 'counter',
      controller: 'the controller',
      unit: 'unit',
      pcPrinter: "the PC's printer",
      answers: 'answers',
      silent: 'silent',
      lastTicket: (number, at) => 'last ticket ' + number + ' at ' + at,
      noTicket: 'no ticket printed yet',
      cutShort: (number) => 'ticket ' + number + ' not printed whole',
      fault: (text, at) => 'fault at ' + at + ': ' + text,
      callsHeading: 'Last calls',
      callAt: (number, counter, at) => number + ' at counter ' + counter + ' (' + at + ')',
      levelsHeading: "Today's service levels",
      loading: 'Loading…',
      levelsMissing: 'The service levels are not available.',
      levelsColumns: ['Key', 'Tickets', 'Called', 'Wait p50 (s)', 'Wait p90 (s)', 'Within target %', 'Service p50 (s)'],
      total: 'total',
      eventsHeading: 'Events',
      blank: '[blank]',
      duration: (s) => seconds(s, 'min', 's'),
      refusal: (name) => refusals.en[name] || name,
      events: {
        ticket_issued: (e) =>
          'a customer presses key ' + e.key + ' at dispenser ' + e.dispenser + ': ticket ' + e.number + ', ' + e.waiting + ' waiting',
        ticket_printed: (e, u) => u(e.printer) + ' printed ticket ' + e.number,
        ticket_cut_short: (e, u) => u(e.printer) + ' did not print ticket ' + e.number + ' whole',
        press_refused: (e, u, t) => 'key ' + e.key + ' at dispenser ' + e.dispenser + ' gives no ticket: ' + t('refusal', e.refusal),
        counter_asked: (e) => 'counter ' + e.counter + ' asks for the next number',
        call: (e) => 'counter ' + e.counter + ' is told to call ' + e.number,
        call_repeated: (e) => 'counter ' + e.counter + ' calls ' + e.number + ' again',
        number_finished: (e, u, t) => 'counter ' + e.counter + ' finishes ' + e.number + ' after ' + t('duration', e.service_s),
        number_transferred: (e) => 'counter ' + e.from + ' sends ' + e.number + ' on to counter ' + e.to,
        unit_silent: (e, u) => u(e.unit) + ' does not answer its polls',
        unit_answering: (e, u) => u(e.unit) + ' answers again',
        line_lost: (e) => 'the line is lost' + (e.text ? ': ' + e.text : ''),
        line_back: (e) => 'the line is back' + (e.text ? ' (' + e.text + ')' : ''),
        printer_fault: (e, u) => u(e.printer) + ': ' + e.text,
        display_changed: (e, u, t) => 'counter ' + e.counter + ' display: ' + (e.text || t('blank')),
        board_lines_changed: (e, u, t) => 'the boards show ' + quoted(e.lines, t),
        message_shown: (e) => 'the guide board shows “' + (e.text || '') + '”',
        day_reset: () => 'the day is reset',
        new_day: () => 'a new day begins',
        day_restored: (e) => 'the day ' + e.day + ' is restored from its copy of ' + e.text,
        report_printed: (e, u) => 'the daily report is printed' + (e.text ? ' (' + e.text + ')' : ''),
        settings_changed: (e) => 'settings saved: ' + e.text,
      },
    },
    vi: {
      title: 'QuvelCall: sảnh giao dịch',
      heading: 'Sảnh giao dịch',
      connecting: 'Đang kết nối…',
      live: 'Trực tuyến',
      lost: 'Mất kết nối, đang kết nối lại…',
      headOffice: 'Hội sở: tất cả chi nhánh',
      countersHeading: 'Quầy giao dịch',
      colCounter: 'Quầy',
      colFloor: 'Tầng',
      colDisplay: 'Màn hình',
      colServing: 'Đang phục vụ',
      colFor: 'Thời gian',
      colServed: 'Đã phục vụ hôm nay',
      colInQueue: 'Chờ tại quầy',
      beforeRestart: 'từ trước khi khởi động lại',
      waitingHeading: 'Số đang chờ theo phím',
      colKey: 'Phím',
      colWaiting: 'Đang chờ',
      colDone: 'Đã xong',
      colExpect: 'Thời gian chờ dự kiến',
      unknown: 'chưa rõ',
      noWait: 'không phải chờ',
      aboutMinutes: (m) => '≈ ' + m + ' phút',
      unitsHeading: 'Thiết bị và đường truyền',
      line: (state, text) => 'Đường truyền: ' + state + (text ? ' (' + text + ')' : ''),
      lineLost: 'mất kết nối',
      linePolling: 'đang hoạt động',
      lineStopped: 'đã dừng',
      boards: (lines) => 'Bảng LED: ' + lines,
      guide: (text) => 'Bảng hướng dẫn: ' + text,
      dispenser: 'máy phát số',
      printer: 'máy in',
      counter: 'quầy',
      controller: 'bộ điều khiển',
      unit: 'thiết bị',
      pcPrinter: 'máy in của máy tính',
      answers: 'trả lời',
      silent: 'không trả lời',
      lastTicket: (number, at) => 'vé cuối ' + number + ' lúc ' + at,
      noTicket: 'chưa in vé nào',
      cutShort: (number) => 'vé ' + number + ' in không trọn vẹn',
      fault: (text, at) => 'lỗi lúc ' + at + ': ' + text,
      callsHeading: 'Số vừa gọi',
      callAt: (number, counter, at) => number + ' tại quầy ' + counter + ' (' + at + ')',
      levelsHeading: 'Chất lượng phục vụ hôm nay',
      loading: 'Đang tải…',
      levelsMissing: 'Chưa có số liệu chất lượng phục vụ.',
      levelsColumns: ['Phím', 'Số vé', 'Đã gọi', 'Chờ p50 (giây)', 'Chờ p90 (giây)', 'Đạt chỉ tiêu %', 'Phục vụ p50 (giây)'],
      total: 'tổng',
      eventsHeading: 'Sự kiện',
      blank: '[trống]',
      duration: (s) => seconds(s, 'phút', 'giây'),
      refusal: (name) => refusals.vi[name] || name,
      events: {
        ticket_issued: (e) =>
          'khách bấm phím ' + e.key + ' tại máy phát số ' + e.dispenser + ': số ' + e.number + ', ' + e.waiting + ' người đang chờ',
        ticket_printed: (e, u) => u(e.printer) + ' đã in vé ' + e.number,
        ticket_cut_short: (e, u) => u(e.printer) + ' in vé ' + e.number + ' không trọn vẹn',
        press_refused: (e, u, t) => 'phím ' + e.key + ' tại máy phát số ' + e.dispenser + ' không cấp số: ' + t('refusal', e.refusal),
        counter_asked: (e) => 'quầy ' + e.counter + ' yêu cầu số tiếp theo',
        call: (e) => 'quầy ' + e.counter + ' được giao gọi số ' + e.number,
        call_repeated: (e) => 'quầy ' + e.counter + ' gọi lại số ' + e.number,
        number_finished: (e, u, t) => 'quầy ' + e.counter + ' phục vụ xong số ' + e.number + ' sau ' + t('duration', e.service_s),
        number_transferred: (e) => 'quầy ' + e.from + ' chuyển số ' + e.number + ' sang quầy ' + e.to,
        unit_silent: (e, u) => u(e.unit) + ' không trả lời',
        unit_answering: (e, u) => u(e.unit) + ' trả lời trở lại',
        line_lost: (e) => 'mất đường truyền' + (e.text ? ': ' + e.text : ''),
        line_back: (e) => 'đường truyền hoạt động trở lại' + (e.text ? ' (' + e.text + ')' : ''),
        printer_fault: (e, u) => u(e.printer) + ': ' + e.text,
        display_changed: (e, u, t) => 'màn hình quầy ' + e.counter + ': ' + (e.text || t('blank')),
        board_lines_changed: (e, u, t) => 'bảng LED hiện ' + quoted(e.lines, t),
        message_shown: (e) => 'bảng hướng dẫn hiện “' + (e.text || '') + '”',
        day_reset: () => 'đã đặt lại số trong ngày',
        new_day: () => 'bắt đầu ngày mới',
        day_restored: (e) => 'đã khôi phục ngày ' + e.day + ' từ bản sao lúc ' + e.text,
        report_printed: (e) => 'đã in báo cáo ngày' + (e.text ? ' (' + e.text + ')' : ''),
        settings_changed: (e) => 'đã lưu cài đặt: ' + e.text,
      },
    },
  };

  function quoted(lines, t) {
    const shown = (lines || []).filter(Boolean);
    return shown.length
      ? shown
          .map(function (l) {
            return '“' + l + '”';
          })
          .join(' | ')
      : t('blank');
  }

  const lang = window.qcLang(texts, function () {
    render();
    renderEvents();
    if (levels) showLevels(levels.body, levels.ok);
    showConnection();
  });
  const t = lang.t;

  // A unit by what it is, as the hall's people name it.
  function unitName(address) {
    if (address === 255 || address === 170) return t('dispenser') + ' ' + address;
    if (address === 254 || address === 253) return t('printer') + ' ' + address;
    if (address === 0) return t('pcPrinter');
    if (address >= 1 && address <= 4) return t('counter') + ' ' + address;
    if (address === 12) return t('controller');
    return t('unit') + ' ' + address;
  }

  function clock(iso) {
    return iso ? iso.substring(11, 19) : '';
  }

  // An event as a sentence; one the page does not know yet still reads as its fields, never as JSON.
  function sentence(event) {
    const say = texts[lang.lang()].events[event.type] || texts.en.events[event.type];
    if (say) return say(event, unitName, t);
    return (
      event.type.replace(/_/g, ' ') +
      Object.keys(event)
        .filter(function (k) {
          return k !== 'seq' && k !== 'type' && k !== 'at';
        })
        .map(function (k) {
          const v = event[k];
          return ' ' + k.replace(/_/g, ' ') + ' ' + (typeof v === 'object' && v !== null ? Object.values(v).join(' | ') : v);
        })
        .join(',')
    );
  }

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

  // A printer is never polled: what it last printed and what last went wrong say how it is. The fault
  // counts while nothing printed after it.
  function printerItem(u) {
    const item = document.createElement('li');
    const ticket = u.last_ticket;
    const fault = u.last_fault;
    const parts = [ticket ? t('lastTicket', ticket.number, clock(ticket.at)) : t('noTicket')];
    const faulty = !!fault && (!ticket || Date.parse(fault.at) >= Date.parse(ticket.at));
    if (faulty) parts.push(t('fault', fault.type === 'ticket_cut_short' ? t('cutShort', fault.number) : fault.text, clock(fault.at)));
    item.textContent = unitName(u.unit) + ': ' + parts.join('; ');
    item.classList.toggle('fault', faulty);
    item.classList.toggle('unknown', !ticket && !faulty);
    return item;
  }

  let hall = null;
  function render() {
    if (!hall) return;
    fillTable('#counters tbody', hall.counters, function (c) {
      // A number called before the program started: its time would count the downtime.
      const served = !c.serving ? '' : c.before_restart ? t('beforeRestart') : since(c.since);
      return [c.counter, c.floor, c.display, c.serving || '', served, c.served_today, c.waiting];
    });
    fillTable('#waiting tbody', hall.waiting, function (w) {
      const expect =
        typeof w.expected_wait_min !== 'number' ? t('unknown') : w.expected_wait_min === 0 ? t('noWait') : t('aboutMinutes', w.expected_wait_min);
      return [w.key, w.waiting, w.done, expect];
    });
    const units = document.getElementById('units');
    units.replaceChildren.apply(
      units,
      hall.units.map(function (u) {
        if (u.kind === 'printer') return printerItem(u);
        const item = document.createElement('li');
        item.textContent = unitName(u.unit) + ': ' + (u.answering ? t('answers') : t('silent'));
        if (!u.answering) item.classList.add('silent');
        return item;
      })
    );
    const line = document.getElementById('line');
    line.textContent = t('line', hall.line.lost ? t('lineLost') : hall.line.polling ? t('linePolling') : t('lineStopped'), hall.line.text);
    line.classList.toggle('bad', hall.line.lost || !hall.line.polling);
    document.getElementById('boards').textContent = t('boards', hall.boards.lines.filter(Boolean).join(' | '));
    document.getElementById('guide').textContent = hall.guide ? t('guide', hall.guide.text) : '';
    const calls = document.getElementById('calls');
    calls.replaceChildren.apply(
      calls,
      hall.last_calls.map(function (call) {
        const item = document.createElement('li');
        item.textContent = t('callAt', call.number, call.counter, clock(call.at));
        return item;
      })
    );
  }

  // The latest events, newest first; kept as they came, so a change of language says them again.
  const kept = [];
  function eventItem(event) {
    const item = document.createElement('li');
    item.dataset.seq = String(event.seq);
    item.textContent = '#' + event.seq + ' ' + clock(event.at) + ' ' + sentence(event);
    return item;
  }
  function renderEvents() {
    const list = document.getElementById('events');
    list.replaceChildren.apply(list, kept.map(eventItem));
  }
  function onEvent(event) {
    kept.unshift(event);
    if (kept.length > keptEvents) kept.length = keptEvents;
    const list = document.getElementById('events');
    list.prepend(eventItem(event));
    while (list.children.length > keptEvents) list.lastElementChild.remove();
  }

  let levels = null;
  function showLevels(body, ok) {
    levels = { body: body, ok: ok };
    const box = document.getElementById('levels');
    if (!ok) {
      const p = document.createElement('p');
      p.textContent = body && body.error ? body.error : t('levelsMissing');
      box.replaceChildren(p);
      return;
    }
    const table = document.createElement('table');
    table.id = 'levels-table';
    const head = document.createElement('tr');
    t('levelsColumns').forEach(function (text) {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = text;
      head.append(th);
    });
    const thead = document.createElement('thead');
    thead.append(head);
    const tbody = document.createElement('tbody');
    (body.rows || []).concat(body.total ? [Object.assign({}, body.total, { key: t('total') })] : []).forEach(function (r) {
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

  let connected = null;
  function showConnection() {
    if (connected !== null) document.getElementById('connection').textContent = connected ? t('live') : t('lost');
  }
  window.qcLive({
    token: token,
    onHall: function (h) {
      hall = h;
      render();
    },
    onEvent: onEvent,
    onConnection: function (up) {
      connected = up;
      showConnection();
    },
  });
})();
