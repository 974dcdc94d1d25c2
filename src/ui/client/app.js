// The browser side: draws what the server says and reports what the user did.
// Controls are updated in place, one request is in flight at a time, and a request whose
// answer was lost is repeated with the same seq (the server answers it once).
'use strict';

(() => {
  const TOKEN_KEY = 'forcavendas.token';
  const CHANGE_DELAY_MS = 250;
  const DOUBLE_TAP_MS = 350;
  const BUSY_DELAY_MS = 150;
  const TIMEOUT_MS = 15000;
  const RETRY_FIRST_MS = 500;
  const RETRY_MAX_MS = 5000;
  const SVG_NS = 'http://www.w3.org/2000/svg';

  const app = {
    token: null,
    seq: 0,
    title: '',
    stack: [],
    screens: new Map(),     // name -> screen
    messages: [],           // open boxes, oldest first
    answered: new Set(),    // box ids answered here, until the server drops them
    shownBox: null,         // id of the box on display
    queue: [],              // requests waiting for the one in flight
    inFlight: false,
    owners: new Map(),      // request -> control whose click it carries
    pendingChanges: new Set(),
    pendingFocus: null,
    lastTap: null,
    started: false,
    ended: false,
  };

  const byId = (id) => document.getElementById(id);

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = text;
    return e;
  }

  // ---------------------------------------------------------------- icons
  // Drawn with strokes in currentColor, so an icon takes its button's text colour.
  const ICONS = {
    user: ['c12,8,4', 'M4 21c0-4.4 3.6-8 8-8s8 3.6 8 8'],
    team: ['c9,8,3.2', 'M2.5 20c0-3.6 2.9-6.5 6.5-6.5s6.5 2.9 6.5 6.5', 'c17,9,2.5', 'M16.5 13.6c2.8.2 5 2.6 5 5.4'],
    compose: ['M14 4H5a1 1 0 0 0-1 1v14a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-9', 'M9 15l1-4 8.5-8.5a2.1 2.1 0 0 1 3 3L13 14z'],
    info: ['c12,12,9', 'M12 11v6', 'M12 7.5v.5'],
    maps: ['M12 21s-7-6.2-7-11.5a7 7 0 0 1 14 0C19 14.8 12 21 12 21z', 'c12,9.5,2.5'],
    locate: ['c12,12,7', 'c12,12,2', 'M12 2v3M12 19v3M2 12h3M19 12h3'],
    search: ['c10.5,10.5,6.5', 'M15.5 15.5L21 21'],
    close: ['M6 6l12 12M18 6L6 18'],
    delete: ['M4 7h16', 'M9.5 7V4.5h5V7', 'M6 7l1 13h10l1-13', 'M10 11v5M14 11v5'],
    add: ['M12 5v14M5 12h14'],
    minus: ['M5 12h14'],
    check: ['M4.5 12.5l5 5L19.5 7'],
    arrow_left: ['M15 5l-7 7 7 7'],
    arrow_right: ['M9 5l7 7-7 7'],
    arrow_up: ['M5 15l7-7 7 7'],
    arrow_down: ['M5 9l7 7 7-7'],
    home: ['M3 11l9-7 9 7', 'M5.5 9.5V20h5v-6h3v6h5V9.5'],
    refresh: ['M20 12a8 8 0 1 1-2.4-5.7', 'M20 4v5h-5'],
    list: ['M9 6h11M9 12h11M9 18h11', 'M4.5 6h.01M4.5 12h.01M4.5 18h.01'],
    cart: ['M3 4h2.5l2.4 11h10.6L21 7.5H6.6', 'c9.5,19.5,1.5', 'c17,19.5,1.5'],
    star: ['M12 3.5l2.6 5.3 5.9.9-4.3 4.1 1 5.8-5.2-2.7-5.2 2.7 1-5.8-4.3-4.1 5.9-.9z'],
    settings: ['c12,12,3', 'M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1'],
    more: ['M5 12h.01M12 12h.01M19 12h.01'],
    reply: ['M9 7L4 12l5 5', 'M4 12h10a6 6 0 0 1 6 6v1'],
    download: ['M12 4v11', 'M7 10.5l5 5 5-5', 'M5 20h14'],
    organize: ['M4 6h16v4H4z', 'M5 10v9h14v-9', 'M10 14h4'],
    action: ['M14 5h5v5', 'M19 5l-8 8', 'M17 14v5H5V7h5'],
  };
  ICONS.back = ICONS.arrow_left;
  ICONS.trash = ICONS.delete;
  ICONS.plus = ICONS.add;

  function icon(name) {
    const parts = ICONS[name];
    if (!parts) return null;
    const svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('class', 'icon');
    svg.setAttribute('aria-hidden', 'true');
    svg.setAttribute('fill', 'none');
    svg.setAttribute('stroke', 'currentColor');
    svg.setAttribute('stroke-width', '2');
    svg.setAttribute('stroke-linecap', 'round');
    svg.setAttribute('stroke-linejoin', 'round');
    for (const p of parts) {
      let shape;
      if (p[0] === 'c') {
        const [cx, cy, r] = p.slice(1).split(',');
        shape = document.createElementNS(SVG_NS, 'circle');
        shape.setAttribute('cx', cx);
        shape.setAttribute('cy', cy);
        shape.setAttribute('r', r);
      } else {
        shape = document.createElementNS(SVG_NS, 'path');
        shape.setAttribute('d', p);
      }
      svg.appendChild(shape);
    }
    return svg;
  }

  // ---------------------------------------------------------------- screens
  function shapeOf(controls) {
    return (controls || []).map((c) => `${c.name}:${c.kind}(${shapeOf(c.children)})`).join(',');
  }

  function topName() {
    return app.stack.length ? app.stack[app.stack.length - 1] : null;
  }

  function isTop(scr) {
    return scr && topName() === scr.name;
  }

  function buildScreen(desc) {
    const root = el('section', 'screen');
    root.dataset.screen = desc.name;
    root.hidden = true;
    const bar = el('header', 'titlebar');
    const cap = el('h1', 'caption');
    const close = el('button', 'titlebar-close');
    close.type = 'button';
    close.setAttribute('aria-label', 'Fechar');
    close.appendChild(icon('close'));
    bar.append(cap, close);
    const body = el('div', 'screen-body lay-column');
    root.append(bar, body);

    const scr = {
      name: desc.name, el: root, bar, cap, close, body,
      controls: new Map(), shape: shapeOf(desc.controls),
    };
    close.addEventListener('click', () => {
      if (isTop(scr)) enqueueEvent(scr, { control: '', event: 'close' });
    });
    for (const c of desc.controls || []) body.appendChild(buildControl(scr, c, 'column'));
    finishContainer(body, 'column');
    updateScreenProps(scr, desc);
    return scr;
  }

  function updateScreenProps(scr, desc) {
    const next = { ...(scr.props || {}) };
    for (const k of ['caption', 'closeIcon', 'titleBar']) if (k in desc) next[k] = desc[k];
    scr.props = next;
    scr.cap.textContent = scr.props.caption || '';
    scr.close.hidden = !scr.props.closeIcon;
    scr.bar.hidden = scr.props.titleBar === false;
  }

  // A screen sent again (new caption, a resync, or recreated after a close) keeps its DOM when
  // its controls are the same: nothing the user is typing is rebuilt.
  function applyScreen(desc) {
    const old = app.screens.get(desc.name);
    if (old && old.shape === shapeOf(desc.controls)) {
      updateScreenProps(old, desc);
      const walk = (list) => {
        for (const c of list || []) {
          const ctl = old.controls.get(c.name);
          if (!ctl) continue;
          // A new instance numbers its rows afresh: the same rowsVersion may be other rows.
          if ('rowsVersion' in ctl) ctl.rowsVersion = null;
          updateControl(ctl, c.props || {});
          walk(c.children);
        }
      };
      walk(desc.controls);
      return;
    }
    const scr = buildScreen(desc);
    if (old) {
      for (const ctl of old.controls.values()) dropPendingChange(ctl);
      scr.el.hidden = old.el.hidden;
      old.el.replaceWith(scr.el);
    } else {
      byId('screens').appendChild(scr.el);
    }
    app.screens.set(desc.name, scr);
  }

  function showStack(stack) {
    app.stack = stack.slice();
    const top = topName();
    const active = document.activeElement;
    for (const scr of app.screens.values()) {
      const shown = scr.name === top;
      if (!shown && !scr.el.hidden && active && scr.el.contains(active)) active.blur();
      scr.el.hidden = !shown;
      // Only the top screen's caption carries the attribute, so it names one element.
      scr.cap.toggleAttribute('data-caption', shown);
    }
  }

  // ---------------------------------------------------------------- controls
  const has = (ctl, ev) => Array.isArray(ctl.props.events) && ctl.props.events.includes(ev);

  function buildControl(scr, desc, parentLayout) {
    const ctl = {
      scr, name: desc.name, kind: desc.kind, props: {}, parentLayout,
      el: null, content: null, serverValue: undefined, composing: false, pendingText: null,
    };
    switch (desc.kind) {
      case 'label': ctl.el = el('div', 'ctl label'); bindTap(ctl); break;
      case 'button': buildButton(ctl); break;
      case 'edit': case 'memo': buildEdit(ctl); break;
      case 'picture': ctl.el = el('img', 'ctl picture'); ctl.el.alt = ''; bindTap(ctl); break;
      case 'choice': buildChoice(ctl); break;
      case 'grid': buildGrid(ctl); break;
      case 'list': buildList(ctl); break;
      case 'tabs': buildTabs(ctl, desc); break;
      default: buildPanel(ctl, desc); break;  // panel, page and anything unknown that holds children
    }
    ctl.el.dataset.name = desc.name;
    scr.controls.set(desc.name, ctl);
    updateControl(ctl, desc.props || {});
    return ctl.el;
  }

  function buildPanel(ctl, desc) {
    ctl.el = el('div', `ctl panel kind-${desc.kind}`);
    ctl.content = ctl.el;
    const layout = (desc.props && desc.props.layout) || 'column';
    ctl.layout = layout;
    for (const c of desc.children || []) ctl.el.appendChild(buildControl(ctl.scr, c, layout));
    finishContainer(ctl.el, layout);
    bindTap(ctl);
  }

  // Column and row containers push their bottom (right) children to the end with a spacer,
  // unless a child fills the rest of the space.
  function finishContainer(box, layout) {
    box.classList.remove('lay-column', 'lay-row', 'lay-grid');
    box.classList.add(`lay-${layout}`);
    let spacer = box.querySelector(':scope > .spacer');
    if (!spacer) {
      spacer = el('div', 'spacer');
      spacer.setAttribute('aria-hidden', 'true');
      box.appendChild(spacer);
    }
    box.classList.toggle('has-client', !!box.querySelector(':scope > .al-client:not([hidden])'));
  }

  function buildButton(ctl) {
    const b = el('button', 'ctl btn');
    b.type = 'button';
    ctl.iconBox = el('span', 'btn-icon');
    ctl.iconBox.setAttribute('aria-hidden', 'true');
    ctl.captionBox = el('span', 'btn-caption');
    b.append(ctl.iconBox, ctl.captionBox);
    ctl.el = b;
    bindTap(ctl);
  }

  function buildEdit(ctl) {
    const memo = ctl.kind === 'memo';
    const e = el(memo ? 'textarea' : 'input', `ctl edit${memo ? ' memo' : ''}`);
    if (!memo) e.type = 'text';
    e.autocomplete = 'off';
    e.spellcheck = false;
    e.setAttribute('autocorrect', 'off');
    ctl.el = e;

    if (!memo) {
      e.enterKeyHint = 'done';
      e.addEventListener('keydown', (ev) => {
        if (ev.key === 'Enter' && !ev.isComposing) e.blur();
      });
    }
    e.addEventListener('compositionstart', () => { ctl.composing = true; });
    e.addEventListener('compositionend', () => {
      ctl.composing = false;
      if (ctl.pendingText !== null) {
        const t = ctl.pendingText;
        ctl.pendingText = null;
        writeText(ctl, t);
        return;
      }
      typed(ctl);
    });
    e.addEventListener('input', (ev) => {
      if (ctl.composing || ev.isComposing) return;
      typed(ctl);
    });
    e.addEventListener('blur', () => {
      // The window losing focus keeps the element active: that is not leaving the field.
      if (document.activeElement === e) return;
      flushChange(ctl);
      // Focus moved by us (a box, the server's focus request) is not the user leaving.
      if (app.quiet) return;
      if (has(ctl, 'exit') && isTop(ctl.scr) && !e.disabled && !e.readOnly) {
        enqueueEvent(ctl.scr, { control: ctl.name, event: 'exit' });
      }
    });
  }

  function typed(ctl) {
    const e = ctl.el;
    if (ctl.props.upper) {
      const up = e.value.toUpperCase();
      if (up !== e.value) {
        const start = e.selectionStart;
        const end = e.selectionEnd;
        const grown = up.length - e.value.length;
        e.value = up;
        if (start !== null && document.activeElement === e) e.setSelectionRange(start + grown, end + grown);
      }
    }
    if (has(ctl, 'change')) scheduleChange(ctl);
  }

  function writeText(ctl, text) {
    const e = ctl.el;
    if (e.value === text) return;
    if (ctl.composing) { ctl.pendingText = text; return; }
    const focused = document.activeElement === e;
    e.value = text;
    if (focused) e.setSelectionRange(text.length, text.length);
  }

  function buildChoice(ctl) {
    const s = el('select', 'ctl choice');
    ctl.el = s;
    s.addEventListener('change', () => {
      if (has(ctl, 'select') && isTop(ctl.scr)) enqueueEvent(ctl.scr, { control: ctl.name, event: 'select' });
    });
  }

  function buildTabs(ctl, desc) {
    const box = el('div', 'ctl tabs');
    const bar = el('div', 'tabbar');
    bar.setAttribute('role', 'tablist');
    const strip = el('div', 'tabstrip');
    const pages = el('div', 'tabpages');
    box.append(bar, strip, pages);
    ctl.el = box;
    ctl.bar = bar;
    ctl.pages = pages;
    ctl.tabButtons = new Map();
    ctl.active = null;
    for (const c of desc.children || []) {
      const pageEl = buildControl(ctl.scr, c, 'tabs');
      pageEl.classList.add('tabpage');
      pageEl.setAttribute('role', 'tabpanel');
      pages.appendChild(pageEl);
      const t = el('button', 'tab');
      t.type = 'button';
      t.dataset.page = c.name;
      t.setAttribute('role', 'tab');
      t.addEventListener('click', () => chooseTab(ctl, c.name));
      bar.appendChild(t);
      ctl.tabButtons.set(c.name, t);
      const page = ctl.scr.controls.get(c.name);
      page.tabButton = t;
      syncTabButton(page);
    }
  }

  function syncTabButton(page) {
    const t = page.tabButton;
    if (!t) return;
    t.textContent = page.props.caption || '';
    t.hidden = page.props.visible === false;
    t.disabled = page.props.enabled === false;
  }

  function showTab(ctl, name) {
    ctl.active = name;
    for (const [pageName, t] of ctl.tabButtons) {
      const on = pageName === name;
      t.toggleAttribute('data-active', on);
      t.setAttribute('aria-selected', on ? 'true' : 'false');
      const page = ctl.scr.controls.get(pageName);
      page.el.classList.toggle('tab-active', on);
    }
  }

  function chooseTab(ctl, name) {
    if (ctl.active === name || !isTop(ctl.scr)) return;
    showTab(ctl, name);
    if (has(ctl, 'tab')) enqueueEvent(ctl.scr, { control: ctl.name, event: 'tab', value: name });
  }

  function buildGrid(ctl) {
    const box = el('div', 'ctl grid');
    const table = el('table');
    ctl.colgroup = el('colgroup');
    const thead = el('thead');
    ctl.headRow = el('tr');
    thead.appendChild(ctl.headRow);
    ctl.tbody = el('tbody');
    table.append(ctl.colgroup, thead, ctl.tbody);
    box.appendChild(table);
    ctl.el = box;
    ctl.rowsEl = ctl.tbody;
    ctl.rowsVersion = null;
    ctl.columnsKey = null;
    ctl.tbody.addEventListener('click', (ev) => rowTouched(ctl, ev.target.closest('tr[data-row]')));
  }

  function buildList(ctl) {
    const box = el('div', 'ctl list');
    box.setAttribute('role', 'list');
    ctl.el = box;
    ctl.rowsEl = box;
    ctl.rowsVersion = null;
    box.addEventListener('click', (ev) => rowTouched(ctl, ev.target.closest('[data-row]')));
  }

  function updateControl(ctl, p) {
    const prev = ctl.props;
    ctl.props = p;
    const e = ctl.el;
    e.hidden = p.visible === false;
    const enabled = p.enabled !== false;
    applyStyle(ctl, p.style || {});

    switch (ctl.kind) {
      case 'label':
        e.textContent = p.caption || '';
        break;
      case 'button': {
        ctl.captionBox.textContent = p.caption || '';
        e.classList.toggle('btn-action', p.buttonKind === 'action');
        e.classList.toggle('btn-normal', p.buttonKind !== 'action');
        if (prev.icon !== p.icon || !ctl.iconBox.firstChild) {
          const svg = p.icon ? icon(p.icon) : null;
          ctl.iconBox.replaceChildren(...(svg ? [svg] : []));
          ctl.iconBox.hidden = !svg;
        }
        e.disabled = !enabled;
        break;
      }
      case 'edit': case 'memo':
        updateEdit(ctl, p, prev, enabled);
        break;
      case 'picture':
        if (p.src) { if (e.getAttribute('src') !== p.src) e.src = p.src; } else e.removeAttribute('src');
        e.classList.toggle('stretch', !!p.stretch);
        e.classList.toggle('center', !!p.center);
        break;
      case 'choice':
        updateChoice(ctl, p, prev, enabled);
        break;
      case 'grid':
        updateGrid(ctl, p);
        break;
      case 'list':
        updateList(ctl, p);
        break;
      case 'tabs': {
        const first = [...ctl.tabButtons.keys()].find((n) => !ctl.tabButtons.get(n).hidden);
        const want = p.active || first || '';
        // A page the user chose stays until a handler chooses another one.
        if (ctl.active === null || want !== ctl.serverValue) showTab(ctl, want);
        ctl.serverValue = want;
        break;
      }
      default:
        if (ctl.tabButton) syncTabButton(ctl);
        if (p.layout && p.layout !== ctl.layout) {
          ctl.layout = p.layout;
          finishContainer(ctl.el, p.layout);
        }
        if (ctl.layout === 'grid') ctl.el.style.gridTemplateColumns = `repeat(${Math.max(1, p.columns | 0 || 1)}, minmax(0, 1fr))`;
        break;
    }
    if (!('disabled' in e) || ctl.kind === 'tabs' || ctl.kind === 'panel' || ctl.kind === 'page') {
      e.classList.toggle('is-disabled', !enabled);
    }
    e.classList.toggle('tappable', has(ctl, 'click') || has(ctl, 'dblclick'));
    if (e.parentElement && (prev.visible !== p.visible || alignOf(prev) !== alignOf(p))) {
      e.parentElement.classList.toggle('has-client', !!e.parentElement.querySelector(':scope > .al-client:not([hidden])'));
    }
  }

  function updateEdit(ctl, p, prev, enabled) {
    const e = ctl.el;
    e.placeholder = p.emptyText || '';
    if (ctl.kind === 'edit') {
      const type = p.password ? 'password' : 'text';
      if (e.type !== type) e.type = type;
    }
    if (p.numeric) e.setAttribute('inputmode', 'decimal'); else e.removeAttribute('inputmode');
    if (p.upper) e.setAttribute('autocapitalize', 'characters'); else e.setAttribute('autocapitalize', 'off');
    if (p.maxLength > 0) e.maxLength = p.maxLength; else e.removeAttribute('maxlength');
    e.readOnly = !!p.readOnly;
    e.disabled = !enabled;
    // The server never sends a password back; the field keeps what was typed.
    if (p.password && ctl.serverValue !== undefined) return;
    const text = p.text === undefined || p.text === null ? '' : String(p.text);
    if (ctl.serverValue === undefined) {
      ctl.serverValue = text;
      e.value = text;
      return;
    }
    // Only a text the handler set goes in: what the user typed stays, caret and all.
    if (text !== ctl.serverValue) {
      ctl.serverValue = text;
      writeText(ctl, text);
    }
  }

  function updateChoice(ctl, p, prev, enabled) {
    const s = ctl.el;
    const items = Array.isArray(p.items) ? p.items : [];
    const key = JSON.stringify(items);
    let reset = false;
    if (ctl.itemsKey !== key) {
      ctl.itemsKey = key;
      s.replaceChildren(...items.map((t, i) => {
        const o = el('option', null, String(t));
        o.value = String(i);
        return o;
      }));
      reset = true;
    }
    s.disabled = !enabled;
    const index = Number.isInteger(p.index) ? p.index : -1;
    if (reset || ctl.serverValue === undefined || index !== ctl.serverValue) s.selectedIndex = index;
    ctl.serverValue = index;
  }

  function updateGrid(ctl, p) {
    const cols = Array.isArray(p.columns) ? p.columns : [];
    const colsKey = JSON.stringify(cols);
    const version = String(p.rowsVersion ?? '');
    if (colsKey !== ctl.columnsKey) {
      ctl.columnsKey = colsKey;
      ctl.rowsVersion = null;
      const fixed = cols.reduce((s, c) => s + (c.width > 0 ? c.width : 0), 0);
      const shared = cols.filter((c) => !(c.width > 0)).length;
      // Widths are design pixels: shared out in proportion so the grid fits a phone.
      const unit = fixed + shared * 80 || 1;
      ctl.colgroup.replaceChildren(...cols.map((c) => {
        const col = el('col');
        col.style.width = `${(((c.width > 0 ? c.width : 80) / unit) * 100).toFixed(3)}%`;
        return col;
      }));
      ctl.headRow.replaceChildren(...cols.map((c) => {
        const th = el('th', null, c.title || '');
        th.dataset.field = c.field || '';
        th.style.textAlign = c.align || 'left';
        return th;
      }));
      ctl.headRow.parentElement.hidden = cols.every((c) => !String(c.title || '').trim());
      ctl.rowsJson = null;
    }
    if (rowsChanged(ctl, version, p.rows)) {
      const frag = document.createDocumentFragment();
      (Array.isArray(p.rows) ? p.rows : []).forEach((cells, i) => {
        const tr = el('tr');
        tr.dataset.row = String(i);
        cols.forEach((c, j) => {
          const td = el('td', null, cells && cells[j] !== undefined && cells[j] !== null ? String(cells[j]) : '');
          td.dataset.field = c.field || '';
          if (c.align && c.align !== 'left') td.style.textAlign = c.align;
          tr.appendChild(td);
        });
        frag.appendChild(tr);
      });
      ctl.tbody.replaceChildren(frag);
      ctl.el.scrollTop = 0;
    }
    ctl.el.classList.toggle('striped', !!p.striped);
    markCurrent(ctl, Number.isInteger(p.current) ? p.current : -1);
  }

  function updateList(ctl, p) {
    const version = String(p.rowsVersion ?? '');
    if (rowsChanged(ctl, version, p.rows)) {
      const frag = document.createDocumentFragment();
      (Array.isArray(p.rows) ? p.rows : []).forEach((r, i) => {
        const row = el('div', 'list-row');
        row.dataset.row = String(i);
        row.setAttribute('role', 'listitem');
        const pic = el('div', 'list-picture');
        if (r && r.picture) {
          const img = el('img');
          img.loading = 'lazy';
          img.decoding = 'async';
          img.alt = '';
          img.src = r.picture;
          pic.appendChild(img);
        }
        const text = el('div', 'list-text');
        text.appendChild(el('div', 'list-title', r && r.title ? r.title : ''));
        for (const line of (r && Array.isArray(r.lines) ? r.lines : [])) {
          text.appendChild(el('div', 'list-line', line));
        }
        row.append(pic, text);
        frag.appendChild(row);
      });
      ctl.rowsEl.replaceChildren(frag);
      ctl.el.scrollTop = 0;
    }
    ctl.el.classList.toggle('striped', p.striped !== false);
    markCurrent(ctl, Number.isInteger(p.current) ? p.current : -1);
  }

  // The server numbers each new set of rows; the rows themselves decide whether to redraw.
  function rowsChanged(ctl, version, rows) {
    if (version === ctl.rowsVersion) return false;
    ctl.rowsVersion = version;
    const json = JSON.stringify(Array.isArray(rows) ? rows : []);
    if (json === ctl.rowsJson) return false;
    ctl.rowsJson = json;
    return true;
  }

  function markCurrent(ctl, index) {
    const old = ctl.rowsEl.querySelector(':scope > [data-current]');
    const row = index >= 0 ? ctl.rowsEl.children[index] : null;
    if (old && old !== row) old.removeAttribute('data-current');
    if (row) row.setAttribute('data-current', '');
  }

  function alignOf(p) {
    return (p && p.style && p.style.align) || '';
  }

  const px = (v) => (typeof v === 'number' ? `${v}px` : String(v));

  function applyStyle(ctl, st) {
    const e = ctl.el;
    const s = e.style;
    const column = ctl.parentLayout === 'column' || ctl.parentLayout === 'tabs';
    const row = ctl.parentLayout === 'row';
    let align = st.align || (row ? 'left' : 'top');
    if (ctl.parentLayout === 'grid' || ctl.parentLayout === 'tabs') align = 'none';
    if (column && (align === 'left' || align === 'right')) align = 'top';
    if (row && (align === 'top' || align === 'bottom')) align = 'left';
    e.classList.remove('al-top', 'al-bottom', 'al-client', 'al-left', 'al-right');
    if (align !== 'none') e.classList.add(`al-${align}`);

    s.color = st.color || '';
    s.backgroundColor = st.background || '';
    let size = typeof st.fontSize === 'number' && st.fontSize > 0 ? st.fontSize : 0;
    // Smaller text in a field makes iOS zoom the page when the field gets focus.
    if ((ctl.kind === 'edit' || ctl.kind === 'memo' || ctl.kind === 'choice') && size && size < 16) size = 16;
    s.fontSize = size ? `${size}px` : '';
    s.fontWeight = st.bold === true ? 'bold' : (st.bold === false ? 'normal' : '');
    // Text may need more room than the design gave it (a long name on a phone): a design
    // height is a minimum for what holds text, exact for the rest.
    const grows = ctl.kind === 'button' || ctl.kind === 'label' || ctl.kind === 'panel';
    const height = st.height && align !== 'client' ? px(st.height) : '';
    s.height = grows ? '' : height;
    s.minHeight = grows ? height : '';
    // A control docked to the top or bottom spans the width, as in the designer.
    s.width = st.width && (align === 'left' || align === 'right' || align === 'none') ? px(st.width) : '';
    s.margin = Array.isArray(st.margin) ? st.margin.map((m) => `${Number(m) || 0}px`).join(' ') : '';
    s.textAlign = st.textAlign || '';
    const side = { left: 'flex-start', right: 'flex-end', center: 'center' }[st.textAlign] || '';
    if (ctl.kind === 'button') s.justifyContent = side;
    // A picture's text alignment places the picture itself.
    if (ctl.kind === 'picture') {
      s.alignSelf = side;
      s.objectPosition = st.textAlign === 'left' || st.textAlign === 'right' ? st.textAlign : '';
    }
  }

  // ---------------------------------------------------------------- user actions
  function bindTap(ctl) {
    ctl.el.addEventListener('click', (ev) => {
      if (ctl.kind === 'panel' || ctl.kind === 'page') {
        // A child's own tap is the child's.
        if (ev.target.closest('[data-name]') !== ctl.el) return;
      }
      if (ctl.kind === 'button') {
        // Some phones keep the field focused when a button is touched: leave it first, so
        // its exit runs before the click, as everywhere else.
        const a = document.activeElement;
        if (a && a !== ctl.el && a.matches('input, textarea, select') && ctl.scr.el.contains(a)) a.blur();
      }
      tapped(ctl, null);
    });
  }

  function tapped(ctl, row) {
    if (!isTop(ctl.scr) || ctl.props.enabled === false) return;
    const now = performance.now();
    const last = app.lastTap;
    const again = last && last.ctl === ctl && last.row === row && now - last.at < DOUBLE_TAP_MS;
    const extra = row === null ? {} : { row, rowsVersion: ctl.rowsVersion };
    if (again && has(ctl, 'dblclick')) {
      app.lastTap = null;
      enqueueEvent(ctl.scr, { control: ctl.name, event: 'dblclick', ...extra });
      return;
    }
    app.lastTap = { ctl, row, at: now };
    // A nervous second tap on a button whose first one is still unanswered is not a second order.
    if (again && ctl.kind === 'button' && ctl.clicksOpen > 0) return;
    if (row !== null && has(ctl, 'row')) {
      enqueueEvent(ctl.scr, { control: ctl.name, event: 'row', ...extra });
    } else if (has(ctl, 'click')) {
      enqueueEvent(ctl.scr, { control: ctl.name, event: 'click', ...extra }, ctl);
    }
  }

  function rowTouched(ctl, rowEl) {
    if (!rowEl || !ctl.rowsEl.contains(rowEl)) return;
    if (!isTop(ctl.scr) || ctl.props.enabled === false) return;
    const index = Number(rowEl.dataset.row);
    // The row is marked at once; the server's answer confirms or corrects it.
    if (has(ctl, 'row') || has(ctl, 'dblclick') || has(ctl, 'click')) markCurrent(ctl, index);
    tapped(ctl, index);
  }

  function scheduleChange(ctl) {
    clearTimeout(ctl.changeTimer);
    app.pendingChanges.add(ctl);
    ctl.changeTimer = setTimeout(() => flushChange(ctl), CHANGE_DELAY_MS);
  }

  function dropPendingChange(ctl) {
    clearTimeout(ctl.changeTimer);
    app.pendingChanges.delete(ctl);
  }

  function flushChange(ctl) {
    if (!app.pendingChanges.has(ctl)) return;
    dropPendingChange(ctl);
    if (!isTop(ctl.scr) || !has(ctl, 'change')) return;
    const queued = app.queue.some((r) => r.event === 'change' && r.screen === ctl.scr.name && r.control === ctl.name);
    // A queued change reads the field when it is sent, so it already carries this text.
    if (!queued) push({ screen: ctl.scr.name, control: ctl.name, event: 'change' });
  }

  function flushAllChanges() {
    for (const ctl of [...app.pendingChanges]) flushChange(ctl);
  }

  function enqueueEvent(scr, ev, owner) {
    flushAllChanges();
    const req = { screen: scr.name, ...ev };
    if (owner) {
      owner.clicksOpen = (owner.clicksOpen || 0) + 1;
      app.owners.set(req, owner);
    }
    push(req);
  }

  function answerBox(box, answer) {
    flushAllChanges();
    app.answered.add(box.id);
    app.messages = app.messages.filter((m) => m.id !== box.id);
    renderBoxes();
    if (box.local) { box.local(answer); return; }
    push({ box: box.id, answer });
  }

  // ---------------------------------------------------------------- values
  function collectValues(screenName) {
    const scr = app.screens.get(screenName);
    const values = {};
    if (!scr) return values;
    for (const ctl of scr.controls.values()) {
      if (ctl.kind === 'edit' || ctl.kind === 'memo') values[ctl.name] = ctl.el.value;
      else if (ctl.kind === 'choice') values[ctl.name] = ctl.el.selectedIndex;
    }
    return values;
  }

  // ---------------------------------------------------------------- requests
  function push(req) {
    if (app.ended) return;
    app.queue.push(req);
    pump();
  }

  async function pump() {
    if (app.inFlight || app.ended || !app.queue.length) return;
    const req = app.queue.shift();
    const body = { token: app.token, seq: ++app.seq };
    if (req.resync) {
      body.resync = true;
    } else if (req.box !== undefined) {
      body.box = req.box;
      body.answer = req.answer;
    } else {
      Object.assign(body, req);
      body.values = collectValues(req.screen);
    }
    app.inFlight = true;
    setBusy(true);
    let res;
    try {
      res = await post('/api/event', body);
    } finally {
      app.inFlight = false;
    }
    const owner = app.owners.get(req);
    if (owner) { owner.clicksOpen -= 1; app.owners.delete(req); }
    try {
      handleAnswer(res, body);
    } catch (err) {
      console.error('drawing the answer failed', err);
    }
    if (!app.queue.length && !app.inFlight) setBusy(false);
    applyFocus();
    pump();
  }

  function handleAnswer(res, body) {
    const { status, data } = res;
    if (status === 200) {
      app.resyncFailures = 0;
      // What the request carried is now the server's text too: an echo is not a change.
      if (body.values) {
        const scr = app.screens.get(body.screen);
        for (const [name, v] of Object.entries(body.values)) {
          const ctl = scr && scr.controls.get(name);
          if (ctl && !ctl.props.readOnly && ctl.props.enabled !== false) ctl.serverValue = v;
        }
        if (body.event === 'tab') {
          const tabs = scr && scr.controls.get(body.control);
          if (tabs) tabs.serverValue = body.value;
        }
      }
      applyState(data, !!body.resync);
      return;
    }
    const error = data && typeof data.error === 'string' ? data.error : '';
    if ((status === 404 && (!error || /^(unknown )?session\b|\bsession (ended|expired)/i.test(error))) || status === 401 || status === 410) {
      sessionEnded();
      return;
    }
    console.warn(`request ${body.seq} refused (${status}): ${error}`);
    if (body.resync) {
      // A resync may take any seq past the server's last; one that keeps failing is a lost session.
      app.resyncFailures = (app.resyncFailures || 0) + 1;
      if (app.resyncFailures > 3) { sessionEnded(); return; }
      app.seq += 1000;
    }
    // Out of order or refused: our picture of the session is stale, so ask for all of it.
    if (status === 409) dropQueue();
    app.queue.unshift({ resync: true });
  }

  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

  // Posts until the server answers: a lost answer is asked for again with the same body.
  async function post(url, body) {
    const json = JSON.stringify(body);
    let failures = 0;
    for (;;) {
      if (failures) {
        await sleep(Math.min(RETRY_FIRST_MS * 2 ** (failures - 1), RETRY_MAX_MS));
        showConnection('retrying');
      }
      const abort = new AbortController();
      const timer = setTimeout(() => abort.abort(), TIMEOUT_MS);
      try {
        const r = await fetch(url, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: json,
          cache: 'no-store',
          credentials: 'same-origin',
          signal: abort.signal,
        });
        let data = null;
        try { data = await r.json(); } catch (_) { data = null; }
        if (r.status >= 500 || (r.ok && (data === null || typeof data !== 'object'))) throw new Error(`HTTP ${r.status}`);
        showConnection('ok');
        return { status: r.status, data: data || {} };
      } catch (err) {
        failures += 1;
        if (failures === 1) showConnection('error');
      } finally {
        clearTimeout(timer);
      }
    }
  }

  function showConnection(how) {
    const banner = byId('banner');
    const retrying = banner.querySelector('.conn-retrying');
    if (how === 'ok') {
      banner.hidden = true;
      retrying.hidden = true;
      byId('holdon').hidden = true;
      return;
    }
    banner.hidden = false;
    byId('holdon').hidden = false;
    if (how === 'retrying') retrying.hidden = false;
  }

  let busyTimer = null;
  let busyShown = false;

  function setBusy(on) {
    const b = document.body;
    if (on) {
      if (b.hasAttribute('data-busy')) return;
      b.setAttribute('data-busy', '');
      busyTimer = setTimeout(() => { busyShown = true; updateMask(); }, BUSY_DELAY_MS);
    } else {
      b.removeAttribute('data-busy');
      clearTimeout(busyTimer);
      busyShown = false;
      updateMask();
    }
  }

  function updateMask() {
    const box = app.messages.length > 0;
    byId('mask').hidden = !(busyShown || box);
    byId('busy').hidden = !busyShown;
  }

  // ---------------------------------------------------------------- answers
  function applyState(data, full) {
    if (typeof data.title === 'string' && data.title !== app.title) {
      app.title = data.title;
      document.title = data.title;
    }
    if (typeof data.seq === 'number' && data.seq > app.seq) app.seq = data.seq;
    for (const desc of Array.isArray(data.screens) ? data.screens : []) applyScreen(desc);
    for (const p of Array.isArray(data.patches) ? data.patches : []) {
      const scr = app.screens.get(p.screen);
      if (!scr) continue;
      if (!p.name) { updateScreenProps(scr, p.props || {}); continue; }
      const ctl = scr.controls.get(p.name);
      if (ctl) updateControl(ctl, p.props || {});
    }
    if (Array.isArray(data.stack)) showStack(data.stack);
    if (full) {
      // Screens the server no longer has are gone for good.
      const known = new Set((data.screens || []).map((s) => s.name));
      for (const [name, scr] of app.screens) {
        if (!known.has(name) && !app.stack.includes(name)) { scr.el.remove(); app.screens.delete(name); }
      }
    }
    if (Array.isArray(data.messages)) {
      const open = new Set(data.messages.map((m) => m.id));
      for (const id of app.answered) if (!open.has(id)) app.answered.delete(id);
      const local = app.messages.filter((m) => m.local);
      app.messages = local.concat(data.messages.filter((m) => !app.answered.has(m.id)));
      renderBoxes();
    }
    if (data.focus && data.focus.screen && data.focus.control) app.pendingFocus = data.focus;
    if (!app.started) {
      app.started = true;
      byId('loading').hidden = true;
    }
  }

  function applyFocus() {
    const f = app.pendingFocus;
    // The box goes first; the field gets the focus once the box is answered.
    if (!f || app.messages.length || app.inFlight) return;
    app.pendingFocus = null;
    if (topName() !== f.screen) return;
    const ctl = app.screens.get(f.screen).controls.get(f.control);
    if (!ctl || ctl.el.hidden || !ctl.el.isConnected) return;
    const target = ctl.el;
    if (!target.matches('input, textarea, button, select, [tabindex]')) target.tabIndex = -1;
    quietly(() => target.focus());
    if ((ctl.kind === 'edit' || ctl.kind === 'memo') && target.type !== 'password') {
      try { target.setSelectionRange(target.value.length, target.value.length); } catch (_) { /* not a text field */ }
    }
  }

  function renderBoxes() {
    const host = byId('boxes');
    const box = app.messages[0];
    if (!box) {
      host.replaceChildren();
      app.shownBox = null;
      updateMask();
      applyFocus();
      return;
    }
    if (app.shownBox === box) { updateMask(); return; }
    app.shownBox = box;
    const confirm = box.kind === 'confirm';
    const dlg = el('div', 'msgbox');
    dlg.setAttribute('data-message', '');
    dlg.dataset.kind = confirm ? 'confirm' : 'info';
    dlg.setAttribute('role', 'alertdialog');
    dlg.setAttribute('aria-modal', 'true');
    const text = el('div', 'msgbox-text', box.text || '');
    text.setAttribute('data-message-text', '');
    text.id = 'msgbox-text';
    dlg.setAttribute('aria-describedby', text.id);
    const buttons = el('div', 'msgbox-buttons');
    const answers = confirm ? [['no', 'Não'], ['yes', 'Sim']] : [['ok', 'OK']];
    for (const [answer, caption] of answers) {
      const b = el('button', `btn ${answer === 'no' ? 'btn-normal' : 'btn-action'}`, caption);
      b.type = 'button';
      b.dataset.answer = answer;
      b.addEventListener('click', () => {
        if (app.shownBox === box) answerBox(box, answer);
      });
      buttons.appendChild(b);
    }
    dlg.append(text, buttons);
    host.replaceChildren(dlg);
    updateMask();
    quietly(() => buttons.lastChild.focus({ preventScroll: true }));
  }

  function dropQueue() {
    for (const req of app.queue) {
      const owner = app.owners.get(req);
      if (owner) { owner.clicksOpen -= 1; app.owners.delete(req); }
    }
    app.queue = [];
  }

  function quietly(f) {
    app.quiet = true;
    try { f(); } finally { app.quiet = false; }
  }

  function sessionEnded() {
    app.ended = true;
    dropQueue();
    for (const ctl of [...app.pendingChanges]) dropPendingChange(ctl);
    try { sessionStorage.removeItem(TOKEN_KEY); } catch (_) { /* storage off */ }
    setBusy(false);
    app.messages = [{
      id: -1, kind: 'info', local: () => window.location.reload(),
      text: 'A sessão foi encerrada. Toque em OK para entrar de novo.',
    }];
    app.shownBox = null;
    renderBoxes();
  }

  // ---------------------------------------------------------------- start
  // The busy picture must be at hand when the server is not.
  function preloadPictures() {
    const keep = [];
    for (const id of ['busy', 'mask']) {
      const bg = getComputedStyle(byId(id)).backgroundImage || '';
      for (const m of bg.matchAll(/url\("?([^")]+)"?\)/g)) {
        const img = new Image();
        img.src = m[1];
        keep.push(img);
      }
    }
    app.preloaded = keep;
  }

  async function start() {
    preloadPictures();
    let previous = null;
    try { previous = sessionStorage.getItem(TOKEN_KEY); } catch (_) { previous = null; }
    const res = await post('/api/session', previous ? { previous } : {});
    if (res.status !== 200 || typeof res.data.token !== 'string') {
      byId('loading').hidden = true;
      app.started = true;
      sessionEnded();
      return;
    }
    app.token = res.data.token;
    try { sessionStorage.setItem(TOKEN_KEY, app.token); } catch (_) { /* storage off */ }
    app.seq = typeof res.data.seq === 'number' ? res.data.seq : 0;
    try {
      applyState(res.data, true);
    } catch (err) {
      console.error('drawing the first state failed', err);
    }
    applyFocus();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
