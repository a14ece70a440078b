'use strict';
// The hall's live stream for the pages: a snapshot first, then every event once, in order. After a
// lost connection it comes back with the last seq it saw and gets what it missed; when the server no
// longer keeps that far back it sends a fresh snapshot ("resync") and the events after it.
window.qcLive = function (options) {
  let last = null;
  let socket = null;
  let delay = 250;
  const maxDelay = 1000;

  function url() {
    const params = new URLSearchParams();
    if (last !== null) params.set('since', String(last));
    if (options.token) params.set('token', options.token);
    const query = params.toString();
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    return scheme + '//' + location.host + '/api/v1/live' + (query ? '?' + query : '');
  }

  function onMessage(raw) {
    let message;
    try {
      message = JSON.parse(raw);
    } catch (e) {
      return;
    }
    if (typeof message.seq !== 'number') return;
    if (message.type === 'hall' || message.type === 'resync') {
      const before = last;
      const first = last === null;
      // Only a first snapshot or a resync stands for the events up to its seq. A later "hall" is the
      // state alone: were it to move `last`, an event it already counts, still on its way, would be
      // dropped as seen and its call never shown.
      if (first || message.type === 'resync') last = message.seq;
      options.onHall(message.hall, message.type, first ? null : before);
      return;
    }
    if (last !== null && message.seq <= last) return; // seen already: never twice
    last = message.seq;
    options.onEvent(message);
  }

  function connect() {
    socket = new WebSocket(url());
    socket.onopen = function () {
      delay = 250;
      if (options.onConnection) options.onConnection(true);
    };
    socket.onmessage = function (m) {
      onMessage(m.data);
    };
    socket.onclose = function () {
      if (options.onConnection) options.onConnection(false);
      setTimeout(connect, delay);
      delay = Math.min(maxDelay, delay * 2);
    };
    socket.onerror = function () {
      try {
        socket.close();
      } catch (e) {
        /* closing anyway */
      }
    };
  }

  connect();
  return {
    lastSeq: function () {
      return last;
    },
  };
};
