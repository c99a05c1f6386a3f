// DOM helpers for the page. Every text that reaches the document goes
// through textContent or setAttribute here, never through markup strings,
// so file names, property names and messages can never become elements.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  // h('button', {class: 'x', text: 'Ok', onclick: fn, 'aria-label': '…'}, child, …)
  // Keys: text → textContent, on<event> → listener, value/checked/hidden/disabled
  // → property, anything else → attribute. Children may be nodes, texts or null.
  function h(tag, attrs, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attrs || {})) {
      if (value === undefined || value === null || value === false) continue;
      if (key === 'text') node.textContent = String(value);
      else if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
      else if (key === 'value' || key === 'checked' || key === 'hidden' || key === 'disabled') node[key] = value;
      else node.setAttribute(key, value === true ? '' : String(value));
    }
    append(node, children);
    return node;
  }

  function append(node, children) {
    for (const child of children) {
      if (child === null || child === undefined || child === false) continue;
      if (Array.isArray(child)) append(node, child);
      else node.append(child instanceof Node ? child : document.createTextNode(String(child)));
    }
  }

  function clear(node) {
    while (node.firstChild) node.removeChild(node.firstChild);
  }

  function byId(id) {
    return document.getElementById(id);
  }

  // An in-page confirmation: WebKitGTK may not show window.confirm at all.
  // Resolves true when the user accepts, false on cancel or Escape, 'extra'
  // for the optional third choice (options.extra is its label), and the
  // value of any further choice in options.more ([{label, value}]).
  function confirmDialog(options) {
    const dialog = byId('confirm-dialog');
    byId('confirm-title').textContent = options.title;
    byId('confirm-text').textContent = options.text;
    const ok = byId('confirm-ok');
    ok.textContent = options.accept || 'Так';
    ok.classList.toggle('danger', !!options.danger);
    const extra = byId('confirm-extra');
    extra.textContent = options.extra || '';
    extra.hidden = !options.extra;
    const more = (options.more || []).map(choice => h('button', {
      type: 'button', class: 'btn confirm-more', onclick: () => finish(choice.value), text: choice.label }));
    extra.after(...more);
    const previous = document.activeElement;
    let finish;
    return new Promise(resolve => {
      finish = answer => {
        ok.removeEventListener('click', onOk);
        extra.removeEventListener('click', onExtra);
        for (const button of more) button.remove();
        dialog.removeEventListener('close', onClose);
        if (dialog.open) dialog.close();
        if (previous && previous.isConnected && typeof previous.focus === 'function') previous.focus();
        resolve(answer);
      };
      function onOk() { finish(true); }
      function onExtra() { finish('extra'); }
      // A close event still queued from an earlier question reaches this
      // one when it follows at once; only a real close answers.
      function onClose() { if (!dialog.open) finish(false); }
      ok.addEventListener('click', onOk);
      extra.addEventListener('click', onExtra);
      dialog.addEventListener('close', onClose);
      dialog.showModal();
      byId('confirm-cancel').focus();
    });
  }

  K.dom = { h, clear, byId, confirmDialog };
})(window.Kartavel);
