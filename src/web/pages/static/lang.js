'use strict';
// The pages' two languages: Vietnamese for the branch's people, English beside it. The browser's own
// language list picks one the first time; after that the switch in the header does, and the browser
// keeps the choice. texts: {vi: {...}, en: {...}}, each text a string or a function of its values.
// Elements with data-text="name" take that text; onChange runs after every switch, to redraw what the
// page wrote itself.
window.qcLang = function (texts, onChange) {
  const known = ['vi', 'en'];
  const storeKey = 'qc-lang';

  function fromBrowser() {
    const list = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language];
    for (const tag of list) {
      const base = String(tag || '').toLowerCase().split('-')[0];
      if (known.includes(base)) return base;
    }
    return 'en';
  }

  let stored = null;
  try {
    stored = localStorage.getItem(storeKey);
  } catch (e) {
    /* storage refused: the browser's language then, every time */
  }
  let lang = known.includes(stored) ? stored : fromBrowser();

  function t(name) {
    const text = name in texts[lang] ? texts[lang][name] : texts.en[name];
    if (typeof text === 'function') return text.apply(null, Array.prototype.slice.call(arguments, 1));
    return text === undefined ? name : text;
  }

  function apply() {
    document.documentElement.lang = lang;
    document.querySelectorAll('[data-text]').forEach(function (el) {
      el.textContent = t(el.dataset.text);
    });
    document.querySelectorAll('[data-lang]').forEach(function (button) {
      button.setAttribute('aria-pressed', String(button.dataset.lang === lang));
    });
  }

  function set(next) {
    if (!known.includes(next) || next === lang) return;
    lang = next;
    try {
      localStorage.setItem(storeKey, lang);
    } catch (e) {
      /* kept for this page only */
    }
    apply();
    if (onChange) onChange(lang);
  }

  document.querySelectorAll('[data-lang]').forEach(function (button) {
    button.addEventListener('click', function () {
      set(button.dataset.lang);
    });
  });
  apply();
  return {
    t: t,
    lang: function () {
      return lang;
    },
    set: set,
    // The browser's way of writing dates and times in the page's language.
    locale: function () {
      return lang === 'vi' ? 'vi-VN' : 'en-GB';
    },
  };
};
