/*
 * A small cookie-consent library: a consent bar, a preferences box with categories and services, and the choice kept
 * in the cookie "cc_cookie". Exposes window.CookieConsent with run, show, hide, showPreferences, hidePreferences,
 * acceptedCategory, acceptedService, getCookie and reset, and fires "cc:onFirstConsent", "cc:onConsent" and
 * "cc:onChange" on window.
 */
(function (root, factory) {
  if (typeof module === 'object' && module.exports) module.exports = factory();
  else root.CookieConsent = factory();
})(typeof self !== 'undefined' ? self : this, function () {
  'use strict';
  var COOKIE = 'cc_cookie';
  var state = { config: null, bar: null, prefs: null, consent: null };

  function readCookie() {
    var parts = document.cookie ? document.cookie.split('; ') : [];
    for (var i = 0; i < parts.length; i++) {
      var at = parts[i].indexOf('=');
      if (parts[i].slice(0, at) === COOKIE) {
        try {
          return JSON.parse(decodeURIComponent(parts[i].slice(at + 1)));
        } catch (e) {
          return null;
        }
      }
    }
    return null;
  }
  function writeCookie(value) {
    var days = (state.config && state.config.cookie && state.config.cookie.expiresAfterDays) || 182;
    var expires = new Date(Date.now() + days * 864e5).toUTCString();
    document.cookie = COOKIE + '=' + encodeURIComponent(JSON.stringify(value)) + '; expires=' + expires + '; path=/; SameSite=Lax';
  }
  function fire(name) {
    window.dispatchEvent(new CustomEvent(name, { detail: { cookie: state.consent } }));
  }
  function categories() {
    return (state.config && state.config.categories) || {};
  }
  function texts() {
    var lang = (state.config && state.config.language) || {};
    var all = lang.translations || {};
    return all[lang.default] || all.en || {};
  }
  function el(tag, cls, text) {
    var node = document.createElement(tag);
    if (cls) node.className = cls;
    if (text !== undefined && text !== null) node.textContent = text;
    return node;
  }
  function button(label, role, onClick) {
    var b = el('button', 'cm__btn', label);
    b.type = 'button';
    b.setAttribute('data-role', role);
    b.addEventListener('click', onClick);
    return b;
  }

  function save(acceptedCategories, acceptedServices) {
    var first = !state.consent;
    var before = JSON.stringify(state.consent);
    state.consent = {
      categories: acceptedCategories,
      services: acceptedServices,
      consentTimestamp: new Date().toISOString(),
      revision: (state.config && state.config.revision) || 0,
    };
    writeCookie(state.consent);
    hide();
    hidePreferences();
    if (first) fire('cc:onFirstConsent');
    fire('cc:onConsent');
    if (!first && before !== JSON.stringify(state.consent)) fire('cc:onChange');
  }
  function acceptWith(choose) {
    var cats = categories();
    var accepted = [];
    var services = {};
    Object.keys(cats).forEach(function (name) {
      var cat = cats[name];
      var names = Object.keys(cat.services || {});
      var take = cat.readOnly || choose(name, null);
      if (take) accepted.push(name);
      services[name] = names.filter(function (s) {
        return cat.readOnly || choose(name, s);
      });
    });
    save(accepted, services);
  }
  function acceptAll() {
    acceptWith(function () {
      return true;
    });
  }
  function rejectAll() {
    acceptWith(function () {
      return false;
    });
  }

  function buildBar() {
    var t = texts().consentModal || {};
    var layout = (state.config.guiOptions && state.config.guiOptions.consentModal) || {};
    var bar = el('div', 'cm cm--' + (layout.layout || 'bar') + ' cm--' + String(layout.position || 'bottom').split(' ').join('-'));
    bar.setAttribute('role', 'dialog');
    bar.setAttribute('aria-label', t.title || 'Cookies');
    bar.id = 'cc-main-bar';
    var body = el('div', 'cm__body');
    body.appendChild(el('h2', 'cm__title', t.title));
    body.appendChild(el('p', 'cm__desc', t.description));
    var buttons = el('div', 'cm__btns' + (layout.flipButtons ? ' cm__btns--flip' : ''));
    buttons.appendChild(button(t.acceptAllBtn, 'accept-all', acceptAll));
    buttons.appendChild(button(t.acceptNecessaryBtn, 'accept-necessary', rejectAll));
    buttons.appendChild(button(t.showPreferencesBtn, 'show-preferences', showPreferences));
    bar.appendChild(body);
    bar.appendChild(buttons);
    return bar;
  }
  function buildPreferences() {
    var t = texts().preferencesModal || {};
    var box = el('div', 'pm pm--box');
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-label', t.title || 'Preferences');
    box.id = 'cc-main-preferences';
    box.appendChild(el('h2', 'pm__title', t.title));
    var cats = categories();
    var toggles = [];
    (t.sections || []).forEach(function (section) {
      var part = el('section', 'pm__section');
      part.appendChild(el('h3', 'pm__section-title', section.title));
      part.appendChild(el('p', 'pm__section-desc', section.description));
      var cat = section.linkedCategory && cats[section.linkedCategory];
      if (cat) {
        Object.keys(cat.services || {}).forEach(function (service) {
          var label = el('label', 'pm__service');
          var box2 = document.createElement('input');
          box2.type = 'checkbox';
          box2.disabled = !!cat.readOnly;
          box2.checked = !!cat.readOnly || acceptedService(service, section.linkedCategory);
          box2.setAttribute('data-service', service);
          toggles.push({ category: section.linkedCategory, service: service, input: box2 });
          label.appendChild(box2);
          label.appendChild(document.createTextNode(' ' + ((cat.services[service] && cat.services[service].label) || service)));
          part.appendChild(label);
        });
      }
      box.appendChild(part);
    });
    var buttons = el('div', 'pm__btns');
    buttons.appendChild(button(t.acceptAllBtn, 'accept-all', acceptAll));
    buttons.appendChild(button(t.acceptNecessaryBtn, 'accept-necessary', rejectAll));
    buttons.appendChild(
      button(t.savePreferencesBtn, 'save', function () {
        acceptWith(function (category, service) {
          var mine = toggles.filter(function (x) {
            return x.category === category && (service === null || x.service === service);
          });
          return mine.some(function (x) {
            return x.input.checked;
          });
        });
      }),
    );
    box.appendChild(buttons);
    return box;
  }

  function run(config) {
    state.config = config || {};
    state.consent = readCookie();
    if (!state.consent && state.config.autoShow !== false) show();
    if (state.consent) fire('cc:onConsent');
    return Promise.resolve();
  }
  function show() {
    if (!state.config) return;
    if (!state.bar) state.bar = buildBar();
    if (!state.bar.isConnected) document.body.appendChild(state.bar);
  }
  function hide() {
    if (state.bar && state.bar.isConnected) state.bar.remove();
  }
  function showPreferences() {
    if (!state.config) return;
    hidePreferences();
    state.prefs = buildPreferences();
    document.body.appendChild(state.prefs);
  }
  function hidePreferences() {
    if (state.prefs && state.prefs.isConnected) state.prefs.remove();
  }
  function acceptedCategory(name) {
    return !!state.consent && state.consent.categories.indexOf(name) >= 0;
  }
  function acceptedService(service, category) {
    return !!state.consent && (state.consent.services[category] || []).indexOf(service) >= 0;
  }
  function getCookie() {
    return state.consent;
  }
  function reset(eraseCookie) {
    hide();
    hidePreferences();
    if (eraseCookie) document.cookie = COOKIE + '=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/';
    state = { config: null, bar: null, prefs: null, consent: null };
  }
  return {
    run: run,
    show: show,
    hide: hide,
    showPreferences: showPreferences,
    hidePreferences: hidePreferences,
    acceptedCategory: acceptedCategory,
    acceptedService: acceptedService,
    getCookie: getCookie,
    reset: reset,
  };
});
